/*
 * Takes the program's start-up from the splash to the login form or the error page and checks what
 * the gate shows on the way. Tests either start a whole AppRoot on the navigator of a TestContext,
 * or build a bare PosStartupGate from lambdas for the work, the splash and the child. The
 * TestContext comes first, because its settings, assets and navigator have to be in place before
 * the work starts. Then the test waits for a phase and looks at the widget the gate shows.
 * Language and layout direction belong to the whole process, so they are put back after each test.
 */
#include "app_context.h"
#include "app_root.h"
#include "asset_source.h"
#include "deferred.h"
#include "login_fixture.h"
#include "login_screen.h"
#include "login_state.h"
#include "pos_loading_gif.h"
#include "pos_locale_controller.h"
#include "pos_startup_gate.h"
#include "pos_text.h"
#include "pos_translation_assets.h"
#include "pos_error.h"
#include "test_context.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace LoginFixture;

namespace {
// Runs the event loop until the gate reaches the phase, and returns true at once if it is already
// there. Phases in between are passed over: after a retry the gate may report running before done.
// The 5 seconds count anew for each change, so they limit a standstill and not the whole wait.
bool waitForPhase(PosStartupGate *gate, PosStartupGate::Phase phase)
{
    QSignalSpy spy(gate, &PosStartupGate::phaseChanged);
    while (gate->phase() != phase)
        if (!spy.wait(5000))
            return false;
    return true;
}

// Turns the deferred into the Task<void> that the gate takes as its work. The pointer is taken by
// value, so the coroutine keeps the deferred alive while it is suspended.
QCoro::Task<void> until(std::shared_ptr<Deferred<bool>> done)
{
    co_await Deferred<bool>::wait(std::move(done));
}

// Null means that no login form is up: the gate shows nothing, the splash or the error page. The
// search covers the widgets below the shown one, not that widget itself.
LoginScreen *loginOf(PosStartupGate *gate)
{
    return gate->shown() ? gate->shown()->findChild<LoginScreen *>() : nullptr;
}

// The assets the start-up work asks for, in order, handed on to the test's fake.
class RecordingAssets final : public AssetSource
{
public:
    // The inner source is borrowed, so it has to live as long as this object is used.
    explicit RecordingAssets(AssetSource *inner) : _inner(inner) {}
    QCoro::Task<QByteArray> load(QString path) override
    {
        // Noted before the inner load runs, so a load that fails is in the list too.
        read << path;
        auto task = _inner->load(path);
        co_return co_await std::move(task);
    }
    QStringList read;

private:
    AssetSource *_inner;
};
} // namespace

class TstStartup : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function, also after one that a failed check has ended
    // early, so no test inherits the Arabic direction or a configured language.
    void cleanup()
    {
        PosLocaleController::followDevice();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void emptySettingsShowTheSplashThenTheLoginForm()
    {
        TestContext ctx;
        // Slow settings keep the work unfinished when start() returns. Without the delay the
        // running phase and the splash could be gone before the checks below.
        ctx.settings.delay = std::chrono::milliseconds(30);
        AppRoot root(ctx.navigator.get(), ctx.navigator.get());
        root.start();
        auto *gate = root.gate();
        QCOMPARE(ctx.navigator->top(), gate);
        QCOMPARE(gate->phase(), PosStartupGate::Phase::running);
        QVERIFY(qobject_cast<StartupSplash *>(gate->shown()));

        QVERIFY(waitForPhase(gate, PosStartupGate::Phase::done));
        LoginScreen *login = loginOf(gate);
        QVERIFY(login);
        // The gate is done as soon as the form is built, while the form may still be loading its
        // own state, so this check is repeated until it holds.
        QTRY_VERIFY(login->state()->loaded());
        // isVisibleTo asks whether the field would show if the login did, so the test needs no
        // window on the screen.
        QVERIFY(login->findChild<QLineEdit *>(QStringLiteral("login-user"))->isVisibleTo(login));
        QVERIFY(!login->findChild<QWidget *>(QStringLiteral("login-loading"))->isVisibleTo(login));
        // No configuration: the device's language, left to right.
        QCOMPARE(PosLocaleController::configuredCode().value(), std::nullopt);
        QCOMPARE(QApplication::layoutDirection(), Qt::LeftToRight);
        QCOMPARE(QLocale().name(), QStringLiteral("pt_PT"));
    }

    void theSplashAndTheLoadingImagesLetTheirPicturesGoOnceHidden()
    {
        TestContext ctx;
        ctx.settings.delay = std::chrono::milliseconds(30);
        ctx.navigator->resize(1280, 800);
        ctx.navigator->show();
        // isVisible is true only when the whole chain of parents is shown, so the checks below
        // need a window that is really up.
        QVERIFY(QTest::qWaitForWindowExposed(ctx.navigator.get()));
        AppRoot root(ctx.navigator.get(), ctx.navigator.get());
        root.start();
        auto *gate = root.gate();
        auto *splash = qobject_cast<StartupSplash *>(gate->shown());
        QVERIFY(splash);
        auto *splashAnimation = splash->findChild<PosLoadingGif *>();
        QVERIFY(splashAnimation);
        QVERIFY(splash->isVisible());
        QVERIFY(!splash->art().isNull());
        QVERIFY(splashAnimation->movie());

        // Behind the login form the splash holds neither its window-sized art nor a frame of its animation, and the
        // login's own loading image, hidden once the form is up, none either.
        QVERIFY(waitForPhase(gate, PosStartupGate::Phase::done));
        // The splash and its animation are read again from here on through the plain pointers
        // taken earlier: the gate has to hide the splash and keep it, not delete it.
        LoginScreen *login = loginOf(gate);
        QVERIFY(login);
        QTRY_VERIFY(login->state()->loaded());
        QVERIFY(!splash->isVisible());
        QVERIFY(splash->art().isNull());
        QVERIFY(!splashAnimation->movie());
        auto *loginLoading = login->findChild<PosLoadingGif *>(QStringLiteral("login-loading"));
        QVERIFY(loginLoading && !loginLoading->isVisible());
        QVERIFY(!loginLoading->movie());
    }

    void theSplashLetsItsArtGoBeforeTheLoginIsBuilt()
    {
        TestContext ctx;
        auto ready = Deferred<bool>::make();
        QPointer<StartupSplash> splash;
        // Both stay empty until the child is built. Comparing them with false therefore also fails
        // if the builder was never called.
        std::optional<bool> splashShownAtBuild;
        std::optional<bool> artHeldAtBuild;
        PosStartupGate gate([ready] { return until(ready); },
                            [&splash] {
                                splash = new StartupSplash;
                                return splash.data();
                            },
                            [&] {
                                // Sampled inside the builder, since a look after the gate is done
                                // could not tell whether the art went before the child was built
                                // or after it.
                                splashShownAtBuild = splash->isVisible();
                                artHeldAtBuild = !splash->art().isNull();
                                return new QLabel(QStringLiteral("child"));
                            });
        gate.resize(1280, 800);
        gate.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gate));
        QVERIFY(splash && splash->isVisible());
        QVERIFY(!splash->art().isNull());

        // Resolving resumes the work within this call, and the gate hides the splash, builds the
        // child and shows it before resolve() returns. That is why the phase is compared without
        // waiting.
        ready->resolve(true);
        QCOMPARE(gate.phase(), PosStartupGate::Phase::done);
        QCOMPARE(splashShownAtBuild, std::optional<bool>(false));
        QCOMPARE(artHeldAtBuild, std::optional<bool>(false));
        QCOMPARE(qobject_cast<QLabel *>(gate.shown())->text(), QStringLiteral("child"));
        QVERIFY(gate.shown()->isVisible());
    }

    void theWorkBehindTheSplashRunsOnceItHasPaintedBeforeTheStartUpWork()
    {
        TestContext ctx;
        const QString translations = QString::fromLatin1(PosTranslationAssets::translationsPath);
        ctx.assets.failing << translations; // the first run fails; a retry does the start-up work again
        RecordingAssets assets(&ctx.assets);
        // The recorder has to be in place before start(), or the first loads would go past it.
        AppContext::instance().assets = &assets;
        ctx.navigator->resize(1280, 800);
        ctx.navigator->show();
        QVERIFY(QTest::qWaitForWindowExposed(ctx.navigator.get()));
        AppRoot root(ctx.navigator.get(), ctx.navigator.get());
        int runs = 0;
        std::optional<bool> splashPainted;
        QStringList readBefore;
        // The callback only takes notes and the checks follow outside: a failed QVERIFY in here
        // would leave the lambda but not the test.
        root.start({}, [&] {
            ++runs;
            auto *splash = qobject_cast<StartupSplash *>(root.gate()->shown());
            splashPainted = splash && splash->painted();
            readBefore = assets.read;
        });
        // start() returns before the callback has run, since the splash can paint only once the
        // event loop turns.
        QCOMPARE(runs, 0);

        QVERIFY(waitForPhase(root.gate(), PosStartupGate::Phase::failed));
        QCOMPARE(runs, 1);
        QCOMPARE(splashPainted, std::optional<bool>(true));
        // Nothing had been read when the callback ran. If this fails, the message lists the paths
        // that were.
        QVERIFY2(readBefore.isEmpty(), qPrintable(readBefore.join(u' ')));
        QVERIFY(assets.read.contains(translations));

        ctx.assets.failing.clear();
        root.gate()->retry();
        QVERIFY(waitForPhase(root.gate(), PosStartupGate::Phase::done));
        QVERIFY(loginOf(root.gate()));
        // The retry repeats the start-up work but not the callback, so the count stays at 1.
        QCOMPARE(runs, 1);
    }

    void brokenTranslationsShowTheErrorUntilARetrySucceeds()
    {
        TestContext ctx;
        // This is valid JSON, but "pt" holds a list of numbers, and loading the translations fails
        // on it.
        ctx.assets.files.insert(QStringLiteral("assets/pos_translations.json"), QByteArray("{ \"pt\": [1, 2] }"));
        AppRoot root(ctx.navigator.get(), ctx.navigator.get());
        root.start();
        auto *gate = root.gate();
        QVERIFY(waitForPhase(gate, PosStartupGate::Phase::failed));
        QWidget *error = gate->shown();
        QCOMPARE(error->objectName(), QStringLiteral("startup-error"));
        const PosText text = PosText::current();
        QCOMPARE(error->findChild<QLabel *>(QStringLiteral("startup-error-title"))->text(), text.ui(QStringLiteral("error")));
        QVERIFY(!error->findChild<QLabel *>(QStringLiteral("startup-error-message"))->text().isEmpty());
        auto *retry = error->findChild<QPushButton *>(QStringLiteral("startup-retry"));
        QCOMPARE(retry->text(), text.ui(QStringLiteral("retry")));
        QVERIFY(!loginOf(gate));

        // Retrying with the asset still broken fails again.
        QTest::mouseClick(retry, Qt::LeftButton);
        // Compared without waiting: with no delay in the settings the second failure is there
        // before the click returns.
        QCOMPARE(gate->phase(), PosStartupGate::Phase::failed);

        // Fixed: the retry shows the splash, loads the assets and the language anew, and reaches the login.
        ctx.assets.files.remove(QStringLiteral("assets/pos_translations.json"));
        ctx.settings.delay = std::chrono::milliseconds(30);
        configure({{QStringLiteral("Loja"), QStringLiteral("pos.test")}}, PosTerminal::restaurante, QStringLiteral("api_1"),
                  QStringLiteral("en-GB"));
        // The button is the one found after the first failure, so the error page has to survive a
        // failed retry.
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(qobject_cast<StartupSplash *>(gate->shown()));
        QVERIFY(waitForPhase(gate, PosStartupGate::Phase::done));
        QVERIFY(loginOf(gate));
        QCOMPARE(PosLocaleController::configuredCode().value(), std::optional<QString>(QStringLiteral("en-GB")));
    }

    void configuredLanguageSetsDirectionAndStandardTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("cancel"); // the standard dialog button in that language
        QTest::newRow("arabic") << "ar" << int(Qt::RightToLeft) << QStringLiteral(u"\u0623\u0644\u063A\u0650");
        QTest::newRow("german") << "de-DE" << int(Qt::LeftToRight) << QStringLiteral("Abbrechen");
    }
    void configuredLanguageSetsDirectionAndStandardTexts()
    {
        QFETCH(QString, language);
        QFETCH(int, direction);
        QFETCH(QString, cancel);
        TestContext ctx;
        configure({{QStringLiteral("Loja"), QStringLiteral("pos.test")}}, PosTerminal::restaurante, QStringLiteral("api_1"),
                  language);
        AppRoot root(ctx.navigator.get(), ctx.navigator.get());
        root.start();
        QVERIFY(waitForPhase(root.gate(), PosStartupGate::Phase::done));
        QCOMPARE(int(QApplication::layoutDirection()), direction);
        // QPlatformTheme is the context under which Qt keeps the texts of its own dialog buttons,
        // so this checks that Qt's translations are installed for the language, apart from the
        // program's own texts.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
        QCOMPARE(loginOf(root.gate())->layoutDirection(), Qt::LayoutDirection(direction));

        // Back to the device's language: left to right again, the screens stay.
        PosLocaleController::followDevice();
        // In the Arabic row this turns from right to left back at once, with no turn of the event
        // loop. In the German row the direction stays as it was.
        QCOMPARE(QApplication::layoutDirection(), Qt::LeftToRight);
        QVERIFY(loginOf(root.gate()));
    }

    void failureBeforeTheFirstWaitCountsAsAFailedRun()
    {
        TestContext ctx;
        int runs = 0;
        // This lambda is no coroutine, as its own body awaits and returns nothing with co_return.
        // The exception of the first run therefore leaves the call itself, before there is any
        // task to hold it, and the gate has to catch it there too.
        PosStartupGate gate(
            [&runs]() -> QCoro::Task<void> {
                if (++runs == 1)
                    throw StateError(QStringLiteral("falhou"));
                // The second run returns a task that is already finished, so the retry reaches
                // done without the event loop.
                return []() -> QCoro::Task<void> { co_return; }();
            },
            [] { return new QWidget; }, [] { return new QLabel(QStringLiteral("child")); });
        // The gate starts its work in the constructor: it has failed here without being shown.
        QCOMPARE(gate.phase(), PosStartupGate::Phase::failed);
        gate.retry();
        QCOMPARE(gate.phase(), PosStartupGate::Phase::done);
        QCOMPARE(qobject_cast<QLabel *>(gate.shown())->text(), QStringLiteral("child"));
    }
};

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
