/*
 * Checks the delivery page in two layers. The functions that parse addresses and build the map's
 * URLs and HTML are called directly, with tables of inputs. The page itself is then driven by taps
 * and typing against a scripted office, with fake web views that record what each view was given.
 * Widgets are found by object name, so renaming one in the page breaks these tests. In the screen
 * tests the context, the fake views and the office are set up before the page is made, because the
 * page uses them from its start.
 */
#include "back_office.h"
#include "classic_button.h"
#include "classic_delivery_map.h"
#include "classic_delivery_screen.h"
#include "classic_text_box.h"
#include "fake_web_view.h"
#include "navigator.h"
#include "payment_fixture.h"
#include "pos_translation_assets.h"
#include "sync_await.h"
#include "test_context.h"
#include "touch_input.h"
#include "widget_actions.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QUrlQuery>

using namespace PaymentFixture;

namespace {
using Row = QList<QPair<QString, QString>>;

// customerAddresses relies on these values: "C42" must come back as the request's Entity, and the
// name and number must show as "Maria Sousa · 123456789".
const PosEntitySearchResult customer(QStringLiteral("C42"), QStringLiteral("Maria Sousa"), QStringLiteral("123456789"),
                                     QString());

// An empty list makes a well-formed reply with no rows, which noAddresses tells apart from a
// broken one.
BackOfficeReply addressesReply(const QList<Row> &rows)
{
    return BackOfficeReply::mobResult(BackOffice::rowsXml(rows));
}

// An address with the characters that change what an address or a page means.
const QString trickyAddress = QStringLiteral("Rua \"Dom\" João & Filhos, n.º 5 #2 <b>+1</b> 'A'");
} // namespace

// The delivery page: the addresses read from the server, the map that follows the input, and the browser key.
class TstClassicDeliveryScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests, since several compare messages with their exact Portuguese text.
    // The context here ends with this function; each test that shows the page makes its own.
    void initTestCase()
    {
        TestContext context;
        syncAwait(PosTranslationAssets::load()); // the shipped texts of the messages
    }

    void parse_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QList<ClassicDeliveryAddress>>("expected");
        using List = QList<ClassicDeliveryAddress>;
        // Each row uses another pair of field names for the same two values. " Rua B " also shows
        // that the address is trimmed, and the last row that a missing code leaves an empty one
        // and does not drop the address.
        QTest::newRow("code and address names") << BackOffice::rowsXml(
            {{{"Codigo_Morada", "1"}, {"Morada", "Rua A"}}, {{"AddressCode", "2"}, {"Address", " Rua B "}},
             {{"Codigo", "3"}, {"Morada1", "Rua C"}}, {{"Descricao", "Rua D"}}})
                                                << List{{"1", "Rua A"}, {"2", "Rua B"}, {"3", "Rua C"}, {"", "Rua D"}};
        // Order within the row decides: Descricao stands before Morada, so "Casa" is the address
        // and "Rua E" is ignored; Codigo stands before Codigo_Morada, so the code is 9 and not 8.
        QTest::newRow("the first matching child wins, whatever the name")
            << BackOffice::rowsXml({{{"Descricao", "Casa"}, {"Morada", "Rua E"}}, {{"Codigo", "9"}, {"Codigo_Morada", "8"}, {"Morada", "Rua F"}}})
            << List{{"", "Casa"}, {"9", "Rua F"}};
        QTest::newRow("letter case ignored") << BackOffice::rowsXml({{{"CODIGO_MORADA", "7"}, {"MORADA", "Rua G"}}})
                                             << List{{"7", "Rua G"}};
        // Blank text and a missing field count alike as no address, even when the row has a code.
        // The reverse, an address without a code, is kept.
        QTest::newRow("rows without an address dropped")
            << BackOffice::rowsXml({{{"Codigo", "1"}, {"Morada", "  "}}, {{"Codigo", "2"}}, {{"Morada", "Rua H"}}})
            << List{{"", "Rua H"}};
        // The text breaks off inside Morada; the half-read "Rua" must not come out as an address,
        // and the result is an empty list.
        QTest::newRow("not XML") << QStringLiteral("<Table><Morada>Rua") << List{};
        QTest::newRow("empty") << QString() << List{};
    }

    void parse()
    {
        QFETCH(QString, reply);
        QFETCH(QList<ClassicDeliveryAddress>, expected);
        // Compares whole lists, so the order of the rows counts as well as each code and address.
        QCOMPARE(parseDeliveryAddresses(reply), expected);
    }

    // Forty rows, some without an address: the first thirty that have one.
    void atMostThirty()
    {
        QList<Row> rows;
        // Every fifth row has an empty address, which makes 8 of the 40 unusable and leaves 32,
        // more than the limit.
        for (int i = 1; i <= 40; ++i)
            rows << Row{{"Codigo", QString::number(i)}, {"Morada", i % 5 == 0 ? QString() : QStringLiteral("Rua %1").arg(i)}};
        // The limit counts addresses kept, not rows read: stopping after thirty rows would give
        // only 24, as 6 of those are empty.
        const auto addresses = parseDeliveryAddresses(BackOffice::rowsXml(rows));
        QCOMPARE(addresses.size(), 30);
        QCOMPARE(addresses.first().code, QStringLiteral("1"));
        QCOMPARE(addresses.last().code, QStringLiteral("37")); // 30 of the 37 rows up to it have an address
    }

    // The address goes percent-encoded into both maps addresses, and HTML-escaped into the page.
    void addressesOfTheMapsService_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("quotes, ampersand, hash, plus, tags") << trickyAddress;
        // Left unencoded, "&c=d" would split off as a parameter of its own and the address would
        // end at "a=b".
        QTest::newRow("percent and equals") << QStringLiteral("Lote 100% = 3; a=b&c=d");
    }

    void addressesOfTheMapsService()
    {
        QFETCH(QString, address);
        const QUrl embed = deliveryMapEmbedUrl(address);
        QCOMPARE(embed.scheme(), QStringLiteral("https"));
        QCOMPARE(embed.path(), QStringLiteral("/maps"));
        // A raw "#" in the address would start a fragment, and everything from "#2" on would never
        // reach the service.
        QVERIFY(!embed.hasFragment());
        // Read back as a service reads a query: split at "&" and "=", then decode, "+" meaning a space.
        const auto readBack = [](const QUrl &url) {
            QMap<QString, QString> items;
            for (const QString &item : url.query(QUrl::FullyEncoded).split(u'&')) {
                // Only the first "=" separates name from value; the rest of the item belongs to
                // the value.
                const QString name = item.section(u'=', 0, 0);
                QString value = item.section(u'=', 1);
                // Must come before the decoding: an encoded plus, "%2B1", then decodes to "+1" and
                // stays. The other way round it would turn into " 1", and a wrongly raw "+" could
                // not be told from a right one.
                value.replace(u'+', u' ');
                // The fully encoded query is plain ASCII, so toLatin1 loses nothing; the decoding
                // then reads the bytes as UTF-8, which brings back letters such as "ã".
                items.insert(name, QUrl::fromPercentEncoding(value.toLatin1()));
            }
            return items;
        };
        // Comparing the whole map also fails on an extra parameter, such as one split off from the
        // address.
        QCOMPARE(readBack(embed), (QMap<QString, QString>{{"q", address}, {"output", "embed"}}));
        const QUrl search = deliveryMapsSearchUrl(address);
        QCOMPARE(search.path(), QStringLiteral("/maps/search/"));
        QVERIFY(!search.hasFragment());
        QCOMPARE(readBack(search), (QMap<QString, QString>{{"api", "1"}, {"query", address}}));

        const QString html = deliveryMapHtml(address);
        const QString source = embed.toString(QUrl::FullyEncoded);
        // The URL is escaped a second time for the attribute: the "&" before "output" must stand
        // as "&amp;" in the page, while the percent-encoding stays as it is.
        QVERIFY(html.contains(QStringLiteral("src=\"") + source.toHtmlEscaped() + u'"'));
        QVERIFY(html.contains(QStringLiteral("title=\"Morada de entrega\"")));
        QVERIFY(!html.contains(address)); // never raw in the page
        QVERIFY(!html.contains(QStringLiteral("<b>")));
        // A single frame shows that no part of the address broke out of its attribute to add
        // markup.
        QCOMPARE(html.count(QStringLiteral("<iframe")), 1);
        QVERIFY(html.contains(QStringLiteral("width=device-width, initial-scale=1")));
    }

    // With a customer: one ReadAddress request, the list, and a tapped address on the map.
    void customerAddresses()
    {
        TestContext context;
        FakeWebViews views;
        BackOffice office;
        office.answer(QStringLiteral("ReadAddress"),
                      addressesReply({{{"Codigo_Morada", "12"}, {"Morada", "Avenida da Liberdade 10, Lisboa"}},
                                      {{"Morada", trickyAddress}}}));
        // Declared after the context, the views and the office, so the page is destroyed before
        // them.
        ClassicDeliveryScreen screen(sessionAt(office), customer, ClassicBrand{});
        screen.resize(970, 600);
        screen.show();
        QTRY_VERIFY(!screen.state().loading);
        QCOMPARE(office.requests().size(), 1);
        const BackOfficeRequest &request = office.requests().first();
        QCOMPARE(request.action, QStringLiteral("ReadAddress"));
        QCOMPARE(request.version, std::optional<QString>("2.0"));
        // value_or tells an absent query from an empty one: absent would give "none" and fail, so
        // the request must carry the query, empty.
        QCOMPARE(request.query.value_or("none"), QString());
        QCOMPARE(request.value(QStringLiteral("Entity")), std::optional<QString>("C42"));

        QCOMPARE(screen.state().addresses.size(), 2);
        QCOMPARE(screen.findChild<ClassicTextBox *>("delivery-entity")->text(), QStringLiteral("Maria Sousa · 123456789"));
        QVERIFY(screen.findChild<ClassicTextBox *>("delivery-message")->isHidden());
        QVERIFY(screen.findChild<QScrollArea *>("delivery-addresses")->isVisible());
        // Loading the list makes no web view; the first one is made when an address is located.
        QCOMPARE(views.views.size(), 0); // the hint until an address is located

        // Index 1 is the second row, the tricky address. A tap both fills the input and locates at
        // once, so the state is checked without waiting for the 700 ms timer.
        tap(screen.findChild<QWidget *>("delivery-address-1"));
        QCOMPARE(screen.findChild<QLineEdit *>("delivery-address")->text(), trickyAddress);
        QCOMPARE(screen.state().mapAddress, trickyAddress);
        QCOMPARE(views.alive(), 1);
        // The view gets exactly what deliveryMapHtml builds, so the escaping checked in
        // addressesOfTheMapsService holds for the page on screen too.
        QCOMPARE(views.current()->html, deliveryMapHtml(trickyAddress));
        QCOMPARE(views.current()->baseUrl, deliveryMapBase);
        QVERIFY(screen.findChild<QWidget *>("delivery-map-hint")->isHidden());

        tap(screen.findChild<QWidget *>("delivery-address-0"));
        // `views.views` counts the views ever made and alive() those that still exist: two made
        // and one alive means the earlier view was destroyed, not left behind the new one.
        QCOMPARE(views.views.size(), 2); // a new address, a new view
        QCOMPARE(views.alive(), 1);
        shot(screen, "classic_delivery_screen.png");

        tap(screen.findChild<ClassicButton *>("delivery-clear"));
        QVERIFY(screen.findChild<QLineEdit *>("delivery-address")->text().isEmpty());
        QVERIFY(screen.state().mapAddress.isEmpty());
        // Clearing removes the view itself and does not just hide it, and the hint takes its place
        // again.
        QCOMPARE(views.alive(), 0);
        QVERIFY(!screen.findChild<QWidget *>("delivery-map-hint")->isHidden());
    }

    void noAddresses_data()
    {
        // The three kinds fail at different points (an empty list, broken XML, no server), yet the
        // user must see the same message for each.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("no rows") << 0 << "Este cliente não tem moradas registadas.";
        QTest::newRow("unreadable reply") << 1 << "Este cliente não tem moradas registadas.";
        QTest::newRow("server gone") << 2 << "Este cliente não tem moradas registadas.";
    }

    void noAddresses()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        TestContext context;
        FakeWebViews views;
        // Held by pointer so that kind 2 can destroy the server before the page sends its request.
        auto office = std::make_unique<BackOffice>();
        if (kind == 0)
            office->answer(QStringLiteral("ReadAddress"), addressesReply({}));
        else
            office->answer(QStringLiteral("ReadAddress"), BackOfficeReply::mobResult(QStringLiteral("<Table><Morada>")));
        // Must be taken while the office still exists, as it reads the office's address; only then
        // may the office go.
        const GlobalData session = sessionAt(*office);
        if (kind == 2)
            office.reset();
        ClassicDeliveryScreen screen(session, customer, ClassicBrand{});
        screen.resize(970, 600);
        screen.show();
        // A server that is gone may take longer to show than a reply, so the wait is 10 s, not the
        // usual 5 s of QTRY_VERIFY.
        QTRY_VERIFY_WITH_TIMEOUT(!screen.state().loading, 10000);
        QVERIFY(screen.state().addresses.isEmpty());
        auto *shown = screen.findChild<ClassicTextBox *>("delivery-message");
        QCOMPARE(shown->text(), message);
        QVERIFY(shown->isVisible());
        // The message and the list exclude each other: customerAddresses checks the opposite
        // state.
        QVERIFY(screen.findChild<QScrollArea *>("delivery-addresses")->isHidden());
    }

    // An expired session is the session's end to tell, once; the page, which goes with the session, says nothing.
    void anExpiredSessionIsLeftToItsEnd()
    {
        TestContext context;
        FakeWebViews views;
        BackOffice office;
        // Plain text, not a wrapped result, so the expiry has to be noticed before the reply is
        // read as rows. Read as rows, it would lead to the message of a customer without
        // addresses.
        office.answer(QStringLiteral("ReadAddress"), BackOfficeReply::text(QStringLiteral("<r>session expired</r>")));
        ClassicDeliveryScreen screen(sessionAt(office), customer, ClassicBrand{});
        screen.resize(970, 600);
        screen.show();
        // Waits for the session's end and not for the loading flag, as the page makes no promise
        // about its own state once the session is over.
        QTRY_COMPARE_WITH_TIMEOUT(context.sessionEnd.ends, 1, 10000);
        // One request also means that the page does not ask again after the expiry.
        QCOMPARE(office.requests().size(), 1);
        QVERIFY(screen.state().message.isEmpty());
        QVERIFY(screen.findChild<ClassicTextBox *>("delivery-message")->isHidden());
    }

    // Without a customer nothing is asked and nothing is said; the map shows its hint.
    void noCustomer()
    {
        TestContext context;
        FakeWebViews views;
        BackOffice office;
        ClassicDeliveryScreen screen(sessionAt(office), std::nullopt, ClassicBrand{});
        screen.resize(970, 600);
        screen.show();
        // Checked straight after show, with no wait: without a customer the page must not even
        // start to load.
        QVERIFY(!screen.state().loading);
        QVERIFY(screen.state().message.isEmpty());
        QVERIFY(screen.findChild<ClassicTextBox *>("delivery-message")->isHidden());
        QVERIFY(screen.findChild<ClassicTextBox *>("delivery-entity")->text().isEmpty());
        QVERIFY(screen.findChild<QWidget *>("delivery-map-hint")->isVisible());
        QCOMPARE(screen.findChild<QLabel *>("delivery-map-hint")->text(),
                 QStringLiteral("Indique a morada para localizar no mapa."));
        QCOMPARE(views.views.size(), 0);
        // Lets work queued while the page was shown run first, so that the count of zero is not
        // just taken too early.
        QCoreApplication::processEvents();
        QCOMPARE(office.requests().size(), 0);
        shot(screen, "classic_delivery_screen_empty.png");
    }

    // At the landscape size every key of the page (back, locate, clear, open in the browser) is at least 44 x 44 px
    // and none touches another.
    void keysAFingerCanPress()
    {
        TestContext context;
        FakeWebViews views;
        BackOffice office;
        ClassicDeliveryScreen screen(sessionAt(office), std::nullopt, ClassicBrand{});
        screen.resize(1280, 800);
        screen.show();
        // Locates an address first, so the keys are measured with a map in place and not in the
        // empty state.
        typeInto(screen.findChild<QLineEdit *>("delivery-address"), "Rua A");
        tap(screen.findChild<ClassicButton *>("delivery-locate"));
        QList<ClassicButton *> keys;
        // Hidden keys are left out, as a finger cannot reach them and their geometry may not be
        // laid out.
        for (auto *key : screen.findChildren<ClassicButton *>())
            if (key->isVisible())
                keys << key;
        // Fixes the number of keys, so the loop below cannot pass by finding too few; a key added
        // to the page has to be counted here.
        QCOMPARE(keys.size(), 4);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QVERIFY2(keys[i]->width() >= TouchInput::minimumKeySize && keys[i]->height() >= TouchInput::minimumKeySize,
                     qPrintable(keys[i]->objectName() + QStringLiteral(" %1x%2").arg(keys[i]->width()).arg(keys[i]->height())));
            // Each pair is compared once. The rectangle is grown by a pixel on each side, so keys
            // that merely touch fail: a key 44 px wide at x = 0 grows to reach x = 44, where a
            // neighbour starting at 44 meets it and one starting at 45 does not.
            for (qsizetype j = i + 1; j < keys.size(); ++j)
                QVERIFY2(!keys[i]->geometry().adjusted(-1, -1, 1, 1).intersects(keys[j]->geometry()),
                         qPrintable(keys[i]->objectName() + u'~' + keys[j]->objectName()));
        }
        shot(screen, "classic_delivery_screen_1280.png");
    }

    // The map follows the input 700 ms after the last change, once; typing on starts the wait again.
    void debounce()
    {
        TestContext context;
        FakeWebViews views;
        BackOffice office;
        ClassicDeliveryScreen screen(sessionAt(office), std::nullopt, ClassicBrand{});
        screen.show();
        auto *input = screen.findChild<QLineEdit *>("delivery-address");
        QTimer *timer = screen.state().debounce();
        QCOMPARE(timer->interval(), 700);

        typeInto(input, "Rua das");
        QVERIFY(timer->isActive());
        // Lets over 400 of the 700 ms pass, so that the next check can tell a restarted timer
        // (over 500 ms left) from one that ran on (under 300).
        QTRY_VERIFY(timer->remainingTime() < 300); // most of the wait has gone
        typeInto(input, " Flores");
        QVERIFY(timer->remainingTime() > 500); // started again
        QVERIFY(screen.state().mapAddress.isEmpty());
        // The first text was never located: "Rua das" on its own must not cost a view.
        QCOMPARE(views.views.size(), 0);
        QTRY_COMPARE(screen.state().mapAddress, QStringLiteral("Rua das Flores"));
        // Two bursts of typing, one view: only the text left after the pause is located.
        QCOMPARE(views.views.size(), 1);
        QVERIFY(!timer->isActive());

        // Submitting locates at once and cancels the wait.
        typeInto(input, " 2 ");
        // The added " 2 " makes the input end in a space; the located address below has none, so
        // it is trimmed.
        QVERIFY(timer->isActive());
        QTest::keyClick(input, Qt::Key_Return);
        // If the timer stayed active, it would fire later and locate a second time what Return has
        // already located.
        QVERIFY(!timer->isActive());
        QCOMPARE(screen.state().mapAddress, QStringLiteral("Rua das Flores 2"));
        QCOMPARE(views.views.size(), 2);
        tap(screen.findChild<ClassicButton *>("delivery-locate")); // the same address: the same view
        QCOMPARE(views.views.size(), 2);
    }

    // The browser key opens the input's text (not the located one); a blank input does nothing.
    void browserKey()
    {
        TestContext context;
        FakeWebViews views;
        BackOffice office;
        ClassicDeliveryScreen screen(sessionAt(office), std::nullopt, ClassicBrand{});
        screen.show();
        auto *input = screen.findChild<QLineEdit *>("delivery-address");
        auto *browser = screen.findChild<ClassicButton *>("delivery-open-maps");
        typeInto(input, "Rua A");
        tap(screen.findChild<ClassicButton *>("delivery-locate"));
        // Empties the input while the map still holds "Rua A", so a key that used the located
        // address would open the browser and fail the check below.
        input->clear();
        tap(browser);
        QVERIFY(context.urlOpener.opened.isEmpty());

        typeInto(input, trickyAddress);
        tap(browser);
        QCOMPARE(context.urlOpener.opened, QList<QUrl>({deliveryMapsSearchUrl(trickyAddress)}));
        // Opening the browser does not locate: the map keeps the first address while the input
        // holds another.
        QCOMPARE(screen.state().mapAddress, QStringLiteral("Rua A"));

        // From here on the opener reports failure. The message is awaited with QTRY because it may
        // come after the tap has returned.
        context.urlOpener.result = false;
        tap(browser);
        QTRY_COMPARE(context.presenter.snacks(), QStringList({"Não foi possível abrir o Maps."}));
    }

    // The back key closes the page; a reply that arrives after it changes nothing.
    void backKey()
    {
        TestContext context;
        FakeWebViews views;
        BackOffice office;
        // The held reply keeps the page loading until release, which makes the moment of closing
        // certain and not a race with the server.
        office.answer(QStringLiteral("ReadAddress"), addressesReply({{{"Morada", "Rua A"}}}).held());
        // Gives the page a route to go back to, and leaves one name to compare once it has closed.
        context.navigator->push(new QWidget, QStringLiteral("workspace"));
        auto shown = ClassicDeliveryScreen::open(context.navigator.get(), sessionAt(office), customer, ClassicBrand{});
        auto *screen = qobject_cast<ClassicDeliveryScreen *>(context.navigator->top());
        QVERIFY(screen);
        // The request must have reached the office before the page closes; otherwise no reply
        // would be outstanding and the case would not be tested.
        QTRY_COMPARE(office.requests().size(), 1);
        tap(screen->findChild<ClassicButton *>("delivery-back"));
        // The task from open ends when the page closes, so waiting for it shows that the caller is
        // released, and only then are the routes compared.
        syncAwait(std::move(shown));
        QCOMPARE(context.navigator->routeNames(), QStringList({"workspace"}));
        office.release();
    }

private:
    static void shot(QWidget &widget, const QString &name)
    {
        // Creates missing parent folders too and succeeds if the folder exists, so tests may run
        // in any order. The pictures are for looking at and are not compared with anything.
        QDir().mkpath(QStringLiteral(VELTARO_SHOTS_DIR));
        widget.grab().save(QStringLiteral(VELTARO_SHOTS_DIR "/") + name);
    }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TstClassicDeliveryScreen)
#include "tst_classic_delivery_screen.moc"
