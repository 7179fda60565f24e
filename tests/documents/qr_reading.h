#pragma once
// The fiscal QR code of a picture read back with ZXing, a reader made elsewhere: its text, its level of error
// correction, its width, and whether the blank margin a reader needs is clear around it.

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <qrencode.h>

#include <QImage>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>

struct QrReading
{
    QString text;
    QString errorCorrection; // "L", "M", "Q" or "H"
    QRect symbol;            // the symbol's bounds in the picture, without its margin
    bool quietZoneClear = false;
};

// The one QR code of the picture, none when there is none. `modules` is the symbol's side in modules, which the
// margin of 4 modules on each side is measured by.
inline std::optional<QrReading> readQrCode(const QImage &picture, int modules)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    QrReading reading;
    reading.text = QString::fromStdString(result.text());
    reading.errorCorrection = QString::fromStdString(result.ecLevel());
    int left = grey.width(), top = grey.height(), right = 0, bottom = 0;
    for (const ZXing::PointI &corner : result.position()) {
        left = std::min(left, corner.x);
        top = std::min(top, corner.y);
        right = std::max(right, corner.x);
        bottom = std::max(bottom, corner.y);
    }
    reading.symbol = QRect(QPoint(left, top), QPoint(right, bottom));
    // The ring of 4 modules around the symbol lies inside the picture and holds no dark pixel. The corners found
    // stand on the symbol's outer edges, a pixel either way: a pixel next to the edges is the symbol's, and the
    // ring is a pixel short of 4 modules.
    const qreal module = qreal(reading.symbol.width() - 1) / modules;
    const int margin = int(4 * module) - 1;
    const QRect ring = reading.symbol.adjusted(-margin, -margin, margin, margin);
    const QRect inner = reading.symbol.adjusted(-2, -2, 2, 2);
    reading.quietZoneClear = grey.rect().contains(ring);
    for (int y = std::max(ring.top(), 0); reading.quietZoneClear && y <= std::min(ring.bottom(), grey.height() - 1); ++y)
        for (int x = std::max(ring.left(), 0); x <= std::min(ring.right(), grey.width() - 1); ++x)
            if (!inner.contains(x, y) && grey.constScanLine(y)[x] < 128) {
                reading.quietZoneClear = false;
                break;
            }
    return reading;
}

// The modules on a side of the symbol libqrencode makes of the bytes at that level (0 L to 3 H) in the smallest
// version that holds them, as a printer and the paper choose it; 0 when they do not fit.
inline int qrModules(const QByteArray &bytes, int level)
{
    QRcode *code = QRcode_encodeString8bit(bytes.constData(), 0, QRecLevel(level));
    const int modules = code ? code->width : 0;
    if (code)
        QRcode_free(code);
    return modules;
}

// The symbol as a receipt printer prints it: modules of `moduleSize` dots, centred on a line of `widthDots`,
// between the dots of blank paper fed before and after it, on a strip of printed lines (black) above and below.
inline QImage printedQrCode(const QByteArray &bytes, int level, int moduleSize, int widthDots, int dotsBefore,
                            int dotsAfter)
{
    QRcode *code = QRcode_encodeString8bit(bytes.constData(), 0, QRecLevel(level));
    if (!code)
        return {};
    const int side = code->width * moduleSize;
    constexpr int line = 24;
    QImage image(widthDots, line + dotsBefore + side + dotsAfter + line, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < line; ++y)
        for (int x = 0; x < widthDots; x += 2) {
            image.setPixel(x, y, 0);
            image.setPixel(x, image.height() - 1 - y, 0);
        }
    const int top = line + dotsBefore;
    const int left = (widthDots - side) / 2;
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                for (int dy = 0; dy < moduleSize; ++dy)
                    for (int dx = 0; dx < moduleSize; ++dx)
                        image.setPixel(left + x * moduleSize + dx, top + y * moduleSize + dy, 0);
    QRcode_free(code);
    return image;
}
