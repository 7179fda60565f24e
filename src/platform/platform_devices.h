#pragma once

#include "secure_store.h"
#include "smtp_client.h"

#include <memory>

class BluetoothPrinterDirectory;
class BluetoothPrinterLink;
class SpeechEngine;

// The implementations built on the heavier platform libraries (Qt TextToSpeech, Qt Bluetooth, qtkeychain with the
// system's secret service, libcurl) live in the devices module. The program loads that module the first time one
// of them is asked for, so that none of those libraries is loaded, nor the session bus reached, while the program
// starts. Each function gives none when the module cannot be loaded.
namespace PlatformDevices {

std::unique_ptr<SpeechEngine> speechEngine();
std::unique_ptr<BluetoothPrinterLink> bluetoothPrinterLink();
std::unique_ptr<BluetoothPrinterDirectory> bluetoothPrinterDirectory();
std::unique_ptr<SecureStore> secureStore(const QString &service);
std::unique_ptr<SmtpClient> smtpClient();

} // namespace PlatformDevices

// The operating system's secure store, opened when it is first used.
class DeferredSecureStore final : public SecureStore
{
public:
    explicit DeferredSecureStore(QString service = QStringLiteral("Veltaro"));
    ~DeferredSecureStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    SecureStore &_store();

    QString _service;
    std::unique_ptr<SecureStore> _opened;
};

// The mail transport, set up when the first message is sent.
class DeferredSmtpClient final : public SmtpClient
{
public:
    DeferredSmtpClient();
    ~DeferredSmtpClient() override;

    QCoro::Task<void> send(SmtpSettings settings, SmtpMessage message) override;

private:
    std::unique_ptr<SmtpClient> _opened;
};

// The entry point of the devices module: one table of constructors.
struct VeltaroPlatformDevices
{
    SpeechEngine *(*speechEngine)();
    BluetoothPrinterLink *(*bluetoothPrinterLink)();
    BluetoothPrinterDirectory *(*bluetoothPrinterDirectory)();
    SecureStore *(*secureStore)(const QString *service);
    SmtpClient *(*smtpClient)();
};
extern "C" {
using VeltaroPlatformDevicesEntry = const VeltaroPlatformDevices *(*)();
}
inline constexpr const char *veltaroPlatformDevicesSymbol = "veltaroPlatformDevices";
