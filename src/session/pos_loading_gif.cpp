#include "pos_loading_gif.h"

#include "asset_source.h"

#include <QMovie>
#include <QFontMetricsF>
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

void PosLoadingGif::setCaption(const QString &caption)
{
    if (caption == _caption)
        return;
    _caption = caption;
    setAccessibleName(caption);
    update();
}

void PosLoadingGif::paintEvent(QPaintEvent *)
{
    if (!_movie)
        return;
    const double side = std::min({_size, double(width()), double(height())});
    const QRectF ring((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QPainter painter(this);
    const QPixmap frame = _movie->currentPixmap();
    if (!frame.isNull()) {
        QSizeF fitted = QSizeF(frame.size()).scaled(side, side, Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(_opacity);
        painter.drawPixmap(target, frame, frame.rect());
        painter.setOpacity(1.0);
    }
    if (_caption.isEmpty())
        return;
    // The words go under the ring, on a plate of their own so that they read over whatever is behind.
    QFont font = painter.font();
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double padding = 10;
    const double textWidth = std::min(metrics.horizontalAdvance(_caption), width() - 4 * padding);
    const QRectF plate(QPointF((width() - textWidth) / 2.0 - padding, ring.bottom() + padding),
                       QSizeF(textWidth + 2 * padding, metrics.height() + padding));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 170));
    painter.drawRoundedRect(plate, 8, 8);
    painter.setPen(Qt::white);
    painter.drawText(plate, Qt::AlignCenter, metrics.elidedText(_caption, Qt::ElideRight, textWidth));
}
