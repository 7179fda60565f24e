#pragma once

#include "barcode_scanner.h"

#include <QImage>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

// Reads the barcodes of the given kinds in one picture (ZXing): the text of each code found, in the
// decoder's order; none for a code found whose text is empty. An empty list of kinds reads nothing.
QList<std::optional<QString>> decodeBarcodes(const QImage &image, const QList<BarcodeSymbology> &symbologies);

// The picture that is read for a camera frame: the frame made smaller, keeping its proportions, when its longer
// side is above `maxFrameSide` (a barcode across a preview needs no more), else the frame as it is.
QImage frameForDecoding(const QImage &frame);

// Reads camera frames away from the event loop, on one worker thread of its own, one frame at a time: a frame
// offered while another is being read is dropped. The frame's picture is made and read on the worker; the codes
// found come back on the thread that made the decoder, to the handler, once per frame in which any were found.
// The worker touches nothing of the event loop. Deleting the decoder waits for the frame being read, if any.
class BarcodeFrameDecoder : public QObject
{
public:
    using Picture = std::function<QImage()>;
    using Handler = std::function<void(const QList<std::optional<QString>> &codes)>;

    explicit BarcodeFrameDecoder(QList<BarcodeSymbology> symbologies, QObject *parent = nullptr);
    ~BarcodeFrameDecoder() override;

    void setHandler(Handler handler) { _handler = std::move(handler); }
    // Offers a frame, given as the work that makes its picture; false when it was dropped.
    bool offer(Picture picture);
    bool busy() const { return _busy; }

private:
    QList<BarcodeSymbology> _symbologies;
    std::unique_ptr<QThreadPool> _worker;
    Handler _handler;
    bool _busy = false;
};

inline constexpr int maxFrameSide = 1280;
