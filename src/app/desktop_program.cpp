#include "desktop_program.h"

#include "allocator_setting.h"
#include "asset_source.h"
#include "clock.h"
#include "command_line.h"
#include "device_locale.h"
#include "file_sharer.h"
#include "main_window.h"
#include "network_link.h"
#include "platform_devices.h"
#include "program.h"
#include "settings_store.h"
#include "url_opener.h"

#include <QApplication>
#include <QThreadPool>

#include <cstdio>

int DesktopProgram::run(int &argc, char **argv, const std::function<void(MainWindow &)> &beforeShow)
{
    AllocatorSetting::keepLargeBlocks();
    // The web view's engine needs a graphics context shared with the program's windows; it is made when a page
    // first shows a web view (WebView::create), not here: making it starts the system's OpenGL driver, which would
    // double the memory and the time of the first paint.
    QApplication app(argc, argv);
    // Qt paints a large fill or a scaled picture in slices on its shared thread pool, which starts a thread a core
    // for it and keeps each for half a minute, each with its own stack. A paint of this program is small enough for
    // one such thread.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QApplication::setApplicationName(QString::fromLatin1(CommandLine::applicationName));
    QApplication::setOrganizationName(QStringLiteral("Veltaro"));
    // The desktop entry that the window belongs to (its name and icon in the desktop's task list).
    QGuiApplication::setDesktopFileName(QStringLiteral(VELTARO_DESKTOP_ID));

    // A back-office whose certificate a private authority signed (the demo's): that authority is trusted by this
    // process only, beside the system's, and certificates are checked as always.
    const QString caFile = CommandLine::caFile(QCoreApplication::arguments());
    if (!caFile.isEmpty() && NetworkLink::trustAuthorities(caFile) == 0) {
        std::fprintf(stderr, "%s: no certificate authority could be read from %s\n", CommandLine::applicationName,
                     qPrintable(caFile));
        return 2;
    }

    QSettingsStore settings;
    // The secure store and the mail transport open their platform libraries on first use.
    DeferredSecureStore secureStore;
    SystemClock clock;
    SystemDeviceLocale deviceLocale;
    DesktopUrlOpener urlOpener;
    ResourceAssetSource assets;
    DeferredSmtpClient smtp(caFile);
    DesktopFileSharer fileSharer;

    Program program({.settings = &settings,
                     .secureStore = &secureStore,
                     .clock = &clock,
                     .deviceLocale = &deviceLocale,
                     .urlOpener = &urlOpener,
                     .assets = &assets,
                     .smtpClient = &smtp,
                     .fileSharer = &fileSharer});
    // The splash draws no text: the program's fonts, for which the font database reads the system's font
    // configuration, are set once it has painted, before the login form is built.
    program.start([] { Program::useProgramFonts(); });
    MainWindow &window = program.window();
    if (beforeShow)
        beforeShow(window);
    program.showWindow();
    return app.exec();
}
