// The delivery page with the web engine's own view (not the test's stand-in): the map is the engine's web view,
// loaded with the map page, and a picture of the page is kept to look at. The maps service is not reachable from
// the tests, so the frame shows whatever the engine shows for an unreachable page.
#include "classic_delivery_map.h"
#include "classic_delivery_screen.h"
#include "payment_fixture.h"
#include "test_context.h"
#include "widget_actions.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

class TstClassicDeliveryMapView : public QObject
{
    Q_OBJECT
private slots:
    void engineMap()
    {
        TestContext context;
        BackOffice office;
        ClassicDeliveryScreen screen(PaymentFixture::sessionAt(office), std::nullopt, ClassicBrand{});
        screen.resize(970, 600);
        screen.show();
        auto *input = screen.findChild<QLineEdit *>(QStringLiteral("delivery-address"));
        typeInto(input, QStringLiteral("Rua \"Dom\" João & Filhos #2, Lisboa"));
        QTest::keyClick(input, Qt::Key_Return);

        QWidget *view = screen.findChild<QWidget *>(QStringLiteral("web-view"));
        QVERIFY(view);
        QVERIFY(view->inherits("QWebEngineView"));
        QSignalSpy loaded(view, SIGNAL(loadFinished(bool)));
        QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 30000);
        QVERIFY(loaded.first().first().toBool()); // our page itself always loads
        QDir().mkpath(QStringLiteral(VELTARO_SHOTS_DIR));
        screen.grab().save(QStringLiteral(VELTARO_SHOTS_DIR "/classic_delivery_screen_engine.png"));
    }
};

QTEST_MAIN(TstClassicDeliveryMapView)
#include "tst_classic_delivery_map_view.moc"
