#pragma once

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

// The fixed 970 x 600 design surface of the classic screens. It is scaled uniformly to fit the widget and
// centred; the rest is drawn in the surround colour. Every child is placed at scale x its rectangle in canvas
// units, and its font is sized in canvas units too, so the whole screen scales as one picture whatever the
// system's text scaling says.
class ClassicCanvas : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal designWidth = 970;
    static constexpr qreal designHeight = 600;
    static constexpr QRgb surroundColor = 0xFF303030;
    // The least height of a key of the design: 35 units are 46 px at 1280 x 800, enough for a finger.
    static constexpr qreal keyHeight = 35;
    // The two rows of keys in the band at the top of the design (the sale's fields and commands, the payment's
    // document and tender keys), 6 units apart inside the band of the base image.
    static constexpr qreal bandTopRow = 4;
    static constexpr qreal bandBottomRow = 45;

    explicit ClassicCanvas(QWidget *parent = nullptr);

    // The image stretched over the whole canvas (none: a plain surface).
    void setBackground(const QPixmap &image);

    // Places `child` (made a child of the canvas) at `rect`; `fontSize` in canvas units, 0 to leave the font alone.
    void place(QWidget *child, const QRectF &rect, qreal fontSize = 0);
    void setRect(QWidget *child, const QRectF &rect);
    QRectF rectOf(QWidget *child) const;

    qreal scale() const { return _scale; }
    QPointF origin() const { return _origin; }
    QRect toWidget(const QRectF &canvasRect) const;

    // The scale a placed child is drawn at, for children that paint themselves (1 when not on a canvas).
    static qreal scaleOf(const QWidget *child);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Placement
    {
        QPointer<QWidget> child;
        QRectF rect;
        qreal fontSize = 0;
    };
    void _relayout();
    void _apply(const Placement &placement);

    QPixmap _background;
    QHash<const QWidget *, Placement> _placements; // entries of deleted children are skipped and pruned
    qreal _scale = 1;
    QPointF _origin;
};
