#include "bluetooth_printer_directory.h"

#include "qt_bluetooth_printer_directory.h"

namespace {
BluetoothPrinterDirectory::Factory &installedFactory()
{
    static BluetoothPrinterDirectory::Factory factory;
    return factory;
}
} // namespace

std::unique_ptr<BluetoothPrinterDirectory> BluetoothPrinterDirectory::create()
{
    if (const auto &factory = installedFactory())
        return factory();
    return std::make_unique<QtBluetoothPrinterDirectory>();
}

void BluetoothPrinterDirectory::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}
