#pragma once

#include "bluetooth_printer_directory.h"

// The paired devices of Qt Bluetooth: the devices in range, classic and Low Energy, that the system reports
// as paired.
class QtBluetoothPrinterDirectory final : public BluetoothPrinterDirectory
{
public:
    QCoro::Task<QList<PairedBluetoothDevice>> pairedDevices() override;
};
