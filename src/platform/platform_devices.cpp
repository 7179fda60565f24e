#include "platform_devices.h"

#include "bluetooth_printer_directory.h"
#include "bluetooth_printer_link.h"
#include "platform_logging.h"
#include "module_loader.h"
#include "pos_error.h"
#include "speech_engine.h"

#ifdef VELTARO_SECURE_STORE_ON_SESSION_BUS
#include <QDBusConnection>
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

std::unique_ptr<SmtpClient> PlatformDevices::smtpClient()
{
    return made<SmtpClient>([](const VeltaroPlatformDevices &table) { return table.smtpClient(); });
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

SecureStore &DeferredSecureStore::_store()
{
    if (SecureStore *store = _storeIfOpened())
        return *store;
    throw StateError(QStringLiteral("Não foi possível abrir o armazenamento seguro."));
}

QCoro::Task<std::optional<QString>> DeferredSecureStore::read(QString key)
{
    co_return co_await _store().read(std::move(key));
}

QCoro::Task<SecureStore::Reading> DeferredSecureStore::tryRead(QString key)
{
    if (!_opened && !secureStoreReachable()) {
        qCWarning(lcPlatform) << "secure store not read: there is no session bus";
        co_return Reading{std::nullopt, true};
    }
    SecureStore *store = _storeIfOpened();
    if (!store)
        co_return Reading{std::nullopt, true};
    co_return co_await store->tryRead(std::move(key));
}

QCoro::Task<void> DeferredSecureStore::write(QString key, QString value)
{
    co_await _store().write(std::move(key), std::move(value));
}

QCoro::Task<void> DeferredSecureStore::remove(QString key)
{
    co_await _store().remove(std::move(key));
}

// ---- The mail transport, set up on first use.

DeferredSmtpClient::DeferredSmtpClient() = default;

DeferredSmtpClient::~DeferredSmtpClient() = default;

QCoro::Task<void> DeferredSmtpClient::send(SmtpSettings settings, SmtpMessage message)
{
    checkSendable(settings, message);
    if (!_opened)
        _opened = PlatformDevices::smtpClient();
    if (!_opened)
        throw PosException(QStringLiteral("O envio de e-mail não está disponível neste computador."));
    co_await _opened->send(std::move(settings), std::move(message));
}
