/*
 * Puts a scripted scanner behind BarcodeScanner's factory. Each scanner logs its calls in the
 * FakeBarcodeScanners that made it and leaves its detection handler there, which is how show()
 * reaches the code under test.
 */
#include "fake_barcode_scanner.h"

#include <QLabel>

class FakeBarcodeScanner final : public BarcodeScanner
{
public:
    explicit FakeBarcodeScanner(FakeBarcodeScanners *owner, const BarcodeScannerOptions &options)
        : _owner(owner), _preview(new QLabel(owner->camera ? QStringLiteral("camera") : options.noCameraText))
    {
        _preview->setObjectName(owner->camera ? QStringLiteral("barcode-preview") : QStringLiteral("barcode-no-camera"));
        _preview->setAlignment(Qt::AlignCenter);
        _preview->setStyleSheet(QStringLiteral("color: #888; background: #202020;"));
        ++_owner->alive;
        _owner->calls << QStringLiteral("create");
        _owner->lastOptions = options;
    }
    ~FakeBarcodeScanner() override
    {
        --_owner->alive;
        // From here on show() does nothing, so no frame reaches a handler whose scanner is gone.
        _owner->_handler = {};
        // The QPointer is null if a parent widget has already deleted the label, and deleting null
        // is harmless.
        delete _preview.data();
    }

    QWidget *preview() override { return _preview; }
    bool hasCamera() const override { return _owner->camera; }
    void setDetectionHandler(DetectionHandler handler) override { _owner->_handler = std::move(handler); }
    void start() override { _owner->calls << QStringLiteral("start"); }
    void stop() override { _owner->calls << QStringLiteral("stop"); }
    void toggleTorch() override { _owner->calls << QStringLiteral("torch"); }
    void switchCamera() override { _owner->calls << QStringLiteral("switchCamera"); }

private:
    FakeBarcodeScanners *_owner;
    QPointer<QLabel> _preview;
};

FakeBarcodeScanners::FakeBarcodeScanners()
{
    BarcodeScanner::setFactory(
        [this](const BarcodeScannerOptions &options) { return std::make_unique<FakeBarcodeScanner>(this, options); });
}

FakeBarcodeScanners::~FakeBarcodeScanners()
{
    // The factory holds `this`, so it must not stay set after this object.
    BarcodeScanner::setFactory({});
}

void FakeBarcodeScanners::show(const QList<std::optional<QString>> &codes)
{
    // Runs a copy, since the handler may destroy the scanner, which clears _handler during the
    // call.
    if (const auto handler = _handler)
        handler(codes);
}
