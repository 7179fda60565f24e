/*
 * Paints one styled text, on an optional box, and reports taps on it. Setters repaint only when
 * the value differs, and painting multiplies the canvas units of the style by the scale of the
 * moment, so a resize needs no new style. The widget lets mouse events through until setTap()
 * gives it a callback; from then on a press and a release together make a tap.
 */
#include "classic_text_box.h"

#include "classic_canvas.h"

#include <QMouseEvent>
#include <QPainter>

ClassicTextBox::ClassicTextBox(Style style, QWidget *parent) : QWidget(parent), _style(std::move(style))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ClassicTextBox::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(text);
    update();
}

void ClassicTextBox::setStyle(const Style &style)
{
    if (style == _style)
        return;
    _style = style;
    update();
}

void ClassicTextBox::setTap(std::function<void()> onTap)
{
    _onTap = std::move(onTap);
    // Clearing the callback makes the box transparent to the mouse again, so the widget below gets
    // the taps.
    setAttribute(Qt::WA_TransparentForMouseEvents, !_onTap);
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ClassicTextBox::mousePressEvent(QMouseEvent *event)
{
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ClassicTextBox::mouseReleaseEvent(QMouseEvent *event)
{
    const bool inside = rect().contains(event->position().toPoint());
    // A tap needs the left button pressed on this box and released inside it; sliding off before
    // the release cancels it.
    const bool tap = _pressed && inside && event->button() == Qt::LeftButton;
    _pressed = false;
    event->accept();
    if (tap && _onTap) {
        const auto onTap = _onTap; // the callback may change or delete this box
        onTap();
    }
}

void ClassicTextBox::paintEvent(QPaintEvent *)
{
    const qreal s = ClassicCanvas::scaleOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (_style.background || _style.border) {
        // A border is stroked half a pixel inside the edge; a bare background covers the whole box, so that a
        // box one unit high (a rule) is drawn too.
        const QRectF box = _style.border ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
        // The corner radius is two canvas units, but at most half the shorter side. A rule one
        // pixel high gets 0.5, which is below 1, and is filled as a plain rectangle instead.
        const qreal radius = qMin(2 * s, qMin(box.width(), box.height()) / 2);
        painter.setPen(_style.border ? QPen(*_style.border, qMax<qreal>(1, s)) : QPen(Qt::NoPen));
        painter.setBrush(_style.background ? QBrush(*_style.background) : QBrush(Qt::NoBrush));
        if (radius < 1)
            painter.fillRect(box, painter.brush());
        else
            painter.drawRoundedRect(box, radius, radius);
    }
    if (_text.isEmpty())
        return;
    QFont font(_style.family);
    font.setStyleHint(_style.family == u"monospace" ? QFont::Monospace : QFont::SansSerif);
    font.setWeight(_style.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(_style.italic);
    qreal pixels = _style.size * s;
    const QRectF area = QRectF(rect()).adjusted(_style.padding * s, 0, -_style.padding * s, 0);
    const QStringList lines = _text.split(u'\n');
    // Each round takes 6 % off, so 13 becomes 12.22 and then 11.49, until both the widest line and
    // the height of all lines fit. One pixel of excess height is tolerated, to absorb rounding.
    if (_style.shrinkToFit) {
        // Shrink until the widest line fits, never below a third of the size.
        for (; pixels > _style.size * s / 3; pixels *= 0.94) {
            font.setPixelSize(qMax(1, qRound(pixels)));
            const QFontMetricsF metrics(font);
            qreal widest = 0;
            for (const QString &line : lines)
                widest = qMax(widest, metrics.horizontalAdvance(line));
            if (widest <= area.width() && metrics.height() * lines.size() <= area.height() + 1)
                break;
        }
    }
    // Set again because the loop may not have run, or may have ended without a fit. QFont accepts
    // only pixel sizes above zero, hence the floor of 1.
    font.setPixelSize(qMax(1, qRound(pixels)));
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(_style.color));
    const QFontMetricsF metrics(font);
    const qreal step = qMax(metrics.height(), pixels * lineHeight);
    // A single line that is still too wide ends in an ellipsis; with another maxLines it wraps
    // instead.
    if (lines.size() == 1 && _style.maxLines == 1) {
        painter.drawText(area, int(_style.align) | Qt::TextSingleLine,
                         metrics.elidedText(_text, Qt::ElideRight, area.width()));
        return;
    }
    if (lines.size() == 1) {
        painter.drawText(area, int(_style.align) | Qt::TextWordWrap, _text);
        return;
    }
    const qreal block = step * lines.size();
    qreal top = area.top() + (area.height() - block) / 2;
    if (_style.align & Qt::AlignTop)
        top = area.top();
    for (const QString &line : lines) {
        painter.drawText(QRectF(area.left(), top, area.width(), step),
                         int(_style.align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine, line);
        top += step;
    }
}
