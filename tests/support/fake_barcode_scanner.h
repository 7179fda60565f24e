#pragma once

#include "barcode_scanner.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

// The camera scanner for tests. While it lives, BarcodeScanner::create() gives scanners that answer from it
// and write every call to `calls`: "create", "start", "stop", "torch", "switchCamera". `show` hands one
// frame's codes to the open scanner, as the camera would.
class FakeBarcodeScanners
{
public:
    FakeBarcodeScanners();
    ~FakeBarcodeScanners();
    FakeBarcodeScanners(const FakeBarcodeScanners &) = delete;
    FakeBarcodeScanners &operator=(const FakeBarcodeScanners &) = delete;

    bool camera = true;
    QStringList calls;
    BarcodeScannerOptions lastOptions;
    int alive = 0;

    // The codes of one frame (none: a code without text).
    void show(const QList<std::optional<QString>> &codes);
    void show(const QString &code) { show(QList<std::optional<QString>>{code}); }

private:
    friend class FakeBarcodeScanner;
    BarcodeScanner::DetectionHandler _handler;
};
