// The address map picker: its page text, the handler's checks, and the real page in the web engine over
// loopback tiles, clicked and dragged as the operator would. The map library comes from the machine's package;
// nothing here reaches a public address.
#include "address_location_picker.h"
#include "fake_web_view.h"
#include "leaflet_files.h"
#include "tile_host.h"
#include "widget_actions.h"

#include <QApplication>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

constexpr int pageWait = 30000;

QJsonObject message(const QJsonValue &lat, const QJsonValue &lon)
{
    return {{"kind", "sx-address-position"}, {"token", "t"}, {"lat", lat}, {"lon", lon}};
}

// The page's own numbers: the text between "var latitude = " and ";".
QString pageConstant(const QString &html, const QString &name)
{
    const auto match = QRegularExpression(QStringLiteral("var %1 = ([^;]*);").arg(name)).match(html);
    return match.captured(1);
}

// The real picker shown on the screen, with what it reported.
struct ShownPicker
{
    QList<AddressPosition> reports;
    QWidget window;
    QPointer<QWidget> picker;

    ShownPicker(std::optional<double> latitude, std::optional<double> longitude)
    {
        window.resize(640, 420);
        AddressLocationPicker setup{latitude, longitude, [this](double lat, double lon) { reports.append({lat, lon}); }};
        picker = setup.build(&window);
        picker->setGeometry(0, 0, 640, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Where the engine takes mouse input.
    QWidget *surface() const
    {
        auto *view = picker->findChild<QWidget *>(QStringLiteral("web-view"));
        return view && view->focusProxy() ? view->focusProxy() : view;
    }
};

// A drag at an operator's pace: the page moves its marker once per frame, so each step gives it a frame's time.
void drag(QWidget *surface, QPoint from, QPoint step, int steps, bool release)
{
    QTest::mousePress(surface, Qt::LeftButton, {}, from);
    for (int i = 1; i <= steps; ++i) {
        QTest::mouseMove(surface, from + step * i);
        QTest::qWait(40);
    }
    if (release)
        QTest::mouseRelease(surface, Qt::LeftButton, {}, from + step * steps);
}

} // namespace

Q_DECLARE_METATYPE(QJsonArray)

class TstAddressLocationPicker : public QObject
{
    Q_OBJECT
private slots:
    // The page writes only valid positions as numbers; anything else is null for both.
    void pagePosition_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QString>("lon");
        QTest::newRow("Lisbon") << 38.72231234 << -9.13934567 << "38.72231234" << "-9.13934567";
        QTest::newRow("integers") << 38.0 << -9.0 << "38" << "-9";
        QTest::newRow("latitude 95") << 95.0 << 10.0 << "null" << "null";
        QTest::newRow("longitude -181") << 10.0 << -181.0 << "null" << "null";
        QTest::newRow("not finite") << std::numeric_limits<double>::quiet_NaN() << 1.0 << "null" << "null";
        QTest::newRow("bounds") << -90.0 << 180.0 << "-90" << "180";
    }
    void pagePosition()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(QString, lat);
        QFETCH(QString, lon);
        const QString html = addressLocationHtml(latitude, longitude);
        QCOMPARE(pageConstant(html, "latitude"), lat);
        QCOMPARE(pageConstant(html, "longitude"), lon);
        QCOMPARE(pageConstant(addressLocationHtml(std::nullopt, 5.0), "latitude"), QString("null"));
    }

    // The page takes its library from our own address with the package's digests, and its tiles from the build's
    // tile host; it names no other address to load.
    void pageSources()
    {
        const QString html = addressLocationHtml(38.7, -9.1);
        const QString library = LeafletFiles::baseUrl().toString();
        QVERIFY(library.startsWith(addressPickerBaseUrl().toString()));
        QVERIFY(html.contains(QStringLiteral("<link rel=\"stylesheet\" href=\"%1leaflet.css\" integrity=\"%2\" crossorigin=\"\">")
                                  .arg(library, QString::fromLatin1(LeafletFiles::cssIntegrity))));
        QVERIFY(html.contains(QStringLiteral("<script src=\"%1leaflet.js\" integrity=\"%2\" crossorigin=\"\"></script>")
                                  .arg(library, QString::fromLatin1(LeafletFiles::scriptIntegrity))));
        QVERIFY(html.contains(AddressMapSources::standard().tileUrlTemplate));
        QVERIFY(AddressMapSources::standard().tileUrlTemplate.endsWith(u"/{z}/{x}/{y}.png"));
        QVERIFY(html.contains(u"maxZoom: 19"));
        QVERIFY(html.contains(u"content=\"width=device-width,initial-scale=1\""));
        const QRegularExpression loads(QStringLiteral("(?:src|href)=\"([^\"]+)\""));
        for (auto it = loads.globalMatch(html); it.hasNext();) {
            const QString address = it.next().captured(1);
            QVERIFY2(address.startsWith(library) || address == u"https://www.openstreetmap.org/copyright", qPrintable(address));
        }
    }

    // The handler passes on only a map of two finite numbers in range.
    void handlerChecks_data()
    {
        QTest::addColumn<QJsonArray>("arguments");
        QTest::addColumn<bool>("picked");
        QTest::newRow("Lisbon") << QJsonArray{message(38.7223, -9.1393)} << true;
        QTest::newRow("integers") << QJsonArray{message(38, -9)} << true;
        QTest::newRow("bounds") << QJsonArray{message(-90, 180)} << true;
        QTest::newRow("no arguments") << QJsonArray{} << false;
        QTest::newRow("not an object") << QJsonArray{38.7, -9.1} << false;
        QTest::newRow("a list") << QJsonArray{QJsonArray{38.7, -9.1}} << false;
        QTest::newRow("latitude as text") << QJsonArray{message("38.7", -9.1)} << false;
        QTest::newRow("longitude 181") << QJsonArray{message(38.7, 181)} << false;
        QTest::newRow("latitude -90.5") << QJsonArray{message(-90.5, 0)} << false;
        QTest::newRow("not finite") << QJsonArray{message(std::numeric_limits<double>::infinity(), 0)} << false;
        QTest::newRow("missing lon") << QJsonArray{QJsonObject{{"lat", 1}}} << false;
        QTest::newRow("null") << QJsonArray{message(QJsonValue::Null, 1)} << false;
    }
    void handlerChecks()
    {
        QFETCH(QJsonArray, arguments);
        QFETCH(bool, picked);
        FakeWebViews views;
        QList<AddressPosition> reports;
        std::unique_ptr<QWidget> picker(
            AddressLocationPicker{38.7, -9.1, [&reports](double lat, double lon) { reports.append({lat, lon}); }}.build());
        QVERIFY(views.call(QString::fromLatin1(AddressLocationPicker::handlerName), arguments));
        QCOMPARE(reports.size(), picked ? 1 : 0);
        if (picked)
            QCOMPARE(std::optional(reports.first()), addressPositionOf(arguments));
    }

    // The web view it makes: our page under our base address, our application name, the library folder.
    void webViewSetup()
    {
        FakeWebViews views;
        std::unique_ptr<QWidget> picker(AddressLocationPicker{38.0, -9.0, [](double, double) {}}.build());
        QCOMPARE(views.views.size(), 1);
        const auto view = views.current();
        QCOMPARE(view->baseUrl, addressPickerBaseUrl());
        QCOMPARE(view->baseUrl.scheme(), QString("https"));
        QCOMPARE(view->html, addressLocationHtml(38.0, -9.0));
        QCOMPARE(view->options.applicationName, QStringLiteral("Kestrix-Veltaro/1.0 (+https://veltaro.app; suporte@veltaro.app)"));
        QCOMPARE(view->options.localFolders.size(), 1);
        QCOMPARE(view->options.localFolders.first().address, LeafletFiles::baseUrl());
        QCOMPARE(view->options.localFolders.first().directory, QString::fromLatin1(LeafletFiles::directory));
        QList<AddressPosition> reports;
        picker.reset(AddressLocationPicker{1, 2, [&reports](double lat, double lon) { reports.append({lat, lon}); }}.build());
        views.call(QString::fromLatin1(AddressLocationPicker::handlerName), {message(38, -9)});
        QCOMPARE(reports, (QList<AddressPosition>{{38.0, -9.0}}));
    }

    // The real page, without a position: the world at zoom 2 and no report until a click, which reports where it
    // was; a drag of the marker reports once, when it ends. The tiles carry our user agent.
    void realPageClickAndDrag()
    {
        TileHost tiles;
        AddressMapSources::install(AddressMapSources{tiles.tileTemplate(), LeafletFiles::baseUrl()});
        ShownPicker shown(0.0, 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(tiles.paths.size() >= 4, pageWait);
        QCOMPARE(tiles.zooms(), QSet<int>{2});
        QVERIFY(!tiles.userAgents.isEmpty());
        QVERIFY2(tiles.userAgents.first().endsWith(u" Kestrix-Veltaro/1.0 (+https://veltaro.app; suporte@veltaro.app)"),
                 qPrintable(tiles.userAgents.first()));
        QVERIFY(shown.reports.isEmpty());

        QWidget *surface = shown.surface();
        QVERIFY(surface);
        const QPoint centre = surface->rect().center();
        QTest::mouseClick(surface, Qt::LeftButton, {}, centre);
        QTRY_COMPARE_WITH_TIMEOUT(shown.reports.size(), 1, pageWait);
        QVERIFY(std::fabs(shown.reports.first().latitude - 20) < 2);
        QVERIFY(std::fabs(shown.reports.first().longitude) < 2);
        saveShot(&shown.window, QStringLiteral("address-picker-world.png"));

        // The marker's foot is at the click; its body stands above it.
        const QPoint onMarker = centre - QPoint(0, 20);
        drag(surface, onMarker, QPoint(10, 5), 8, false);
        QCOMPARE(shown.reports.size(), 1); // nothing while the drag is on
        QTest::mouseRelease(surface, Qt::LeftButton, {}, onMarker + QPoint(80, 40));
        QTRY_COMPARE_WITH_TIMEOUT(shown.reports.size(), 2, pageWait);
        QVERIFY(shown.reports.at(1).longitude > shown.reports.at(0).longitude); // moved to the east
        QVERIFY(shown.reports.at(1).latitude < shown.reports.at(0).latitude);   // and to the south
        AddressMapSources::install(std::nullopt);
    }

    // A position, even on the equator, opens at zoom 16 with its marker and reports nothing by itself.
    void realPageWithAPosition()
    {
        TileHost tiles;
        AddressMapSources::install(AddressMapSources{tiles.tileTemplate(), LeafletFiles::baseUrl()});
        ShownPicker shown(0.0, 5.0);
        QTRY_VERIFY_WITH_TIMEOUT(tiles.paths.size() >= 4, pageWait);
        QCOMPARE(tiles.zooms(), QSet<int>{16});
        // the tile of longitude 5 at zoom 16 is column floor((5 + 180) / 360 * 2^16)
        QVERIFY(std::any_of(tiles.paths.cbegin(), tiles.paths.cend(), [](const QString &p) { return p.startsWith(u"/16/33678/"); }));
        QTest::qWait(500);
        QVERIFY(shown.reports.isEmpty());
        saveShot(&shown.window, QStringLiteral("address-picker-position.png"));

        // The marker is there from the start: dragging it reports its new place.
        QWidget *surface = shown.surface();
        const QPoint onMarker = surface->rect().center() - QPoint(0, 20);
        drag(surface, onMarker, QPoint(0, 10), 6, true);
        QTRY_COMPARE_WITH_TIMEOUT(shown.reports.size(), 1, pageWait);
        QVERIFY(shown.reports.first().latitude < 0);
        QVERIFY(std::fabs(shown.reports.first().longitude - 5) < 0.01);
        AddressMapSources::install(std::nullopt);
    }
};

QTEST_MAIN(TstAddressLocationPicker)
#include "tst_address_location_picker.moc"
