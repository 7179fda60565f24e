/*
 * Paints small line icons from fixed coordinates on a square grid that is scaled to the widget, so
 * one drawing serves all sizes. The constructor fixes the size and colour, setKind() swaps the
 * picture and asks for a repaint, and the paint handler draws the current kind with one shared
 * pen.
 */
#include "login_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

LoginIcon::LoginIcon(Kind kind, QColor colour, int side, QWidget *parent)
    : QWidget(parent), _kind(kind), _colour(colour), _side(side)
{
    // Clicks go through to the widget underneath, so an icon laid over a button or field does not
    // block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(side, side);
}

void LoginIcon::setKind(Kind kind)
{
    if (_kind == kind)
        return;
    _kind = kind;
    // Only schedules the repaint; several changes in a row can end in one painting.
    update();
}

void LoginIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 24 × 24 grid, centred in the widget.
    const double side = std::min(width(), height());
    // Moved before scaling, so the offset is in widget pixels. At a side of 48 the scale is 2 and
    // the grid's centre (12, 12) lands on (24, 24).
    painter.translate((width() - side) / 2.0, (height() - side) / 2.0);
    painter.scale(side / 24.0, side / 24.0);
    // The width is in grid units and scales with the icon: 2 units are 4 pixels at a side of 48.
    QPen pen(_colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    switch (_kind) {
    case Kind::book: {
        // An open book: two pages meeting at the spine.
        QPainterPath left;
        left.moveTo(12, 7);
        left.cubicTo(10, 5.5, 6.5, 5, 3, 5.5);
        left.lineTo(3, 18.5);
        left.cubicTo(6.5, 18, 10, 18.5, 12, 20);
        QPainterPath right;
        // The left page mirrored about x = 12, so x = 3 becomes 21; a change to one page needs its
        // mirror in the other.
        right.moveTo(12, 7);
        right.cubicTo(14, 5.5, 17.5, 5, 21, 5.5);
        right.lineTo(21, 18.5);
        right.cubicTo(17.5, 18, 14, 18.5, 12, 20);
        painter.drawPath(left);
        painter.drawPath(right);
        painter.drawLine(QPointF(12, 7), QPointF(12, 20));
        break;
    }
    case Kind::touch: {
        // A hand with its index finger raised.
        QPainterPath hand;
        hand.moveTo(9, 13);
        hand.lineTo(9, 4.5);
        // Starts at the left middle of the rectangle, (9, 4.5), where the line above ended. The
        // negative sweep runs clockwise over the top to (12, 4.5), forming the fingertip.
        hand.arcTo(QRectF(9, 3, 3, 3), 180, -180);
        hand.lineTo(12, 11);
        hand.lineTo(17.5, 12);
        hand.cubicTo(19, 12.3, 19.8, 13.5, 19.5, 15);
        hand.lineTo(18.5, 19);
        hand.cubicTo(18, 20.5, 17, 21, 15.5, 21);
        hand.lineTo(11.5, 21);
        hand.cubicTo(10.5, 21, 9.8, 20.6, 9.2, 19.8);
        hand.lineTo(5.5, 14.5);
        hand.cubicTo(5, 13.6, 5.4, 12.6, 6.3, 12.4);
        hand.cubicTo(7.2, 12.2, 8.2, 12.6, 9, 13.5);
        painter.drawPath(hand);
        break;
    }
    case Kind::eye:
    case Kind::crossedEye: {
        // Both kinds share this outline and pupil and differ only in the slash, so switching
        // between them does not shift the eye.
        QPainterPath outline;
        outline.moveTo(2, 12);
        outline.cubicTo(5, 6.5, 9, 5, 12, 5);
        outline.cubicTo(15, 5, 19, 6.5, 22, 12);
        outline.cubicTo(19, 17.5, 15, 19, 12, 19);
        outline.cubicTo(9, 19, 5, 17.5, 2, 12);
        painter.drawPath(outline);
        painter.drawEllipse(QPointF(12, 12), 3, 3);
        if (_kind == Kind::crossedEye)
            painter.drawLine(QPointF(4, 20), QPointF(20, 4));
        break;
    }
    case Kind::signIn: {
        // An arrow going into an open door.
        QPainterPath door;
        // Left open on the side of x = 14, where the arrow enters.
        door.moveTo(14, 4);
        door.lineTo(19, 4);
        door.cubicTo(20, 4, 20.5, 4.5, 20.5, 5.5);
        door.lineTo(20.5, 18.5);
        door.cubicTo(20.5, 19.5, 20, 20, 19, 20);
        door.lineTo(14, 20);
        painter.drawPath(door);
        painter.drawLine(QPointF(3.5, 12), QPointF(15, 12));
        // The tip repeats the shaft's end point (15, 12), so the two must be moved together.
        painter.drawPolyline(QPolygonF{QPointF(11, 8), QPointF(15, 12), QPointF(11, 16)});
        break;
    }
    case Kind::settings: {
        // A cog: eight teeth around a ring, a hole in the middle.
        constexpr int teeth = 8;
        for (int i = 0; i < teeth; ++i) {
            // The teeth are 45 degrees apart. For i = 1 the tooth runs from about (16.6, 16.6) to
            // (18.7, 18.7); y grows downwards, so the angles turn clockwise on screen.
            const double angle = 2 * std::numbers::pi * i / teeth;
            painter.drawLine(QPointF(12 + 6.5 * std::cos(angle), 12 + 6.5 * std::sin(angle)),
                             QPointF(12 + 9.5 * std::cos(angle), 12 + 9.5 * std::sin(angle)));
        }
        // The same radius as the teeth's inner ends, so they stand on the ring without a gap.
        painter.drawEllipse(QPointF(12, 12), 6.5, 6.5);
        painter.drawEllipse(QPointF(12, 12), 2.5, 2.5);
        break;
    }
    case Kind::person: {
        // A head over shoulders.
        painter.drawEllipse(QPointF(12, 8), 4, 4);
        QPainterPath shoulders;
        // An open curve, symmetric about x = 12, with its top at y = 14, just below the head that
        // ends at y = 12.
        shoulders.moveTo(4, 21);
        shoulders.cubicTo(4, 16.5, 7.5, 14, 12, 14);
        shoulders.cubicTo(16.5, 14, 20, 16.5, 20, 21);
        painter.drawPath(shoulders);
        break;
    }
    case Kind::lock: {
        // A padlock: the shackle over a rounded body with a keyhole.
        QPainterPath shackle;
        shackle.moveTo(8, 11);
        shackle.lineTo(8, 7.5);
        // A half circle from (8, 7.5) over the top to (16, 7.5). Both legs end at y = 11, the
        // upper edge of the body.
        shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
        shackle.lineTo(16, 11);
        painter.drawPath(shackle);
        painter.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
        painter.drawLine(QPointF(12, 15), QPointF(12, 17));
        break;
    }
    }
}
