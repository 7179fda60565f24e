#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// The barcode kinds a camera scanner can be asked to read.
enum class BarcodeSymbology { ean13, code39, code128, upcA, upcE, qrCode };

// What a camera scanner is opened with.
struct BarcodeScannerOptions
{
    QList<BarcodeSymbology> symbologies;
    // What the preview says when the device has no camera.
    QString noCameraText;
};

// A camera barcode scanner: a live preview, the codes found in each frame, the torch and the choice of camera.
// Everything happens on the event loop. This class is kept free of out-of-line code: the camera scanner lives
// in a module of its own, loaded only when a scanner is first opened, and implements it from this header alone.
class BarcodeScanner
{
public:
    // The codes found in one frame, in the decoder's order; a code whose text could not be read is none.
    using DetectionHandler = std::function<void(const QList<std::optional<QString>> &codes)>;
    using Factory = std::function<std::unique_ptr<BarcodeScanner>(const BarcodeScannerOptions &)>;

    virtual ~BarcodeScanner() = default;

    // The preview to place in a page (the page's layout takes it over); the same widget every time.
    virtual QWidget *preview() = 0;
    // False when the device has no camera; the preview then says so.
    virtual bool hasCamera() const = 0;
    virtual void setDetectionHandler(DetectionHandler handler) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void toggleTorch() = 0;
    // The next camera of the device, round the list.
    virtual void switchCamera() = 0;

    // A new scanner: the camera scanner of the platform, a scanner without camera when that module cannot be
    // loaded, or what the installed factory makes.
    static std::unique_ptr<BarcodeScanner> create(const BarcodeScannerOptions &options);
    // Replaces the platform scanner (tests); an empty factory puts it back.
    static void setFactory(Factory factory);
};

// The entry point of the camera scanner module.
extern "C" {
using VeltaroCreateBarcodeScanner = BarcodeScanner *(*)(const BarcodeScannerOptions *options);
}
inline constexpr const char *veltaroCreateBarcodeScannerSymbol = "veltaroCreateBarcodeScanner";
