#include "program.h"

#include "app_root.h"
#include "classic_workspace.h"
#include "classic_workspace_pages.h"
#include "config_screen.h"
#include "main_window.h"
#include "manual_screen.h"
#include "pos_stock_screen.h"
#include "pos_vendedor_screen.h"
#include "stack_navigator.h"
#include "widget_presenter.h"

#include <QApplication>
#include <QFontDatabase>
#include <QResource>

void Program::useProgramFonts()
{
    // The faces lie uncompressed in the program's resources: the font database is given their bytes where they
    // lie, rather than a copy of each on the heap (as adding them by file name would make).
    for (const auto *face : {":/assets/Roboto-Regular.ttf", ":/assets/Roboto-Medium.ttf"})
        QFontDatabase::addApplicationFontFromData(QResource(QString::fromLatin1(face)).uncompressedData());
    QApplication::setFont(QFont(QStringLiteral("Roboto")));
}

Program::Program(const ProgramPorts &ports) : _previous(AppContext::instance()), _window(std::make_unique<MainWindow>())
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
}

Program::~Program()
{
    // The pages go before the ports they use.
    _root.reset();
    _window.reset();
    AppContext::instance() = _previous;
}

void Program::start()
{
    StackNavigator *navigator = _window->navigator();
    // The window is landscape from the start; the desktop has no orientation to lock.
    _root = std::make_unique<AppRoot>(navigator, navigator);
    _root->start();
    // The configuration and the manual live in the back office, which builds on the session.
    navigator->registerRoute(QStringLiteral("/config"), [] { return new ConfigScreen; });
    navigator->registerRoute(QStringLiteral("/manual"), [] { return new ManualScreen; });
    // The session start opens the classic front for its kinds; the front reaches the screens of the libraries
    // above it (the back office's configuration among them) through the program's pages.
    ClassicWorkspace::installAsSessionFront(std::make_shared<ClassicWorkspacePages>());
    // The seller front builds on the session and the sales services; the session start opens it for `vendedor`.
    PosVendedorScreen::installAsSessionFront();
    // The stock front builds on the session and the seller's building blocks.
    PosStockScreen::installAsSessionFront();
}
