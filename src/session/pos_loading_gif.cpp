#include "pos_loading_gif.h"

#include "asset_source.h"

#include <QMovie>
#include <QPainter>

#include <utility>

PosLoadingGif::PosLoadingGif(double size, double opacity, QWidget *parent)
    : QWidget(parent), _size(size), _opacity(opacity)
{
    setObjectName(QStringLiteral("pos-loading-gif"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PosLoadingGif::showEvent(QShowEvent *event)
{
    // The animation runs only while it can be seen: it is opened as the image is shown and closed as it is hidden,
    // so that a hidden one (behind a screen that has moved on, or a busy face not in use) holds neither a decoded
    // frame nor the reader's picture.
    if (!_movie) {
        _movie = new QMovie(ResourceAssetSource::resourcePath(QString::fromLatin1(assetPath)), {}, this);
        // Each frame is decoded when it is due and dropped after it: the animation is small and quick to decode,
        // and holding every frame would cost the start-up memory and time for frames that may never be shown.
        _movie->setCacheMode(QMovie::CacheNone);
        // Repaint only when a frame is ready, so the previous frame stays up while the next one decodes.
        connect(_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
    }
    _movie->start();
    QWidget::showEvent(event);
}

void PosLoadingGif::hideEvent(QHideEvent *event)
{
    delete std::exchange(_movie, nullptr);
    QWidget::hideEvent(event);
}

QSize PosLoadingGif::sizeHint() const
{
    const int side = qRound(_size);
    return {side, side};
}

void PosLoadingGif::paintEvent(QPaintEvent *)
{
    if (!_movie)
        return;
    const QPixmap frame = _movie->currentPixmap();
    if (frame.isNull())
        return;
    const double side = std::min({_size, double(width()), double(height())});
    QSizeF fitted = QSizeF(frame.size()).scaled(side, side, Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0), fitted);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(_opacity);
    painter.drawPixmap(target, frame, frame.rect());
}
