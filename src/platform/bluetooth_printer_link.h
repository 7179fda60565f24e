#pragma once

#include "bluetooth_printer_directory.h"
#include "pos_error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QCoroTimer>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Raised by a Bluetooth operation when the platform's Bluetooth implementation is missing altogether.
class BluetoothUnavailableError : public PosException
{
public:
    using PosException::PosException;
};

// A connection to one Bluetooth receipt printer, with the questions the print asks the Bluetooth layer first:
// its own permission report, the run-time permissions, whether Bluetooth is on, the paired devices. Where the
// platform has no run-time permissions, the permission questions answer granted.
class BluetoothPrinterLink
{
public:
    using Factory = std::function<std::unique_ptr<BluetoothPrinterLink>()>;

    virtual ~BluetoothPrinterLink() = default;

    // The Bluetooth layer's own permission report.
    virtual QCoro::Task<bool> permissionGranted() = 0;
    // Whether the run-time Bluetooth-scan permission is granted.
    virtual QCoro::Task<bool> scanPermissionGranted() = 0;
    // Requests the run-time Bluetooth-connect and Bluetooth-scan permissions together: true when both are granted.
    virtual QCoro::Task<bool> requestConnectAndScanPermissions() = 0;
    virtual QCoro::Task<bool> isEnabled() = 0;
    virtual QCoro::Task<QList<PairedBluetoothDevice>> pairedDevices() = 0;
    // Opens the connection to the printer with that address; false when it cannot be opened.
    virtual QCoro::Task<bool> connectTo(QString mac) = 0;
    virtual QCoro::Task<bool> isConnected() = 0;
    // Sends the bytes over the open connection; false when the sending fails.
    virtual QCoro::Task<bool> write(QByteArray bytes) = 0;
    // Closes the connection, if one is open.
    virtual QCoro::Task<void> disconnect() = 0;
    // A pause of the print (the printer settles or drains meanwhile). Inline, as everything the devices module
    // builds on: the module implements this class from its header alone.
    virtual QCoro::Task<void> pause(std::chrono::milliseconds duration) { co_await QCoro::sleepFor(duration); }

    // The platform's link, or what the installed factory makes.
    static std::unique_ptr<BluetoothPrinterLink> create();
    // Replaces the platform link (tests); an empty factory puts it back.
    static void setFactory(Factory factory);
};
