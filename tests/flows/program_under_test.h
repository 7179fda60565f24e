#pragma once

// The whole program as main composes it, for the tests of the roads an operator takes: the same window, routes,
// fronts and pages, on the machine's own settings file (in a folder of the test), clock, locale, assets and mail
// transport (trusting the test authority), a receipt printer on loopback, and fakes only for what a test machine
// lacks: the camera, the microphone and the speech voice, the Bluetooth adapter, the secret service, the system's
// share dialog and the desktop's default handler of files and links. The terminal's stored configuration points
// at the scripted back office.
//
// The test drives it only as an operator would: through the visible controls, found by object or accessible name,
// with taps and keys.

#include "app_config.h"
#include "back_office.h"
#include "clock.h"
#include "configuration_pin_service.h"
#include "device_locale.h"
#include "fake_barcode_scanner.h"
#include "fake_bluetooth_printers.h"
#include "fake_speech.h"
#include "fake_speech_recognizer.h"
#include "fakes.h"
#include "loopback_printer.h"
#include "main_window.h"
#include "program.h"
#include "settings_store.h"
#include "smtp_client.h"
#include "test_tls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

namespace Flows {

using namespace std::chrono_literals;

inline constexpr auto waitLimit = 10s;

inline bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = waitLimit)
{
    return QTest::qWaitFor(done, int(limit.count()));
}

// Every widget of the program's windows that is on screen now and carries that object or accessible name.
inline QList<QWidget *> shownNamed(const QString &name)
{
    QList<QWidget *> out;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (top->objectName() == name || top->accessibleName() == name)
            out << top;
        for (QWidget *child : top->findChildren<QWidget *>())
            if ((child->objectName() == name || child->accessibleName() == name) && child->isVisible())
                out << child;
    }
    return out;
}

template<typename W = QWidget>
W *shown(const QString &name)
{
    for (QWidget *widget : shownNamed(name))
        if (auto *typed = qobject_cast<W *>(widget))
            return typed;
    return nullptr;
}

// The text of the snack bar on screen, if one is.
inline QString snackText()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        for (QWidget *child : top->findChildren<QWidget *>(QStringLiteral("snack")))
            if (child->isVisible()) {
                QStringList texts;
                for (auto *label : child->findChildren<QLabel *>())
                    texts << label->text();
                if (auto *label = qobject_cast<QLabel *>(child))
                    texts << label->text();
                return texts.join(u' ');
            }
    return {};
}

// The named pages and dialogs on screen, for the message of a failed wait.
inline QString onScreen()
{
    QStringList names;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        names << top->objectName();
        for (QWidget *child : top->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child->isVisible() && !child->objectName().isEmpty())
                names << child->objectName();
        if (auto *window = qobject_cast<MainWindow *>(top))
            for (QWidget *page : window->centralWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (page->isVisible())
                    names << QStringLiteral("page:") + page->objectName();
    }
    const QString snack = snackText();
    if (!snack.isEmpty())
        names << QStringLiteral("snack:") + snack;
    return names.join(u' ');
}

// A picture of the window (and of the dialogs over it) in the folder VELTARO_SHOTS names, when it is set.
inline void picture(const QString &name)
{
    if (!qEnvironmentVariableIsSet("VELTARO_SHOTS"))
        return;
    int n = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible())
            top->grab().save(qEnvironmentVariable("VELTARO_SHOTS") + u'/' + name + u'-' + QString::number(n++) + ".png");
}

// A screen's busy overlay, which takes every tap while it is up.
inline bool busyOverlay()
{
    return !shownNamed(QStringLiteral("classic-workspace-loading")).isEmpty();
}

// Waits until a control of that name is on screen (and enabled), then gives it.
template<typename W = QWidget>
W *await(const QString &name, std::chrono::milliseconds limit = waitLimit)
{
    W *found = nullptr;
    waitUntil([&] {
        found = shown<W>(name);
        return found && found->isEnabled() && !busyOverlay();
    }, limit);
    return found;
}

class ProgramUnderTest
{
public:
    explicit ProgramUnderTest(BackOffice &office, PosTerminal terminal)
        : _office(office), _settings(_folder.filePath(QStringLiteral("settings.ini"))),
          _smtp(CurlSmtpClient::Options{.caFile = TestTls::instance().caFile()})
    {
        config.apiConfigurations = {ApiConfiguration{.id = QStringLiteral("api_1"),
                                                     .description = QStringLiteral("Loja"),
                                                     .server = office.endpoint(QStringLiteral("/pos")),
                                                     .useHttps = true}};
        config.activeApiId = QStringLiteral("api_1");
        config.server = config.apiConfigurations.first().server;
        config.terminal = terminal;
        config.printerType = PrinterType::ip;
        config.printerIp = printer.address();
        config.printerPaperSize = PrinterPaperSize::mm80;
        config.speechLocale = QStringLiteral("pt-PT");
        config.showUpdates = false;
        // The roads are walked in a window of the landscape size; a test of the full screen asks for it.
        config.fullScreen = false;
    }

    ~ProgramUnderTest() = default;

    // The terminal's stored configuration, written before the program starts.
    AppConfig config;
    LoopbackPrinter printer;
    FakeBarcodeScanners cameras;
    FakeBluetoothPrinters bluetooth;
    FakeFileSharer fileSharer;
    FakeUrlOpener urlOpener;
    // The configuration PIN the terminal was given, none when its configuration is open.
    QString pin;
    // False: the terminal starts with no stored configuration (its language follows the device).
    bool configured = true;
    // The device's locale; none: the machine's own.
    std::optional<LocaleTag> deviceLocale;
    // The secure store the program is given; none: one in memory.
    SecureStore *secureStore = nullptr;

    MainWindow &window() const { return _program->window(); }

    // Starts the program and waits for its login.
    bool start()
    {
        if (deviceLocale)
            _fakeLocale.currentTag = *deviceLocale;
        _program = std::make_unique<Program>(ProgramPorts{.settings = &_settings,
                                                          .secureStore = secureStore ? secureStore : &_secureStore,
                                                          .clock = &_clock,
                                                          .deviceLocale = deviceLocale ? static_cast<DeviceLocale *>(&_fakeLocale)
                                                                                       : &_deviceLocale,
                                                          .urlOpener = &urlOpener,
                                                          .assets = &_assets,
                                                          .smtpClient = &_smtp,
                                                          .fileSharer = &fileSharer});
        if (configured)
            storeConfig();
        if (!pin.isEmpty())
            QCoro::waitFor(ConfigurationPinService().setPin(pin));
        _program->start();
        _program->showWindow();
        return QTest::qWaitForWindowExposed(&window()) && await(QStringLiteral("login-user"), 20s);
    }

    void storeConfig()
    {
        QCoro::waitFor(ConfigService().save(config));
    }

    // Types the user and the password into the login and signs in.
    void logIn(const QString &user = QStringLiteral("ana"), const QString &password = QStringLiteral("segredo"))
    {
        auto *userField = await<QLineEdit>(QStringLiteral("login-user"));
        QVERIFY2(userField, qPrintable(onScreen()));
        userField->setFocus();
        userField->selectAll();
        QTest::keyClicks(userField, user);
        auto *passwordField = await<QLineEdit>(QStringLiteral("login-password"));
        QVERIFY(passwordField);
        passwordField->setFocus();
        QTest::keyClicks(passwordField, password);
        auto *signIn = await(QStringLiteral("login-sign-in"));
        QVERIFY(signIn);
        QTest::mouseClick(signIn, Qt::LeftButton, {}, signIn->rect().center());
    }

private:
    BackOffice &_office;
    QTemporaryDir _folder;
    QSettingsStore _settings;
    MemorySecureStore _secureStore;
    SystemClock _clock;
    SystemDeviceLocale _deviceLocale;
    FakeDeviceLocale _fakeLocale;
    ResourceAssetSource _assets;
    CurlSmtpClient _smtp;
    FakeSpeech _speech;
    FakeSpeechRecognition _microphone;
    std::unique_ptr<Program> _program;
};

// Taps the control of that name once it is on screen and enabled.
inline bool press(const QString &name, std::chrono::milliseconds limit = waitLimit)
{
    QWidget *control = await(name, limit);
    if (!control)
        return false;
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    return true;
}

} // namespace Flows
