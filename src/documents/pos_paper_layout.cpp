/*
 * Places the paper's blocks below one another in a single column and either measures or draws
 * them. Height, block ends and both `paint` calls go through `_run`, which walks the blocks with a
 * running `y`; a null painter turns the same walk into pure measuring. Style measures are
 * multiplied by `unit` to get device units, and the measuring methods divide by it again. Text is
 * wrapped by TextBox, and QR symbols come from libqrencode and are filled as rectangles.
 */
#include "pos_paper_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <qrencode.h>

#include <algorithm>
#include <memory>

using Block = PosPaperBlock;
using Role = PosPaperRole;

namespace {

// One text laid out in a box of a given width.
class TextBox
{
public:
    TextBox(const QString &text, const PosPaperFont &font, const PosPaperStyle &style, qreal width,
            Qt::Alignment alignment, const QPaintDevice *device)
        : _layout(text, font.font, device)
    {
        const QFontMetricsF metrics(font.font, device);
        const qreal natural = metrics.ascent() + metrics.descent();
        // With a size of 10, a spacing of 1.5 and a unit of 2, each line is 30 device units high;
        // if the glyphs need 24, `lead` moves them down by 3.
        const qreal lineHeight = font.spacing > 0 ? font.size * font.spacing * style.unit : natural;
        // The extra space of a taller line is shared above and below the glyphs.
        const qreal lead = (lineHeight - natural) / 2;

        QTextOption option(alignment | Qt::AlignTop);
        // Breaks between words where possible and inside a word otherwise, so a long code or
        // number without spaces still stays within the width.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        _layout.setTextOption(option);
        // Keeps the shaped text after `endLayout`, so drawing does not have to lay it out again.
        _layout.setCacheEnabled(true);
        _layout.beginLayout();
        int lines = 0;
        for (QTextLine line = _layout.createLine(); line.isValid(); line = _layout.createLine()) {
            // The width must be set before the next line is created, because it decides how much
            // text this line takes and where the next one starts.
            line.setLineWidth(width);
            line.setPosition(QPointF(0, lines * lineHeight + lead));
            ++lines;
        }
        _layout.endLayout();
        // At least one line is counted, so a box never collapses to zero height.
        _height = std::max(lines, 1) * lineHeight;
    }

    qreal height() const { return _height; }
    void draw(QPainter *painter, QPointF at) const
    {
        if (painter)
            _layout.draw(painter, at);
    }

private:
    QTextLayout _layout;
    qreal _height = 0;
};

// The width of the text on one unwrapped line, in the units of the device. Callers add a small
// slack so that rounding does not wrap a text that just fits.
qreal naturalWidth(const QString &text, const QFont &font, const QPaintDevice *device)
{
    return QFontMetricsF(font, device).horizontalAdvance(text);
}

// The symbol is allocated by the C library and must go back through its own free function, not
// `delete`.
struct QrCodeFree
{
    void operator()(QRcode *code) const { QRcode_free(code); }
};
using QrCode = std::unique_ptr<QRcode, QrCodeFree>;

// The fiscal QR code of a text: error correction M, as the tax authority's rules ask, in the smallest version
// that holds it.
QrCode encodeQrCode(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // The result is null when the text cannot be encoded, for instance because it is too long for
    // the largest version; callers test for that.
    return QrCode(QRcode_encodeString8bit(bytes.constData(), /*version: the smallest that fits*/ 0, QR_ECLEVEL_M));
}

void drawQrCode(QPainter &painter, const QRcode &code, const QRectF &square)
{
    // `width` counts modules, and `data` holds one byte per module, row after row. Only the
    // square's width sets the module size, so its height is taken to be equal.
    const int size = code.width;
    const qreal module = square.width() / size;
    // Each run of dark modules in a row is one filled rectangle, so neighbouring squares leave no seam.
    QPainterPath path;
    for (int y = 0; y < size; ++y) {
        const unsigned char *row = code.data + y * size;
        for (int x = 0; x < size;) {
            // The lowest bit tells dark from light; the other bits describe the module's function
            // and are masked out.
            if (!(row[x] & 1)) {
                ++x;
                continue;
            }
            // A row of dark, dark, light, dark gives two rectangles: one at 0, two modules wide,
            // and one at 3, one module wide.
            const int start = x;
            while (x < size && (row[x] & 1))
                ++x;
            path.addRect(QRectF(square.left() + start * module, square.top() + y * module, (x - start) * module,
                                module));
        }
    }
    // Sharp module edges on screen; a PDF keeps them exact either way.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(path, Qt::black);
    painter.restore();
}

} // namespace

bool paintQrCode(QPainter *painter, const QString &text, const QRectF &square)
{
    const QrCode code = encodeQrCode(text);
    // With a null painter nothing is drawn, and the result still tells whether the text can be
    // encoded.
    if (code && painter)
        drawQrCode(*painter, *code, square);
    return bool(code);
}

// Blocks and style are kept as references and the device as a pointer, so all three must outlive
// the layout; passing a temporary would leave it dangling.
PosPaperLayout::PosPaperLayout(const QList<PosPaperBlock> &blocks, const PosPaperStyle &style, qreal width,
                               const QPaintDevice *device)
    : _blocks(blocks), _style(style), _width(width), _device(device)
{
}

qreal PosPaperLayout::height() const
{
    return _run(nullptr, {}, nullptr, 0, _blocks.size()) / _style.unit;
}

void PosPaperLayout::paint(QPainter &painter, QPointF origin) const
{
    _run(&painter, origin, nullptr, 0, _blocks.size());
}

void PosPaperLayout::paint(QPainter &painter, QPointF origin, qsizetype first, qsizetype last) const
{
    // The range is clamped to the list, and an empty or reversed one draws nothing. Together with
    // `blockEnds` this lets a caller split the column between blocks.
    _run(&painter, origin, nullptr, std::max<qsizetype>(first, 0), std::min(last, _blocks.size()));
}

QList<qreal> PosPaperLayout::blockEnds() const
{
    QList<qreal> ends;
    ends.reserve(_blocks.size());
    _run(nullptr, {}, &ends, 0, _blocks.size());
    return ends;
}

// Returns the height used in device units, not in the style's unit. `y` starts at the origin and
// each block adds its own height, whether or not it is drawn, so measuring and painting cannot
// drift apart.
qreal PosPaperLayout::_run(QPainter *painter, QPointF origin, QList<qreal> *ends, qsizetype first,
                           qsizetype last) const
{
    const PosPaperStyle &style = _style;
    const qreal unit = style.unit;
    const qreal width = _width * unit;
    const qreal left = origin.x();
    qreal y = origin.y();

    const auto fill = [painter](const QRectF &box) {
        if (painter)
            painter->fillRect(box, Qt::black);
    };
    const auto amount = [&style](const QString &value, bool money) {
        return money ? value + style.currency : value;
    };
    // A caption in the free width and its value at its own width at the right, centred on each other. When the
    // two do not fit on one line the value keeps at most half of it, so that a long value wraps rather than
    // squeezing its caption into a column of letters.
    const auto pair = [&](const QString &caption, const QString &value, const PosPaperFont &font, bool halves) {
        // With a width of 200, a caption needing 150 and a value needing 80, the value keeps its
        // 80 and the caption wraps in 120. A value needing 120 is cut to 100, half the width, and
        // wraps too; beside a caption of 60 it would keep all 120.
        qreal valueWidth = width / 2;
        if (!halves) {
            const qreal slack = 0.5 * unit;
            const qreal captionWidth = naturalWidth(caption, font.font, _device) + slack;
            valueWidth = std::min(naturalWidth(value, font.font, _device) + slack,
                                  std::max(width - captionWidth, width / 2));
        }
        const TextBox captionBox(caption, font, style, width - valueWidth, Qt::AlignLeft, _device);
        const TextBox valueBox(value, font, style, valueWidth, Qt::AlignRight, _device);
        const qreal height = std::max(captionBox.height(), valueBox.height());
        captionBox.draw(painter, {left, y + (height - captionBox.height()) / 2});
        valueBox.draw(painter, {left + width - valueWidth, y + (height - valueBox.height()) / 2});
        return height;
    };

    for (qsizetype index = first; index < last; ++index) {
        const Block &block = _blocks.at(index);
        switch (block.kind) {
        case Block::Kind::text: {
            const TextBox box(block.text, style[block.role], style, width, block.alignment, _device);
            box.draw(painter, {left, y});
            y += box.height();
            break;
        }
        case Block::Kind::columns: {
            // At least one column is assumed, which avoids dividing by zero when a block has no
            // cells; such a block adds no height.
            const qsizetype count = std::max<qsizetype>(block.cells.size(), 1);
            const qreal cellWidth = width / count;
            qreal height = 0;
            for (qsizetype i = 0; i < block.cells.size(); ++i) {
                const PosPaperCell &cell = block.cells.at(i);
                const TextBox box(amount(cell.text, cell.money), style[cell.role], style, cellWidth, cell.alignment,
                                  _device);
                box.draw(painter, {left + i * cellWidth, y});
                // The tallest cell sets the height of the row, and the cells are aligned at their
                // top.
                height = std::max(height, box.height());
            }
            y += height;
            break;
        }
        case Block::Kind::row:
            y += pair(block.text, amount(block.value, block.money), style[block.role], false);
            break;
        case Block::Kind::paymentRow:
            // Differs from an ordinary row only in that the style may fix the split at half and
            // half, whatever the lengths of the texts.
            y += pair(block.text, amount(block.value, block.money), style[block.role], style.paymentHalves);
            break;
        case Block::Kind::total: {
            const PosPaperFont &font = style[Role::total];
            const QString value = amount(block.value, block.money);
            // The amount is served first and may take the full width; the caption gets what
            // remains.
            const qreal valueWidth = std::min(width, naturalWidth(value, font.font, _device) + 0.5 * unit);
            const TextBox valueBox(value, font, style, valueWidth, Qt::AlignRight, _device);
            if (style.totalCaptionShrinks) {
                // The caption stays on one line and is scaled down when it does not fit beside the amount.
                const qreal free = std::max<qreal>(width - valueWidth - style.totalCaptionGap * unit, 1);
                const qreal captionWidth = naturalWidth(block.text, font.font, _device) + 0.5 * unit;
                // With a width of 200, an amount of 80 and a gap of 10, 110 is left; a caption
                // needing 220 is drawn at half size. The scale never exceeds 1, so a short caption
                // is not enlarged, and the floor of 1 on `free` keeps it above zero.
                const qreal scale = std::min<qreal>(1, free / captionWidth);
                const TextBox captionBox(block.text, font, style, captionWidth, Qt::AlignLeft, _device);
                const qreal captionHeight = captionBox.height() * scale;
                const qreal height = std::max(captionHeight, valueBox.height());
                if (painter) {
                    painter->save();
                    // The origin is moved before scaling, so the offset itself is not shrunk; save
                    // and restore keep both from affecting the blocks that follow.
                    painter->translate(left, y + (height - captionHeight) / 2);
                    painter->scale(scale, scale);
                    captionBox.draw(painter, {0, 0});
                    painter->restore();
                }
                valueBox.draw(painter, {left + width - valueWidth, y + (height - valueBox.height()) / 2});
                y += height;
            } else {
                // The caption takes the free width; the amount sits on its last line.
                const TextBox captionBox(block.text, font, style, width - valueWidth, Qt::AlignLeft, _device);
                const qreal height = std::max(captionBox.height(), valueBox.height());
                captionBox.draw(painter, {left, y + height - captionBox.height()});
                valueBox.draw(painter, {left + width - valueWidth, y + height - valueBox.height()});
                y += height;
            }
            break;
        }
        case Block::Kind::rule:
            switch (block.rule) {
            case Block::Rule::line:
                fill(QRectF(left, y, width, style.line * unit));
                y += style.line * unit;
                break;
            case Block::Rule::thin:
                // The space is added on both sides: a rule of 0.7 with a space of 2 takes 4.7 in
                // all.
                y += style.thinLineSpace * unit;
                fill(QRectF(left, y, width, style.thinLine * unit));
                y += (style.thinLine + style.thinLineSpace) * unit;
                break;
            case Block::Rule::totalRule: {
                const qreal thickness = style.line * unit;
                const qreal last = style.totalRuleLastSegment * unit;
                const qreal blank = style.totalRuleBlank * unit;
                // With a width of 300, a last segment of 60 and a blank of 10, the rule runs from
                // 0 to 230 and from 240 to 300. If no first segment would remain, it is drawn
                // unbroken.
                if (blank > 0 && width > last + blank) {
                    fill(QRectF(left, y, width - last - blank, thickness));
                    fill(QRectF(left + width - last, y, last, thickness));
                } else {
                    fill(QRectF(left, y, width, thickness));
                }
                y += thickness;
                break;
            }
            }
            break;
        case Block::Kind::gap:
            // A gap carries separate measures for screen and PDF, so the same blocks serve both
            // media.
            y += (style.medium == PosPaperStyle::Medium::screen ? block.paperGap : block.pdfGap) * unit;
            break;
        case Block::Kind::qrCode: {
            // The symbol at its side, or wider where that would be narrower than the smallest the rules allow,
            // with its quiet zone above, below and beside it, all within the width.
            const QrCode code = encodeQrCode(block.text);
            // Leaves only the switch: the block takes no height, but its end is still recorded
            // below.
            if (!code)
                break;
            const qreal modules = code->width;
            const qreal quiet = EscPosQrCode::quietZoneModules;
            const qreal wanted = std::max(style.qrSide, style.qrMinimumSide) * unit;
            // The cap reserves the quiet zone on both sides. For 25 modules, a quiet zone of 4 and
            // a width of 330, the side is at most 250 and the margin 40, which fills the 330
            // exactly. The cap wins even over the minimum side.
            const qreal side = std::min(wanted, width * modules / (modules + 2 * quiet));
            const qreal margin = side * quiet / modules;
            if (painter)
                drawQrCode(*painter, *code, QRectF(left + (width - side) / 2, y + margin, side, side));
            y += side + 2 * margin;
            break;
        }
        }
        // One entry is added per block, including those without height, so an index into `ends`
        // matches the index of the block.
        if (ends)
            ends->append((y - origin.y()) / unit);
    }
    return y - origin.y();
}
