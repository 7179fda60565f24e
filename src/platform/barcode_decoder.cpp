#include "barcode_decoder.h"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace {
ZXing::BarcodeFormat formatOf(BarcodeSymbology symbology)
{
    switch (symbology) {
    case BarcodeSymbology::ean13:
        return ZXing::BarcodeFormat::EAN13;
    case BarcodeSymbology::code39:
        return ZXing::BarcodeFormat::Code39;
    case BarcodeSymbology::code128:
        return ZXing::BarcodeFormat::Code128;
    case BarcodeSymbology::upcA:
        return ZXing::BarcodeFormat::UPCA;
    case BarcodeSymbology::upcE:
        return ZXing::BarcodeFormat::UPCE;
    case BarcodeSymbology::qrCode:
        return ZXing::BarcodeFormat::QRCode;
    }
    return ZXing::BarcodeFormat::None;
}
} // namespace

QList<std::optional<QString>> decodeBarcodes(const QImage &image, const QList<BarcodeSymbology> &symbologies)
{
    QList<std::optional<QString>> codes;
    if (image.isNull() || symbologies.isEmpty())
        return codes;
    ZXing::BarcodeFormats formats;
    for (const auto symbology : symbologies)
        formats |= formatOf(symbology);
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryHarder(true);
    for (const auto &result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        const QString text = QString::fromStdString(result.text());
        codes.append(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    }
    return codes;
}
