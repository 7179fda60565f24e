#include "bluetooth_printer_directory.h"

#include "platform_devices.h"
#include "pos_error.h"

namespace {
BluetoothPrinterDirectory::Factory &installedFactory()
{
    static BluetoothPrinterDirectory::Factory factory;
    return factory;
}
// Stands in when the devices module is missing.
class NoBluetoothPrinterDirectory final : public BluetoothPrinterDirectory
{
public:
    QCoro::Task<QList<PairedBluetoothDevice>> pairedDevices() override
    {
        throw PosException(QStringLiteral("Bluetooth indisponível neste computador."));
        // Never reached, but it makes this function a coroutine, so the throw surfaces at the
        // co_await.
        co_return {};
    }
};
} // namespace

std::unique_ptr<BluetoothPrinterDirectory> BluetoothPrinterDirectory::create()
{
    if (const auto &factory = installedFactory())
        return factory();
    if (auto directory = PlatformDevices::bluetoothPrinterDirectory())
        return directory;
    return std::make_unique<NoBluetoothPrinterDirectory>();
}

void BluetoothPrinterDirectory::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}
