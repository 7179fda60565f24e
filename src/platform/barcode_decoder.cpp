/*
 * Turns a picture into barcode texts, either directly or, for a stream of camera frames, through a
 * decoder with one worker thread. An accepted frame goes to the worker, which makes the picture,
 * shrinks it and decodes it, then posts the codes back to the decoder's own thread for the
 * handler. The busy flag spans that whole round trip, so a new frame is refused until the previous
 * result has come back.
 */
#include "barcode_decoder.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>

// Must stand before the ZXing include: it makes text() give a UTF-8 std::string, which
// QString::fromStdString needs.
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
    ZXing::BarcodeFormats linear;
    bool qr = false;
    for (const auto symbology : symbologies) {
        if (symbology == BarcodeSymbology::qrCode)
            qr = true;
        else
            linear |= formatOf(symbology);
    }
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the pixels of `grey`, which must outlive both reads. The row length is
    // passed because QImage pads rows to four bytes: a width of 1278 takes 1280 bytes a row.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const auto read = [&](ZXing::BarcodeFormats kinds, int most) {
        ZXing::DecodeHints hints;
        hints.setFormats(kinds);
        hints.setTryHarder(true);
        hints.setMaxNumberOfSymbols(most);
        for (const auto &result : ZXing::ReadBarcodes(view, hints)) {
            if (!result.isValid())
                continue;
            const QString text = QString::fromStdString(result.text());
            codes.append(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
        }
    };
    // The linear codes are read one a frame: ZXing 1.4, asked for several, aborts the program on an assertion
    // when it meets a linear code found on more than one row of the picture (an EAN-13 across a 720p frame).
    if (!linear.empty())
        read(linear, 1);
    // QR codes follow the linear one whatever the order of `symbologies`, and one frame may give
    // several.
    if (qr)
        read(ZXing::BarcodeFormat::QRCode, 255);
    return codes;
}

QImage frameForDecoding(const QImage &frame)
{
    if (frame.isNull() || std::max(frame.width(), frame.height()) <= maxFrameSide)
        return frame;
    // A 1920x1080 frame becomes 1280x720, and a 1080x1920 one 720x1280.
    return frame.scaled(maxFrameSide, maxFrameSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

BarcodeFrameDecoder::BarcodeFrameDecoder(QList<BarcodeSymbology> symbologies, QObject *parent)
    : QObject(parent), _symbologies(std::move(symbologies)), _worker(std::make_unique<QThreadPool>())
{
    _worker->setMaxThreadCount(1);
}

BarcodeFrameDecoder::~BarcodeFrameDecoder()
{
    // The running job ends before the QObject part is destroyed, so the pointer it posts to is
    // still alive.
    _worker->waitForDone();
}

bool BarcodeFrameDecoder::offer(Picture picture)
{
    if (_busy || !picture)
        return false;
    // Set here and cleared in the posted callback, both on the decoder's thread, so the flag needs
    // no lock; call this method from that thread.
    _busy = true;
    QPointer<BarcodeFrameDecoder> self(this);
    _worker->start([self, picture = std::move(picture), symbologies = _symbologies] {
        const auto codes = decodeBarcodes(frameForDecoding(picture()), symbologies);
        // Back on the decoder's thread; a decoder deleted meanwhile gets nothing.
        QMetaObject::invokeMethod(self.data(), [self, codes] {
            if (!self)
                return;
            // Cleared before the handler runs, and also when nothing was found, so the handler can
            // already offer the next frame.
            self->_busy = false;
            // A copy: the handler may end the scanner, and this decoder with it.
            const Handler handler = self->_handler;
            if (!codes.isEmpty() && handler)
                handler(codes);
        });
    });
    return true;
}
