#pragma once

#include "escpos/esc_pos_qr_code.h"
#include "pos_invoice_paper.h"

#include <QFont>
#include <QList>
#include <QPointF>

#include <array>

class QPaintDevice;
class QPainter;

// A font of one role and its line height.
struct PosPaperFont
{
    QFont font;        // made for the device the layout measures on
    qreal size = 0;    // in the style's unit
    qreal spacing = 0; // line height as a multiple of the size; 0 keeps the font's own line height
};

// How one painter draws the paper: the measures of the screen (logical pixels) or of the PDF (points).
struct PosPaperStyle
{
    enum class Medium { screen, pdf };

    Medium medium = Medium::screen;
    qreal unit = 1; // device units per logical pixel or point
    std::array<PosPaperFont, static_cast<size_t>(PosPaperRole::tiny) + 1> fonts;
    qreal line = 1;
    qreal thinLine = 0.7;
    qreal thinLineSpace = 0; // above and below the thin rule
    qreal qrSide = 150;
    // The narrowest the QR symbol may be: 30 mm of the paper, in the style's unit.
    qreal qrMinimumSide = 0;
    QString currency; // added after every amount
    bool paymentHalves = false;
    // The rule above the total may be broken near its right end: a blank before a last segment.
    qreal totalRuleBlank = 0;
    qreal totalRuleLastSegment = 0;
    // The total caption: wrapped in the free width, or kept on one line and shrunk to fit before a gap.
    bool totalCaptionShrinks = false;
    qreal totalCaptionGap = 0;

    PosPaperFont &operator[](PosPaperRole role) { return fonts[static_cast<size_t>(role)]; }
    const PosPaperFont &operator[](PosPaperRole role) const { return fonts[static_cast<size_t>(role)]; }
};

// The blocks of the paper placed in one column of a given width; measures and paints in the same pass so the
// height always matches what is drawn.
class PosPaperLayout
{
public:
    // `width` in the style's unit; `device` gives the font metrics.
    PosPaperLayout(const QList<PosPaperBlock> &blocks, const PosPaperStyle &style, qreal width,
                   const QPaintDevice *device);

    // The height of the content, in the style's unit.
    qreal height() const;
    // Draws the content with its top left corner at `origin` (device units).
    void paint(QPainter &painter, QPointF origin) const;
    // Draws blocks `first` to `last` (excluded) alone, the top left corner of block `first` at `origin`; the
    // others are neither laid out nor drawn.
    void paint(QPainter &painter, QPointF origin, qsizetype first, qsizetype last) const;
    // Where each block ends, from the top of the content, in the style's unit.
    QList<qreal> blockEnds() const;

private:
    qreal _run(QPainter *painter, QPointF origin, QList<qreal> *ends, qsizetype first, qsizetype last) const;

    const QList<PosPaperBlock> &_blocks;
    const PosPaperStyle &_style;
    qreal _width;
    const QPaintDevice *_device;
};

// Paints the QR code of the text into a square: black modules on a clear background, error correction M, the
// smallest version that holds the text; the square holds the symbol alone. False when the text cannot be encoded.
bool paintQrCode(QPainter *painter, const QString &text, const QRectF &square);
