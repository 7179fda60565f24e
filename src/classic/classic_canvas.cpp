#include "classic_canvas.h"

#include "front_style.h"
#include "touch_input.h"

#include <QPainter>
#include <QPixmapCache>

namespace {

// The image stretched and smoothed to `size` once, and then drawn one to one at every paint: the same pixels as
// stretching it at each paint, which took about 1.4 ms for the ticket panel's part of a 1280 x 800 window.
QPixmap stretched(const QPixmap &image, const QSize &size)
{
    const QString key = QStringLiteral("classic-canvas-%1-%2x%3").arg(image.cacheKey()).arg(size.width()).arg(size.height());
    QPixmap drawn;
    if (QPixmapCache::find(key, &drawn))
        return drawn;
    drawn = QPixmap(size);
    drawn.fill(QColor::fromRgba(ClassicCanvas::surroundColor));
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(QPoint(0, 0), size), image);
    painter.end();
    QPixmapCache::insert(key, drawn);
    return drawn;
}

} // namespace

ClassicCanvas::ClassicCanvas(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The keys are placed and sized by the design, scaled to the window.
    setProperty(TouchInput::designCanvasProperty, true);
    _relayout();
}

void ClassicCanvas::setBackground(const QPixmap &image)
{
    _background = image;
    update();
}

void ClassicCanvas::place(QWidget *child, const QRectF &rect, qreal fontSize)
{
    if (child->parentWidget() != this)
        child->setParent(this);
    _placements.insert(child, {child, rect, fontSize});
    _apply(_placements.value(child));
    child->show();
}

void ClassicCanvas::setRect(QWidget *child, const QRectF &rect)
{
    auto it = _placements.find(child);
    if (it == _placements.end() || it->rect == rect)
        return;
    it->rect = rect;
    _apply(*it);
}

QRectF ClassicCanvas::rectOf(QWidget *child) const
{
    return _placements.value(child).rect;
}

QRect ClassicCanvas::toWidget(const QRectF &canvasRect) const
{
    const QRectF r(_origin.x() + canvasRect.x() * _scale, _origin.y() + canvasRect.y() * _scale,
                   canvasRect.width() * _scale, canvasRect.height() * _scale);
    // Round the edges rather than the size, so neighbouring regions stay flush.
    const int left = qRound(r.left());
    const int top = qRound(r.top());
    return QRect(left, top, qRound(r.right()) - left, qRound(r.bottom()) - top);
}

qreal ClassicCanvas::scaleOf(const QWidget *child)
{
    const QVariant v = child->property("canvasScale");
    return v.isValid() ? v.toReal() : 1.0;
}

void ClassicCanvas::_apply(const Placement &placement)
{
    QWidget *child = placement.child;
    if (!child)
        return;
    child->setGeometry(toWidget(placement.rect));
    child->setProperty("canvasScale", _scale);
    if (placement.fontSize > 0) {
        QFont font = child->font();
        font.setPixelSize(qMax(1, qRound(placement.fontSize * _scale)));
        child->setFont(font);
    }
    child->update();
}

void ClassicCanvas::_relayout()
{
    const qreal sx = width() / designWidth;
    const qreal sy = height() / designHeight;
    _scale = qMax<qreal>(0.01, qMin(sx, sy));
    _origin = QPointF((width() - designWidth * _scale) / 2, (height() - designHeight * _scale) / 2);
    for (auto it = _placements.begin(); it != _placements.end();) {
        if (!it->child) {
            it = _placements.erase(it);
            continue;
        }
        _apply(*it);
        ++it;
    }
}

void ClassicCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _relayout();
}

void ClassicCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(surroundColor));
    const QRect surface = toWidget(QRectF(0, 0, designWidth, designHeight));
    if (_background.isNull()) {
        painter.fillRect(surface, FrontStyle::of(QStringLiteral("classic")).colour(QStringLiteral("canvas-empty")));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // On a screen that scales its pixels the stretch is left to each paint.
    if (devicePixelRatioF() != 1) {
        painter.drawPixmap(surface, _background);
        return;
    }
    painter.drawPixmap(surface.topLeft(), stretched(_background, surface.size()));
}
