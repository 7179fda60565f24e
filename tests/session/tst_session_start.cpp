/*
 * Checks what follows a sign-in: a SessionStartScreen gets the login record, reads the
 * configuration asynchronously, and swaps its loading page for the front of the configured
 * terminal kind or for a refusal. If no configuration is found, or none arrives within about five
 * seconds, it goes on as table zero and applies that kind's rights. Delays on the fake settings
 * store make these phases visible. Fronts are registered statically on the class, outside the
 * TestContext. The footer's text is tested apart, as a plain function of the record.
 */
#include "app_root.h"
#include "login_fixture.h"
#include "placeholder_screen.h"
#include "pos_text.h"
#include "session_company_footer.h"
#include "session_start_screen.h"
#include "sync_await.h"
#include "test_context.h"

#include <QCoroSignal>
#include <QPushButton>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTest>

using namespace LoginFixture;

namespace {
// Ids and company are fixed, and only the three values that bear on access rights vary. An omitted
// flag or seller mark stays an empty string.
GlobalData record(const QString &nivel, const QString &posFlag = {}, const QString &vendedor = {})
{
    GlobalData::Fields f;
    f.userId = QStringLiteral("42");
    f.sessao = QStringLiteral("S-1");
    f.empresa = QStringLiteral("E1");
    f.nivel = nivel;
    f.posFlag = posFlag;
    f.vendedor = vendedor;
    return GlobalData(std::move(f));
}

// The content is checked first because the change may already have happened, and a spy sees only
// signals emitted after its creation. No events run between the check and the spy, so no change is
// missed. The default of 8 seconds leaves room for the fallback after about five.
void waitForContent(SessionStartScreen &screen, std::chrono::milliseconds limit = std::chrono::seconds(8))
{
    if (screen.content() != SessionStartScreen::Content::loading)
        return;
    QSignalSpy spy(&screen, &SessionStartScreen::contentChanged);
    QVERIFY(spy.wait(int(limit.count())));
}
} // namespace

class TstSessionStart : public QObject
{
    Q_OBJECT
private slots:
    // The first column holds enumerator names, which the test turns back into a PosTerminal. Three
    // kinds share the classic front, so the test also compares terminal() to tell them apart.
    void configuredKindChoosesTheFront_data()
    {
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QString>("front");
        QTest::newRow("stock") << "stock" << "front-stock";
        QTest::newRow("seller") << "vendedor" << "front-vendedor";
        QTest::newRow("counter") << "balcao" << "front-classic";
        QTest::newRow("table zero") << "mesaZero" << "front-classic";
        QTest::newRow("restaurant") << "restaurante2" << "front-classic";
    }
    void configuredKindChoosesTheFront()
    {
        QFETCH(QString, terminal);
        QFETCH(QString, front);
        TestContext ctx;
        configure({{QStringLiteral("Loja"), QStringLiteral("pos.test")}}, *enumFromName<PosTerminal>(terminal));
        // Without a delay the read could finish before the loading page is checked. It has to be
        // set before the screen is built, since that starts the read.
        ctx.settings.delay = std::chrono::milliseconds(20);
        SessionStartScreen screen(record(QStringLiteral("1")));
        QCOMPARE(screen.content(), SessionStartScreen::Content::loading);
        QCOMPARE(screen.contentWidget()->objectName(), QStringLiteral("session-start-loading"));
        waitForContent(screen);
        QCOMPARE(screen.content(), SessionStartScreen::Content::front);
        QCOMPARE(screen.terminal(), enumFromName<PosTerminal>(terminal));
        QCOMPARE(screen.contentWidget()->objectName(), front);
        // The seller and stock fronts carry the company footer.
        const bool footer = terminal == u"stock" || terminal == u"vendedor";
        QCOMPARE(screen.contentWidget()->findChild<SessionCompanyFooter *>() != nullptr, footer);
    }

    // Uses one factory for two kinds and counts its calls, which shows that only the configured
    // kind is built and that unregistered kinds never reach the factory.
    void eachKindBuildsTheFrontRegisteredForIt()
    {
        TestContext ctx;
        configure({{QStringLiteral("Loja"), QStringLiteral("pos.test")}}, PosTerminal::vendedor);
        QList<PosTerminal> built;
        // The factory writes to a local list by reference, so it must not be called once this test
        // has returned.
        const auto front = [&built](const GlobalData &, PosTerminal kind) -> QWidget * {
            built << kind;
            auto *page = new QWidget;
            page->setObjectName(QStringLiteral("registered-front"));
            return page;
        };
        SessionStartScreen::registerFront(PosTerminal::vendedor, front);
        SessionStartScreen::registerFront(PosTerminal::stock, front);
        SessionStartScreen seller(record(QStringLiteral("1"), {}, QStringLiteral("1")));
        waitForContent(seller);
        QCOMPARE(seller.contentWidget()->objectName(), QStringLiteral("registered-front"));
        // Stock is registered with the same factory, yet the list holds one entry: a registration
        // alone builds nothing.
        QCOMPARE(built, QList<PosTerminal>{PosTerminal::vendedor});

        // A kind registered by nobody keeps its plain page; a removed registration gives the plain page back.
        configure({{QStringLiteral("Loja"), QStringLiteral("pos.test")}}, PosTerminal::balcao);
        SessionStartScreen counter(record(QStringLiteral("1")));
        waitForContent(counter);
        QCOMPARE(counter.contentWidget()->objectName(), QStringLiteral("front-classic"));
        // Passing null takes the registration back. The count further down is still 1, so neither
        // the counter screen nor this last one called the factory.
        SessionStartScreen::registerFront(PosTerminal::vendedor, nullptr);
        configure({{QStringLiteral("Loja"), QStringLiteral("pos.test")}}, PosTerminal::vendedor);
        SessionStartScreen plain(record(QStringLiteral("1"), {}, QStringLiteral("1")));
        waitForContent(plain);
        QCOMPARE(plain.contentWidget()->objectName(), QStringLiteral("front-vendedor"));
        QCOMPARE(built.size(), 1);
        // The factory is static and would outlive this test, so it is cleared for the tests that
        // follow.
        SessionStartScreen::setFrontFactory(nullptr);
    }

    // Level 2 is the telling case: it would pass for the configured stock kind, so a refusal
    // proves that the rights were checked again for table zero.
    void noConfigurationInTimeFallsBackToTableZeroWithItsRights_data()
    {
        QTest::addColumn<QString>("nivel");
        QTest::addColumn<bool>("storeSlow");
        QTest::addColumn<int>("content");
        // A stock operator of level 2 may use the stock front but not the table-zero front.
        QTest::newRow("slow store, level 2 refused") << "2" << true << int(SessionStartScreen::Content::accessDenied);
        QTest::newRow("slow store, level 1 sells at table zero") << "1" << true << int(SessionStartScreen::Content::front);
        QTest::newRow("no configuration, level 2 refused") << "2" << false << int(SessionStartScreen::Content::accessDenied);
    }
    void noConfigurationInTimeFallsBackToTableZeroWithItsRights()
    {
        QFETCH(QString, nivel);
        QFETCH(bool, storeSlow);
        QFETCH(int, content);
        TestContext ctx;
        AppRoot::registerRoutes(ctx.navigator.get(), routePages());
        if (storeSlow) {
            // The stored kind is stock, so finding table zero afterwards shows that the late
            // configuration was not used.
            configure({{QStringLiteral("Loja"), QStringLiteral("pos.test")}}, PosTerminal::stock);
            // Longer than the screen's limit but shorter than the 8 seconds of waitForContent. The
            // end of the test sits out the rest: if 5100 ms have passed, it waits 7000 - 5100 +
            // 300 = 2200 ms.
            ctx.settings.delay = std::chrono::milliseconds(7000);
        }
        // Started before the screen is built, so the measured time includes the whole wait of the
        // screen.
        QElapsedTimer clock;
        clock.start();
        auto *screen = new SessionStartScreen(record(nivel));
        ctx.navigator->push(screen, QStringLiteral("/session"));
        waitForContent(*screen);
        QCOMPARE(int(screen->content()), content);
        QCOMPARE(screen->terminal(), std::optional<PosTerminal>(PosTerminal::mesaZero));
        // The upper bound lies below the 7000 ms of the read, which proves that the limit ended
        // the wait and not the arrival of the configuration.
        if (storeSlow)
            // The limit runs on a coarse timer, which may end it up to 5 % early.
        QVERIFY2(clock.elapsed() >= 4700 && clock.elapsed() < 6900, qPrintable(QString::number(clock.elapsed())));
        if (content == int(SessionStartScreen::Content::accessDenied)) {
            auto *page = qobject_cast<PlaceholderScreen *>(screen->contentWidget());
            QVERIFY(page);
            QCOMPARE(page->title(), PosText::current().posAccessDenied());
            QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("front-classic")));
            // The only way on is back to the login, alone on the navigator.
            ctx.settings.delay = std::chrono::milliseconds(0);
            // The delay was set to zero just before, so the login page opened by this click does
            // not inherit the slow store.
            QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("placeholder-back")), Qt::LeftButton);
            QCOMPARE(ctx.navigator->routeNames(), QStringList{QStringLiteral("/login")});
        } else {
            QCOMPARE(screen->contentWidget()->objectName(), QStringLiteral("front-classic"));
        }
        // The abandoned slow read still runs on; it must end before its store goes away with the context.
        if (storeSlow)
            QTest::qWait(int(7000 - clock.elapsed()) + 300);
    }

    void footerText_data()
    {
        QTest::addColumn<QString>("empresa");
        QTest::addColumn<QString>("utilizador");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("nivel");
        QTest::addColumn<QString>("expected");
        // A blank company gets a substitute text, and a blank user name gives way to the user id.
        QTest::newRow("blank company, user id and level")
            << " " << " " << "42" << "1" << QString::fromUtf8("Empresa Empresa não definida  •  42  •  Nível 1  •  v1.0.0+1");
        QTest::newRow("everything given, trimmed")
            << " E1 " << " Ana " << "42" << " 3 " << QString::fromUtf8("Empresa E1  •  Ana  •  Nível 3  •  v1.0.0+1");
        // Blank parts other than the company vanish together with their separator, so no empty gap
        // is left between the dots.
        QTest::newRow("only the company and the version")
            << "" << "" << " " << " " << QString::fromUtf8("Empresa Empresa não definida  •  v1.0.0+1");
    }
    void footerText()
    {
        QFETCH(QString, empresa);
        QFETCH(QString, utilizador);
        QFETCH(QString, userId);
        QFETCH(QString, nivel);
        QFETCH(QString, expected);
        GlobalData::Fields f;
        f.empresa = empresa;
        f.utilizador = utilizador;
        f.userId = userId;
        f.nivel = nivel;
        QCOMPARE(SessionCompanyFooter::footerText(GlobalData(std::move(f))), expected);
    }
};

QTEST_MAIN(TstSessionStart)
#include "tst_session_start.moc"
