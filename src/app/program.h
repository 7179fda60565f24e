#pragma once

#include "app_context.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class AppRoot;
class MainWindow;
class PosSessionGuard;

// The ports the program runs on. main gives the platform's own; a test of the whole program gives the same, except
// for the devices its machine lacks. Nothing here is owned.
struct ProgramPorts
{
    SettingsStore *settings = nullptr;
    SecureStore *secureStore = nullptr;
    Clock *clock = nullptr;
    DeviceLocale *deviceLocale = nullptr;
    UrlOpener *urlOpener = nullptr;
    AssetSource *assets = nullptr;
    SmtpClient *smtpClient = nullptr;
    FileSharer *fileSharer = nullptr;
};

// The program as it runs: the one window with its navigator and presenter, the owner of the end of a session, the
// ports in AppContext, the routes, the start-up gate with the login behind it, and the fronts the session start
// opens for each kind of terminal (the classic workspace with the program's pages, the seller front, the stock
// front). The previous AppContext is put back when it goes.
class Program final
{
public:
    explicit Program(const ProgramPorts &ports);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    static constexpr auto programFontFamily = "Roboto";
    // The program's font, Roboto, for every widget; once, after the QApplication is made and before the first screen
    // that draws text is built (main sets it behind the splash, which draws none). The faces the system
    // lacks are given to the font database from the program's own copies: their styles ("Regular", "Medium") are
    // returned.
    static QStringList useProgramFonts();

    MainWindow &window() const { return *_window; }
    // Registers the routes and the fronts and shows the start-up gate; the window is not shown. `behindSplash` runs
    // once the splash has painted its first frame, before the start-up work (AppRoot::start).
    void start(std::function<void()> behindSplash = {});
    // Shows the window as the stored configuration asks: filling the screen unless it says otherwise.
    void showWindow();

private:
    static QCoro::Task<void> _showWindow(QPointer<MainWindow> window);

    AppContext _previous;
    std::unique_ptr<MainWindow> _window;
    std::unique_ptr<PosSessionGuard> _sessionGuard;
    std::unique_ptr<AppRoot> _root;
};
