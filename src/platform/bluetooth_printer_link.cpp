#include "bluetooth_printer_link.h"

#include "platform_devices.h"

namespace {
BluetoothPrinterLink::Factory &installedFactory()
{
    static BluetoothPrinterLink::Factory factory;
    return factory;
}
// Stands in when the devices module is missing: every question fails as a missing Bluetooth layer does.
class NoBluetoothPrinterLink final : public BluetoothPrinterLink
{
public:
    QCoro::Task<bool> permissionGranted() override { co_return unavailable<bool>(); }
    QCoro::Task<bool> scanPermissionGranted() override { co_return unavailable<bool>(); }
    QCoro::Task<bool> requestConnectAndScanPermissions() override { co_return unavailable<bool>(); }
    QCoro::Task<bool> isEnabled() override { co_return unavailable<bool>(); }
    QCoro::Task<QList<PairedBluetoothDevice>> pairedDevices() override
    {
        co_return unavailable<QList<PairedBluetoothDevice>>();
    }
    QCoro::Task<bool> connectTo(QString) override { co_return unavailable<bool>(); }
    QCoro::Task<bool> isConnected() override { co_return unavailable<bool>(); }
    QCoro::Task<bool> write(QByteArray) override { co_return unavailable<bool>(); }
    QCoro::Task<void> disconnect() override
    {
        // Throws before the co_return, which is there to make this a coroutine, so the error
        // reaches whoever awaits the task.
        unavailable<bool>();
        co_return;
    }

private:
    // T only lets each override write the call as its co_return value; nothing is ever returned.
    template<typename T>
    static T unavailable()
    {
        throw BluetoothUnavailableError(QStringLiteral("Bluetooth indisponível neste computador."));
    }
};
} // namespace

std::unique_ptr<BluetoothPrinterLink> BluetoothPrinterLink::create()
{
    if (const auto &factory = installedFactory())
        return factory();
    if (auto link = PlatformDevices::bluetoothPrinterLink())
        return link;
    return std::make_unique<NoBluetoothPrinterLink>();
}

void BluetoothPrinterLink::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}
