#include "platform_devices.h"

#include "bluetooth_printer_directory.h"
#include "bluetooth_printer_link.h"
#include "platform_logging.h"
#include "module_loader.h"
#include "pos_error.h"
#include "speech_engine.h"

#include <QCoroSignal>

#ifdef VELTARO_SECURE_STORE_ON_SESSION_BUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace {

// The module's table, resolved once.
const VeltaroPlatformDevices *devices()
{
    static const VeltaroPlatformDevices *table = []() -> const VeltaroPlatformDevices * {
        const auto entry = reinterpret_cast<VeltaroPlatformDevicesEntry>(resolveModuleEntry(
            VELTARO_DEVICES_MODULE_NAME, VELTARO_DEVICES_MODULE_BUILD_PATH, veltaroPlatformDevicesSymbol));
        if (entry)
            return entry();
        qCWarning(lcPlatform) << "devices module not found";
        return nullptr;
    }();
    return table;
}

// Whether the secure store's module could reach a store at all. Here every store it can use answers on the session
// bus; without a bus, loading the module (and the desktop libraries it brings, some 2.5 MiB) would only tell that the
// store cannot be read.
bool secureStoreReachable()
{
#ifdef VELTARO_SECURE_STORE_ON_SESSION_BUS
    return QDBusConnection::sessionBus().isConnected();
#else
    return true;
#endif
}

// Whether a store that failed could still be one that answers here: on the systems whose stores answer on the
// session bus, whether a secret service (the freedesktop one, or KWallet) runs there or can be started by it.
// Asked only after a failure, so that a store that works costs nothing more.
QCoro::Task<bool> secretServiceOnBus()
{
#ifdef VELTARO_SECURE_STORE_ON_SESSION_BUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    static const QStringList services{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                      QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
    static const char *const methods[] = {"ListNames", "ListActivatableNames"};
    for (const char *method : methods) {
        const QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                           QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
        QDBusPendingCallWatcher watcher(bus.asyncCall(call));
        if (!watcher.isFinished())
            co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        const QDBusPendingReply<QStringList> names = watcher;
        if (names.isError())
            co_return true; // the bus does not say: the store's own failure stands
        for (const QString &service : services)
            if (names.value().contains(service))
                co_return true;
    }
    co_return false;
#else
    co_return true;
#endif
}

template<typename T, typename Make>
std::unique_ptr<T> made(Make make)
{
    const VeltaroPlatformDevices *table = devices();
    return table ? std::unique_ptr<T>(make(*table)) : nullptr;
}

} // namespace

std::unique_ptr<SpeechEngine> PlatformDevices::speechEngine()
{
    return made<SpeechEngine>([](const VeltaroPlatformDevices &table) { return table.speechEngine(); });
}

std::unique_ptr<BluetoothPrinterLink> PlatformDevices::bluetoothPrinterLink()
{
    return made<BluetoothPrinterLink>([](const VeltaroPlatformDevices &table) { return table.bluetoothPrinterLink(); });
}

std::unique_ptr<BluetoothPrinterDirectory> PlatformDevices::bluetoothPrinterDirectory()
{
    return made<BluetoothPrinterDirectory>(
        [](const VeltaroPlatformDevices &table) { return table.bluetoothPrinterDirectory(); });
}

std::unique_ptr<SecureStore> PlatformDevices::secureStore(const QString &service)
{
    static const auto entry = reinterpret_cast<VeltaroSecureStoreEntry>(resolveModuleEntry(
        VELTARO_SECURE_STORE_MODULE_NAME, VELTARO_SECURE_STORE_MODULE_BUILD_PATH, veltaroSecureStoreSymbol));
    if (!entry) {
        qCWarning(lcPlatform) << "secure store module not found";
        return nullptr;
    }
    return std::unique_ptr<SecureStore>(entry(&service));
}

std::unique_ptr<SmtpClient> PlatformDevices::smtpClient(const QString &caFile)
{
    return made<SmtpClient>([&caFile](const VeltaroPlatformDevices &table) { return table.smtpClient(&caFile); });
}

// ---- The secure store, opened on first use.

DeferredSecureStore::DeferredSecureStore(QString service) : _service(std::move(service)) {}

DeferredSecureStore::~DeferredSecureStore() = default;

SecureStore *DeferredSecureStore::_storeIfOpened()
{
    if (!_opened)
        _opened = PlatformDevices::secureStore(_service);
    return _opened.get();
}

QCoro::Task<SecureStore::Reading> DeferredSecureStore::tryRead(QString key)
{
    if (!_opened && !secureStoreReachable()) {
        qCWarning(lcPlatform) << "secure store not read: there is no session bus";
        co_return Reading{std::nullopt, true, true};
    }
    SecureStore *store = _storeIfOpened();
    if (!store)
        co_return Reading{std::nullopt, true, false};
    auto read = store->tryRead(std::move(key));
    Reading reading = co_await read;
    if (reading.unreadable && !co_await secretServiceOnBus()) {
        qCWarning(lcPlatform) << "secure store not read: no secret service on the session bus";
        reading.unavailable = true;
    }
    co_return reading;
}

QCoro::Task<std::optional<QString>> DeferredSecureStore::read(QString key)
{
    auto read = tryRead(std::move(key));
    const Reading reading = co_await read;
    if (reading.unreadable)
        throw readFailure(reading.unavailable);
    co_return reading.value;
}

QCoro::Task<void> DeferredSecureStore::write(QString key, QString value)
{
    if (!_opened && !secureStoreReachable()) {
        qCWarning(lcPlatform) << "secure store not written: there is no session bus";
        throw writeFailure(true);
    }
    SecureStore *store = _storeIfOpened();
    if (!store)
        throw writeFailure(false);
    bool failed = false;
    try {
        co_await store->write(std::move(key), std::move(value));
    } catch (const StateError &) {
        failed = true; // asked about below, outside the handler
    }
    if (failed)
        throw writeFailure(!co_await secretServiceOnBus());
}

QCoro::Task<void> DeferredSecureStore::remove(QString key)
{
    // Where no store answers, nothing is stored under any key: there is nothing to delete.
    if (!_opened && !secureStoreReachable())
        co_return;
    SecureStore *store = _storeIfOpened();
    if (!store)
        throw writeFailure(false);
    bool failed = false;
    try {
        co_await store->remove(std::move(key));
    } catch (const StateError &) {
        failed = true;
    }
    if (failed && co_await secretServiceOnBus())
        throw writeFailure(false);
}

// ---- The mail transport, set up on first use.

DeferredSmtpClient::DeferredSmtpClient(QString caFile) : _caFile(std::move(caFile)) {}

DeferredSmtpClient::~DeferredSmtpClient() = default;

QCoro::Task<void> DeferredSmtpClient::send(SmtpSettings settings, SmtpMessage message)
{
    checkSendable(settings, message);
    if (!_opened)
        _opened = PlatformDevices::smtpClient(_caFile);
    if (!_opened)
        throw PosException(QStringLiteral("O envio de e-mail não está disponível neste computador."));
    co_await _opened->send(std::move(settings), std::move(message));
}
