#pragma once

#include "secure_store.h"
#include "smtp_client.h"

#include <memory>

class BluetoothPrinterDirectory;
class BluetoothPrinterLink;
class SpeechEngine;

// The implementations built on the heavier platform libraries (Qt TextToSpeech, Qt Bluetooth, libcurl) live in the
// devices module, and the secure store (qtkeychain with the system's secret service) in a module of its own. The
// program loads a module the first time one of its implementations is asked for, so that none of those libraries
// is loaded, nor the session bus reached, while the program starts; reading the secure store, as the login form
// does, loads that one alone (DeferredSecureStore: where its stores could answer). Each function gives none when its
// module cannot be loaded.
namespace PlatformDevices {

std::unique_ptr<SpeechEngine> speechEngine();
std::unique_ptr<BluetoothPrinterLink> bluetoothPrinterLink();
std::unique_ptr<BluetoothPrinterDirectory> bluetoothPrinterDirectory();
std::unique_ptr<SecureStore> secureStore(const QString &service);
// `caFile`: a PEM file of certificate authorities the mail server's certificate may also be signed by.
std::unique_ptr<SmtpClient> smtpClient(const QString &caFile = {});

} // namespace PlatformDevices

// The operating system's secure store, opened when it is first used.
class DeferredSecureStore final : public SecureStore
{
public:
    explicit DeferredSecureStore(QString service = QStringLiteral("Veltaro"));
    ~DeferredSecureStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    // Succeeds where no store answers: nothing is stored there.
    QCoro::Task<void> remove(QString key) override;
    // Unreadable, without an exception, also when the store's module cannot be opened, and without loading it where
    // no store could answer (no session bus, on the systems whose stores answer there). A failure is `unavailable`
    // when no store answers on this computer: no session bus, or no secret service on it.
    QCoro::Task<Reading> tryRead(QString key) override;

private:
    SecureStore *_storeIfOpened();

    QString _service;
    std::unique_ptr<SecureStore> _opened;
};

// The mail transport, set up when the first message is sent.
class DeferredSmtpClient final : public SmtpClient
{
public:
    // `caFile`: as for PlatformDevices::smtpClient (the program's --ca-file).
    explicit DeferredSmtpClient(QString caFile = {});
    ~DeferredSmtpClient() override;

    QCoro::Task<void> send(SmtpSettings settings, SmtpMessage message) override;

private:
    QString _caFile;
    std::unique_ptr<SmtpClient> _opened;
};

// The entry point of the devices module: one table of constructors.
struct VeltaroPlatformDevices
{
    SpeechEngine *(*speechEngine)();
    BluetoothPrinterLink *(*bluetoothPrinterLink)();
    BluetoothPrinterDirectory *(*bluetoothPrinterDirectory)();
    SmtpClient *(*smtpClient)(const QString *caFile);
};
extern "C" {
using VeltaroPlatformDevicesEntry = const VeltaroPlatformDevices *(*)();
// The entry point of the secure store module: a new store for one service.
using VeltaroSecureStoreEntry = SecureStore *(*)(const QString *service);
}
inline constexpr const char *veltaroPlatformDevicesSymbol = "veltaroPlatformDevices";
inline constexpr const char *veltaroSecureStoreSymbol = "veltaroSecureStore";
