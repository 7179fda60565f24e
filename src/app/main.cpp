#include "app_context.h"
#include "asset_source.h"
#include "clock.h"
#include "device_locale.h"
#include "main_window.h"
#include "secure_store.h"
#include "settings_store.h"
#include "stack_navigator.h"
#include "url_opener.h"
#include "widget_presenter.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltaro"));
    QApplication::setOrganizationName(QStringLiteral("Veltaro"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/assets/Roboto-Regular.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/assets/Roboto-Medium.ttf"));

    QSettingsStore settings;
    KeychainSecureStore secureStore;
    SystemClock clock;
    SystemDeviceLocale deviceLocale;
    DesktopUrlOpener urlOpener;
    ResourceAssetSource assets;

    MainWindow window;
    auto &context = AppContext::instance();
    context.settings = &settings;
    context.secureStore = &secureStore;
    context.clock = &clock;
    context.deviceLocale = &deviceLocale;
    context.urlOpener = &urlOpener;
    context.assets = &assets;
    context.navigator = window.navigator();
    context.presenter = window.presenter();

    auto *placeholder = new QLabel(QStringLiteral("Veltaro"));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setStyleSheet(QStringLiteral("font-size: 48px; color: #1f3b57;"));
    window.navigator()->push(placeholder, QStringLiteral("/"));
    window.show();
    return app.exec();
}
