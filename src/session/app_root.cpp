/*
 * Brings the application up and keeps its language applied. start() registers the routes, applies
 * the language known so far and pushes the gate, whose operation waits for the splash, runs the
 * caller's set-up and then loads the translation assets and the configured locale. A change of the
 * configured code leads back to _build(), which sets direction, default locale and Qt's own
 * translations before telling the open windows.
 */
#include "app_root.h"

#include "app_config.h"
#include "app_context.h"
#include "login_screen.h"
#include "navigator.h"
#include "pos_locale_catalog.h"
#include "pos_locale_controller.h"
#include "pos_startup_gate.h"
#include "pos_text.h"
#include "pos_translation_assets.h"
#include "session_logging.h"

#include <QApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QVBoxLayout>

#include <utility>

AppRoot::AppRoot(Navigator *navigator, QWidget *view, QObject *parent)
    : QObject(parent), _navigator(navigator), _view(view)
{
    // Connected before start(), so the code that loadConfiguredLocale() sets later reaches
    // _build() without a direct call.
    connect(&PosLocaleController::configuredCode(), &ValueNotifier::changed, this, &AppRoot::_build);
}

AppRoot::~AppRoot()
{
    // The application holds only a plain pointer to the translator, so it is taken out before the
    // member frees it.
    if (_qtTranslator)
        QCoreApplication::removeTranslator(_qtTranslator.get());
}

void AppRoot::start(AppRoutePages pages, std::function<void()> behindSplash)
{
    _behindSplash = std::move(behindSplash);
    registerRoutes(_navigator, pages);
    // Runs before the gate exists, so the first screen is already created with the right direction
    // and locale.
    _build();
    _gate = new PosStartupGate([this] { return _initializeBehindSplash(); },
                               [this] {
                                   // Remembered so that _initializeBehindSplash() can wait for its
                                   // first paint; the QPointer turns null if the splash is
                                   // deleted.
                                   _splash = new StartupSplash;
                                   return _splash.data();
                               },
                               [] { return new AppStartupScreen; });
    _navigator->push(_gate, QStringLiteral("/"));
}

void AppRoot::registerRoutes(Navigator *navigator, const AppRoutePages &pages)
{
    navigator->registerRoute(QStringLiteral("/login"), [] { return new LoginScreen; });
    if (pages.config)
        navigator->registerRoute(QStringLiteral("/config"), pages.config);
    if (pages.manual)
        navigator->registerRoute(QStringLiteral("/manual"), pages.manual);
}

QCoro::Task<void> AppRoot::initialize()
{
    // The assets come first because setting the locale can trigger _build(), which makes the
    // screens fetch their texts again.
    co_await PosTranslationAssets::load();
    co_await loadConfiguredLocale();
}

QCoro::Task<void> AppRoot::_initializeBehindSplash()
{
    // The splash is the first thing on screen: the first run of the start-up work (and the login behind it) waits
    // until the window has been shown and the splash painted once, so that nothing of it holds back the first
    // frame. A retry runs at once: the window is up by then.
    if (!std::exchange(_firstRun, false)) {
        co_await initialize();
        co_return;
    }
    // The root may be deleted while the coroutine is suspended, so this local pointer is checked
    // after waiting and before any member is used.
    QPointer<AppRoot> alive(this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // the window is shown once the event loop runs
    if (!alive)
        co_return;
    QPointer<StartupSplash> splash = _splash;
    // Waits only when a first paint is still to come; a hidden or already painted splash would
    // just use up the whole time limit.
    if (splash && splash->isVisible() && !splash->painted()) {
        co_await qCoro(splash.data(), &StartupSplash::firstPainted, splashPaintLimit);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // lets the painted frame reach the screen
        if (!alive)
            co_return;
    }
    // The member is emptied before the call, so the set-up cannot run a second time.
    if (const auto behindSplash = std::exchange(_behindSplash, {}))
        behindSplash();
    // initialize() is static and uses no member, so it needs no further check that the root is
    // alive.
    co_await initialize();
}

QCoro::Task<void> AppRoot::loadConfiguredLocale()
{
    const auto config = co_await ConfigService().load();
    if (!config)
        PosLocaleController::followDevice();
    else
        PosLocaleController::useConfiguredCode(config->speechLocale);
}

LocaleTag AppRoot::applicationLocale()
{
    const auto &code = PosLocaleController::configuredCode().value();
    if (code)
        return PosLocaleCatalog::materialLocale(*code);
    // Goes by the user's order: if the catalogue does not know the first preferred locale but
    // knows the second, the second is used.
    for (const auto &preferred : AppContext::instance().deviceLocale->preferred())
        if (const auto *definition = PosLocaleCatalog::tryResolveLocale(preferred))
            return definition->locale;
    return PosLocaleCatalog::ptPt().locale;
}

bool AppRoot::rightToLeft()
{
    const auto &code = PosLocaleController::configuredCode().value();
    const PosLocaleDefinition &definition = code
        ? PosLocaleCatalog::resolve(*code)
        : PosLocaleCatalog::resolveLocale(AppContext::instance().deviceLocale->current());
    return definition.rtl;
}

void AppRoot::_build()
{
    const bool rtl = rightToLeft();
    QApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);

    const LocaleTag locale = applicationLocale();
    const QLocale qtLocale(locale.toString());
    // Only QLocale objects made from now on take this default, so it is set before the screens are
    // told to refresh.
    QLocale::setDefault(qtLocale);
    if (_view)
        PosText::setViewLocale(_view, locale);

    // The standard controls' own texts (dialog buttons, context menus) in the chosen language.
    if (_qtTranslator)
        QCoreApplication::removeTranslator(_qtTranslator.get());
    _qtTranslator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Looks for names such as qtbase_pt_PT and then shorter ones such as qtbase_pt. When none
    // loads, nothing is installed and the controls show Qt's built-in texts.
    if (_qtTranslator->load(qtLocale, QStringLiteral("qtbase"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(_qtTranslator.get());
    else
        qCDebug(lcSession) << "no standard control texts for" << locale.toString();

    // Every screen takes the new language and direction in place.
    QEvent change(QEvent::LanguageChange);
    // Sent directly, so the event on the stack outlives its handling, and windows are told even
    // when no translator was installed. QWidget passes a language change on to its children.
    for (auto *widget : QApplication::topLevelWidgets())
        QCoreApplication::sendEvent(widget, &change);
    qCDebug(lcSession) << "interface language" << locale.toString() << (rtl ? "right-to-left" : "left-to-right");
}

AppStartupScreen::AppStartupScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("app-startup"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes this widget the login screen's parent, and so its owner.
    layout->addWidget(new LoginScreen);
}
