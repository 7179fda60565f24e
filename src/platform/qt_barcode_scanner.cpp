// The camera scanner module: Qt Multimedia frames read by ZXing. Loaded by BarcodeScanner::create the first
// time a scanner page opens, so that the program starts without the camera stack.

#include "barcode_decoder.h"
#include "barcode_scanner.h"

#include <QCamera>
#include <QCameraDevice>
#include <QElapsedTimer>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QStackedWidget>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

namespace {
// Frames are read at most this often, and never two at once; the rest are only shown.
constexpr qint64 decodeIntervalMs = 120;

// Shows the current camera in a stack of two pages, picture or notice, and offers some of its
// frames to the decoder, whose codes go on to the handler. The camera list is read once, in the
// constructor, so a camera plugged in later is not found by this scanner.
class QtBarcodeScanner final : public BarcodeScanner
{
public:
    explicit QtBarcodeScanner(const BarcodeScannerOptions &options) : _decoder(options.symbologies)
    {
        _preview = new QStackedWidget;
        _preview->setObjectName(QStringLiteral("barcode-preview"));
        _video = new QVideoWidget;
        _video->setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
        _noCamera = new QLabel(options.noCameraText);
        _noCamera->setTextFormat(Qt::PlainText);
        _noCamera->setObjectName(QStringLiteral("barcode-no-camera"));
        _noCamera->setAlignment(Qt::AlignCenter);
        _noCamera->setWordWrap(true);
        _noCamera->setStyleSheet(QStringLiteral("color: white; background: black; font-size: 16px;"));
        _preview->addWidget(_video);
        _preview->addWidget(_noCamera);
        _session.setVideoOutput(_video);
        // The video widget is the connection's context, so frames stop reaching this object as
        // soon as the widget is deleted.
        QObject::connect(_video->videoSink(), &QVideoSink::videoFrameChanged, _video,
                         [this](const QVideoFrame &frame) { _frame(frame); });
        _cameras = QMediaDevices::videoInputs();
        _useCamera(0);
    }

    ~QtBarcodeScanner() override
    {
        if (_camera)
            _camera->stop();
        // The session lets go of the video widget before the preview, its parent, deletes it. The
        // preview may already be gone with a parent of its own; the QPointer is then null and the
        // delete does nothing.
        _session.setVideoOutput(nullptr);
        delete _preview.data();
    }

    QWidget *preview() override { return _preview; }
    bool hasCamera() const override { return !_cameras.isEmpty(); }
    void setDetectionHandler(DetectionHandler handler) override
    {
        _onDetect = std::move(handler);
        // The handler is looked up when codes arrive, so an empty one set later is respected.
        // While it is empty, _frame offers nothing either.
        _decoder.setHandler([this](const QList<std::optional<QString>> &codes) {
            if (_onDetect)
                _onDetect(codes);
        });
    }
    void start() override
    {
        if (_camera)
            _camera->start();
    }
    void stop() override
    {
        if (_camera)
            _camera->stop();
    }
    void toggleTorch() override
    {
        if (!_camera || !_camera->isTorchModeSupported(QCamera::TorchOn))
            return;
        _camera->setTorchMode(_camera->torchMode() == QCamera::TorchOn ? QCamera::TorchOff : QCamera::TorchOn);
    }
    void switchCamera() override
    {
        if (_cameras.size() < 2)
            return;
        // Read before _useCamera replaces the camera, because the new one begins stopped; a
        // scanner that was stopped stays stopped.
        const bool running = _camera && _camera->isActive();
        // The index wraps round: with two cameras, index 1 goes on to (1 + 1) % 2 = 0.
        _useCamera((_cameraIndex + 1) % _cameras.size());
        if (running)
            start();
    }

private:
    void _useCamera(qsizetype index)
    {
        _camera.reset();
        // Without cameras _camera stays null, which start, stop and toggleTorch test before using
        // it.
        if (_cameras.isEmpty()) {
            _preview->setCurrentWidget(_noCamera);
            return;
        }
        _cameraIndex = index;
        _camera = std::make_unique<QCamera>(_cameras.at(index));
        _session.setCamera(_camera.get());
        _preview->setCurrentWidget(_video);
    }

    void _frame(const QVideoFrame &frame)
    {
        if (!_onDetect || !frame.isValid())
            return;
        // The timer is invalid until a first frame is accepted, so that one never waits. It
        // restarts only on an accepted offer: after one at 0 ms, a frame at 100 ms is skipped and
        // one at 133 ms is offered; if that is turned down, the next frame tries again.
        if (_sinceDecode.isValid() && _sinceDecode.elapsed() < decodeIntervalMs)
            return;
        // The frame's picture is made and read on the decoder's worker, not here.
        if (_decoder.offer([frame] { return frame.toImage(); }))
            _sinceDecode.start();
    }

    BarcodeFrameDecoder _decoder;
    QPointer<QStackedWidget> _preview;
    QVideoWidget *_video;
    QLabel *_noCamera;
    QMediaCaptureSession _session;
    QList<QCameraDevice> _cameras;
    qsizetype _cameraIndex = 0;
    std::unique_ptr<QCamera> _camera;
    DetectionHandler _onDetect;
    QElapsedTimer _sinceDecode;
};
} // namespace

// C linkage keeps the name unmangled, so it can be looked up in the loaded module. The caller owns
// the scanner returned.
extern "C" Q_DECL_EXPORT BarcodeScanner *veltaroCreateBarcodeScanner(const BarcodeScannerOptions *options)
{
    return new QtBarcodeScanner(*options);
}
