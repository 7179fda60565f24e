#pragma once

#include "bluetooth_printer_directory.h"

#include <chrono>

// The paired Bluetooth devices for tests. While it lives, BluetoothPrinterDirectory::create() answers from it.
class FakeBluetoothPrinters
{
public:
    FakeBluetoothPrinters();
    ~FakeBluetoothPrinters();
    FakeBluetoothPrinters(const FakeBluetoothPrinters &) = delete;
    FakeBluetoothPrinters &operator=(const FakeBluetoothPrinters &) = delete;

    QList<PairedBluetoothDevice> paired;
    std::chrono::milliseconds delay{0};
    bool fail = false;
    int reads = 0;
};
