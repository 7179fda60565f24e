/*
 * Chooses which scanner a caller gets: an installed factory comes first, then the camera module,
 * then a placeholder without a camera. The module is looked up only when a scanner is asked for
 * with no factory installed, and the outcome is kept for later calls.
 */
#include "barcode_scanner.h"

#include "front_style.h"
#include "module_loader.h"
#include "platform_logging.h"

#include <QLabel>
#include <QPointer>

namespace {
BarcodeScanner::Factory &installedFactory()
{
    static BarcodeScanner::Factory factory;
    return factory;
}

// Stands in when the camera module is missing: a preview that says there is no camera, and no detections.
class NoCameraScanner final : public BarcodeScanner
{
public:
    explicit NoCameraScanner(const QString &text) : _preview(new QLabel(text))
    {
        _preview->setObjectName(QStringLiteral("barcode-no-camera"));
        _preview->setTextFormat(Qt::PlainText);
        _preview->setTextFormat(Qt::PlainText);
        _preview->setAlignment(Qt::AlignCenter);
        _preview->setWordWrap(true);
        FrontStyle::of(QStringLiteral("platform")).applyTo(_preview);
    }
    // A page that took the label over may have destroyed it already; the QPointer is then null and
    // nothing is deleted twice.
    ~NoCameraScanner() override { delete _preview.data(); }

    QWidget *preview() override { return _preview; }
    bool hasCamera() const override { return false; }
    void setDetectionHandler(DetectionHandler) override {}
    void start() override {}
    void stop() override {}
    void toggleTorch() override {}
    void switchCamera() override {}

private:
    QPointer<QLabel> _preview;
};

// The camera module's entry point, resolved once.
VeltaroCreateBarcodeScanner cameraModule()
{
    // A failed look-up is kept too: later calls get the same null without another search or
    // warning.
    static const VeltaroCreateBarcodeScanner entry = [] {
        const auto found = reinterpret_cast<VeltaroCreateBarcodeScanner>(resolveModuleEntry(
            VELTARO_CAMERA_MODULE_NAME, VELTARO_CAMERA_MODULE_BUILD_PATH, veltaroCreateBarcodeScannerSymbol));
        if (!found)
            qCWarning(lcPlatform) << "camera scanner module not found";
        return found;
    }();
    return entry;
}
} // namespace

std::unique_ptr<BarcodeScanner> BarcodeScanner::create(const BarcodeScannerOptions &options)
{
    if (const auto &factory = installedFactory())
        return factory(options);
    if (const auto entry = cameraModule())
        return std::unique_ptr<BarcodeScanner>(entry(&options));
    return std::make_unique<NoCameraScanner>(options.noCameraText);
}

void BarcodeScanner::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}
