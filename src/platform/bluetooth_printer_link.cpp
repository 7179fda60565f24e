#include "bluetooth_printer_link.h"

#include "qt_bluetooth_printer_link.h"

#include <QCoroTimer>

namespace {
BluetoothPrinterLink::Factory &installedFactory()
{
    static BluetoothPrinterLink::Factory factory;
    return factory;
}
} // namespace

QCoro::Task<void> BluetoothPrinterLink::pause(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

std::unique_ptr<BluetoothPrinterLink> BluetoothPrinterLink::create()
{
    if (const auto &factory = installedFactory())
        return factory();
    return std::make_unique<QtBluetoothPrinterLink>();
}

void BluetoothPrinterLink::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}
