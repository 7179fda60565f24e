#pragma once

#include "bluetooth_printer_link.h"

#include <QStringList>

// A scripted Bluetooth printer for tests. While it lives, BluetoothPrinterLink::create() answers from it. Every
// call is recorded in `calls` ("connect AA:BB:..", "write 120", "pause 500", "disconnect", ...); pauses return at
// once.
class FakeBluetoothPrinterLink
{
public:
    FakeBluetoothPrinterLink();
    ~FakeBluetoothPrinterLink();
    FakeBluetoothPrinterLink(const FakeBluetoothPrinterLink &) = delete;
    FakeBluetoothPrinterLink &operator=(const FakeBluetoothPrinterLink &) = delete;

    // The layer behaves as if its platform implementation were missing: every call raises
    // BluetoothUnavailableError.
    bool layerMissing = false;
    bool permission = true;
    bool scanPermission = true;
    bool grantOnRequest = true;
    bool enabled = true;
    QList<PairedBluetoothDevice> paired;
    bool connects = true;
    bool staysConnected = true;
    bool writes = true;
    // A failure the disconnect raises (none when empty).
    QString disconnectFailure;

    QStringList calls;
    QByteArray written;
};
