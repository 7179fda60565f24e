#pragma once

#include "bluetooth_printer_link.h"

#include <QLowEnergyCharacteristic>

#include <memory>

class QLowEnergyController;
class QLowEnergyService;

// A Bluetooth Low Energy printer through Qt Bluetooth: the first characteristic of the printer's services that
// takes writes carries the bytes, in pieces that fit the smallest packet. Qt on a desktop has no run-time
// permissions, so those questions answer granted.
class QtBluetoothPrinterLink final : public BluetoothPrinterLink
{
public:
    QtBluetoothPrinterLink();
    ~QtBluetoothPrinterLink() override;

    QCoro::Task<bool> permissionGranted() override;
    QCoro::Task<bool> scanPermissionGranted() override;
    QCoro::Task<bool> requestConnectAndScanPermissions() override;
    QCoro::Task<bool> isEnabled() override;
    QCoro::Task<QList<PairedBluetoothDevice>> pairedDevices() override;
    QCoro::Task<bool> connectTo(QString mac) override;
    QCoro::Task<bool> isConnected() override;
    QCoro::Task<bool> write(QByteArray bytes) override;
    QCoro::Task<void> disconnect() override;

private:
    void _close();

    std::unique_ptr<QLowEnergyController> _controller;
    std::unique_ptr<QLowEnergyService> _service;
    QLowEnergyCharacteristic _characteristic;
};
