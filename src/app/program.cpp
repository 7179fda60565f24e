#include "program.h"

#include "app_config.h"
#include "app_root.h"
#include "classic_workspace.h"
#include "classic_workspace_pages.h"
#include "config_screen.h"
#include "detach.h"
#include "main_window.h"
#include "manual_screen.h"
#include "pos_session_guard.h"
#include "pos_stock_screen.h"
#include "pos_vendedor_screen.h"
#include "stack_navigator.h"
#include "widget_presenter.h"

#include <QApplication>
#include <QFontDatabase>
#include <QResource>

QStringList Program::useProgramFonts()
{
    // The system's Roboto where it is installed: its files are mapped once for every program that uses them, and
    // the font database knows them already. Our own copy of a face is given to the font database only where the
    // system lacks that face; the copies lie uncompressed in the program's resources and are given where they lie,
    // rather than as a copy of each on the heap (as adding them by file name would make).
    static constexpr struct
    {
        const char *style;
        const char *resource;
    } faces[]{{"Regular", ":/assets/Roboto-Regular.ttf"}, {"Medium", ":/assets/Roboto-Medium.ttf"}};
    const QString family = QString::fromLatin1(programFontFamily);
    const QStringList installed = QFontDatabase::styles(family);
    QStringList added;
    for (const auto &face : faces) {
        const QString style = QString::fromLatin1(face.style);
        if (installed.contains(style))
            continue;
        if (QFontDatabase::addApplicationFontFromData(QResource(QString::fromLatin1(face.resource)).uncompressedData()) >= 0)
            added << style;
    }
    QApplication::setFont(QFont(family));
    return added;
}

Program::Program(const ProgramPorts &ports) : _previous(AppContext::instance()), _window(std::make_unique<MainWindow>()),
      _sessionGuard(std::make_unique<PosSessionGuard>(_window->navigator()))
{
    auto &context = AppContext::instance();
    context.settings = ports.settings;
    context.secureStore = ports.secureStore;
    context.clock = ports.clock;
    context.deviceLocale = ports.deviceLocale;
    context.urlOpener = ports.urlOpener;
    context.assets = ports.assets;
    context.smtpClient = ports.smtpClient;
    context.fileSharer = ports.fileSharer;
    context.navigator = _window->navigator();
    context.presenter = _window->presenter();
    context.sessionEnd = _sessionGuard.get();
}

Program::~Program()
{
    // The pages go before the ports they use.
    _root.reset();
    _window.reset();
    AppContext::instance() = _previous;
}

void Program::showWindow()
{
    // The settings store answers at once: the window shows before the event loop runs.
    detach(_showWindow(_window.get()), "showWindow");
}

QCoro::Task<void> Program::_showWindow(QPointer<MainWindow> window)
{
    const auto config = co_await ConfigService().load();
    if (window)
        window->showOnTerminal(!config || config->fullScreen);
}

void Program::start(std::function<void()> behindSplash)
{
    StackNavigator *navigator = _window->navigator();
    // The window is landscape from the start; the desktop has no orientation to lock.
    _root = std::make_unique<AppRoot>(navigator, navigator);
    // The configuration and the manual live in the back office, which builds on the session.
    _root->start({.config = [] { return new ConfigScreen; }, .manual = [] { return new ManualScreen; }},
                 std::move(behindSplash));
    // The session start opens the classic front for its kinds; the front reaches the screens of the libraries
    // above it (the back office's configuration among them) through the program's pages.
    ClassicWorkspace::installAsSessionFront(std::make_shared<ClassicWorkspacePages>());
    // The seller front builds on the session and the sales services; the session start opens it for `vendedor`.
    PosVendedorScreen::installAsSessionFront();
    // The stock front builds on the session and the seller's building blocks.
    PosStockScreen::installAsSessionFront();
}
