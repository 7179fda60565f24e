#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// A Bluetooth device paired with this computer, as the system names it.
struct PairedBluetoothDevice
{
    QString name;
    QString mac; // "00:11:22:33:44:55"

    bool operator==(const PairedBluetoothDevice &) const = default;
};

// The list of paired Bluetooth printers, for choosing the receipt printer. A failure (no adapter, Bluetooth
// off, no permission) throws PosException.
class BluetoothPrinterDirectory
{
public:
    using Factory = std::function<std::unique_ptr<BluetoothPrinterDirectory>()>;

    virtual ~BluetoothPrinterDirectory() = default;
    virtual QCoro::Task<QList<PairedBluetoothDevice>> pairedDevices() = 0;

    // The platform's directory, or what the installed factory makes.
    static std::unique_ptr<BluetoothPrinterDirectory> create();
    // Replaces the platform directory (tests); an empty factory puts it back.
    static void setFactory(Factory factory);
};
