#pragma once

#include "device_locale.h"
#include "navigator.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QTranslator;
class QWidget;
#include "pos_startup_gate.h"

// The pages of the named routes that libraries above the session hold: the configuration and the manual. A page
// not given has no route.
struct AppRoutePages
{
    Navigator::PageFactory config;
    Navigator::PageFactory manual;
};

// The application root: the named routes, the start-up gate in front of the login screen, and the language
// of the whole application (text direction, the locale of the standard controls and their translations),
// applied again whenever the configured interface language changes. The screens on the navigator stay.
class AppRoot final : public QObject
{
    Q_OBJECT
public:
    // `view` is the widget that holds every screen (the navigator's own widget).
    AppRoot(Navigator *navigator, QWidget *view, QObject *parent = nullptr);
    ~AppRoot() override;

    // Registers the routes, applies the language and shows the gate. `behindSplash`, when given, runs once, after
    // the splash has painted its first frame and before the start-up work: set-up that the login needs and the
    // splash does not (the program's fonts), so that it does not hold the first frame back.
    void start(AppRoutePages pages = {}, std::function<void()> behindSplash = {});
    // The named routes, each registered here alone: "/login", and "/config" and "/manual" with the pages given.
    static void registerRoutes(Navigator *navigator, const AppRoutePages &pages);
    PosStartupGate *gate() const { return _gate; }

    // The longest the start-up waits for the splash's first frame (a window that never paints holds nothing up).
    static constexpr std::chrono::milliseconds splashPaintLimit{1000};

    // The start-up operation of the gate: the translation assets, then the configured interface language.
    static QCoro::Task<void> initialize();
    static QCoro::Task<void> loadConfiguredLocale();

    // The locale the standard controls use: the configured code's, or the first of the device's preferred
    // locales that the catalogue knows, else pt-PT.
    static LocaleTag applicationLocale();
    static bool rightToLeft();

private:
    void _build();
    // The start-up operation once the splash is on screen.
    QCoro::Task<void> _initializeBehindSplash();

    Navigator *_navigator;
    QPointer<QWidget> _view;
    QPointer<PosStartupGate> _gate;
    QPointer<StartupSplash> _splash;
    bool _firstRun = true;
    std::function<void()> _behindSplash;
    std::unique_ptr<QTranslator> _qtTranslator;
};

// The first screen behind the gate: the login screen.
class AppStartupScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit AppStartupScreen(QWidget *parent = nullptr);
};
