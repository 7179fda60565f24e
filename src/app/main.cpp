#include "app_context.h"
#include "app_root.h"
#include "asset_source.h"
#include "classic_workspace.h"
#include "classic_workspace_pages.h"
#include "clock.h"
#include "command_line.h"
#include "config_screen.h"
#include "device_locale.h"
#include "file_sharer.h"
#include "main_window.h"
#include "manual_screen.h"
#include "pos_vendedor_screen.h"
#include "pos_stock_screen.h"
#include "platform_devices.h"
#include "settings_store.h"
#include "stack_navigator.h"
#include "startup_probe.h"
#include "url_opener.h"
#include "widget_presenter.h"

#include <QApplication>
#include <QFontDatabase>

int main(int argc, char *argv[])
{
    // --help and --version answer before the interface starts, so that they work without a display.
    if (const auto status = CommandLine::answer(argc, argv))
        return *status;

    // The web view's engine needs a graphics context shared with the program's windows; it is made when a page
    // first shows a web view (WebView::create), not here: making it starts the system's OpenGL driver, which would
    // double the memory and the time of the first paint.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(CommandLine::applicationName));
    QApplication::setOrganizationName(QStringLiteral("Veltaro"));
    // The desktop entry that the window belongs to (its name and icon in the desktop's task list).
    QGuiApplication::setDesktopFileName(QStringLiteral(VELTARO_DESKTOP_ID));
    QFontDatabase::addApplicationFont(QStringLiteral(":/assets/Roboto-Regular.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/assets/Roboto-Medium.ttf"));
    QApplication::setFont(QFont(QStringLiteral("Roboto")));

    QSettingsStore settings;
    // The secure store and the mail transport open their platform libraries on first use.
    DeferredSecureStore secureStore;
    SystemClock clock;
    SystemDeviceLocale deviceLocale;
    DesktopUrlOpener urlOpener;
    ResourceAssetSource assets;
    DeferredSmtpClient smtp;
    DesktopFileSharer fileSharer;

    MainWindow window;
    auto &context = AppContext::instance();
    context.settings = &settings;
    context.secureStore = &secureStore;
    context.clock = &clock;
    context.deviceLocale = &deviceLocale;
    context.urlOpener = &urlOpener;
    context.assets = &assets;
    context.smtpClient = &smtp;
    context.fileSharer = &fileSharer;
    context.navigator = window.navigator();
    context.presenter = window.presenter();

    // The window is landscape from the start; the desktop has no orientation to lock.
    AppRoot root(window.navigator(), window.navigator());
    root.start();
    // The configuration and the manual live in the back office, which builds on the session.
    window.navigator()->registerRoute(QStringLiteral("/config"), [] { return new ConfigScreen; });
    window.navigator()->registerRoute(QStringLiteral("/manual"), [] { return new ManualScreen; });
    // The session start opens the classic front for its kinds; the front reaches the screens of the libraries
    // above it (the back office's configuration among them) through the program's pages.
    ClassicWorkspace::installAsSessionFront(std::make_shared<ClassicWorkspacePages>());
    // The seller front builds on the session and the sales services; the session start opens it for `vendedor`.
    PosVendedorScreen::installAsSessionFront();
    // The stock front builds on the session and the seller's building blocks.
    PosStockScreen::installAsSessionFront();
    if (StartupProbe::requested(argc, argv))
        StartupProbe::install(&window);
    window.show();
    return app.exec();
}
