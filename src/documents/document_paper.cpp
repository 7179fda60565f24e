#include "document_paper.h"

#include "front_style.h"
#include "pos_paper_layout.h"

#include <QAccessibleWidget>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPaintEvent>
#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

using Role = PosPaperRole;

namespace {

constexpr int defaultWidth = 338;
constexpr qreal compactSideMargin = 26;
constexpr qreal wideSideMargin = 30;
constexpr qreal topMargin = 24;
constexpr qreal bottomMargin = 26;
// How far the ink of a line may reach beyond its line's box.
constexpr qreal inkOverflow = 8;
// Added after every amount on the sheet.
const QString screenCurrency = QStringLiteral(" €");
// The wide form sets every type a little larger.
constexpr qreal wideScale = 1.03;

// Type sizes in logical pixels before scaling.
constexpr qreal baseSize = 10.5;
constexpr qreal smallSize = 8.8;
constexpr qreal tinySize = 7.2;
constexpr qreal headerSize = 13.5;
constexpr qreal titleSize = 18;
constexpr qreal totalSize = 15.5;
constexpr qreal lineSpacing = 1.15;

PosPaperStyle screenStyle(bool compact, const QPaintDevice *device)
{
    const qreal scale = compact ? 1 : wideScale;
    const qreal pointsPerPixel = 72.0 / device->logicalDpiY();
    PosPaperStyle style;
    style.medium = PosPaperStyle::Medium::screen;
    style.unit = 1;
    const auto set = [&](Role role, qreal size, int weight, qreal spacing, bool italic = false) {
        QFont font(QStringLiteral("Roboto"));
        font.setPointSizeF(size * scale * pointsPerPixel);
        font.setWeight(static_cast<QFont::Weight>(weight));
        font.setItalic(italic);
        style[role] = {font, size * scale, spacing};
    };
    set(Role::firstHeader, headerSize, 800, lineSpacing);
    set(Role::small, smallSize, 400, lineSpacing);
    set(Role::smallStrong, smallSize, 800, lineSpacing);
    set(Role::smallBold, smallSize, 800, lineSpacing);
    set(Role::smallItalic, smallSize, 400, lineSpacing, /*italic*/ true);
    set(Role::secondTitle, smallSize, 700, lineSpacing);
    set(Role::body, baseSize, 400, lineSpacing);
    set(Role::bold, baseSize, 800, lineSpacing);
    set(Role::title, titleSize, 900, 1.1);
    set(Role::total, totalSize, 900, 0);
    set(Role::tiny, tinySize, 400, 1.08);
    style.line = 1;
    style.thinLine = 0.7;
    style.thinLineSpace = 2;
    style.qrSide = compact ? 150 : 170;
    // The sheet stands for the paper's width: 30 mm of 58 or 80.
    style.qrMinimumSide = qreal(EscPosQrCode::minimumMillimetres) * defaultWidth / (compact ? 58.0 : 80.0);
    style.currency = screenCurrency;
    style.paymentHalves = true;
    style.totalRuleBlank = compact ? 16 : 22;
    style.totalRuleLastSegment = 70;
    style.totalCaptionShrinks = false;
    return style;
}

qreal sideMargin(bool compact)
{
    return compact ? compactSideMargin : wideSideMargin;
}

constexpr QPointF shadowOffset(0, 8);
constexpr qreal shadowBlur = 16;

// The sheet's drop shadow, stretched from that of a small sheet around the widget, so that a paint of a part of a
// long sheet costs that part alone: a drop-shadow effect draws the whole widget into an image on every paint.
class PaperShadow final : public QGraphicsEffect
{
public:
    PaperShadow(const QColor &colour, QObject *parent) : QGraphicsEffect(parent)
    {
        // A white square of Qt's own drop shadow, drawn once, whose border of `_reach` on each side holds every
        // row and column that changes: its middle is the same along the whole edge of a sheet of any size.
        QGraphicsDropShadowEffect shadow;
        shadow.setColor(colour);
        shadow.setOffset(shadowOffset);
        shadow.setBlurRadius(shadowBlur);
        const QRectF square(0, 0, 2 * _reach + 1, 2 * _reach + 1);
        const QRect whole = shadow.boundingRectFor(square).toAlignedRect();
        _margins = QMargins(-whole.left(), -whole.top(), whole.right() - int(square.width()) + 1,
                            whole.bottom() - int(square.height()) + 1);
        QGraphicsScene scene;
        auto *sheet = scene.addRect(square, Qt::NoPen, Qt::white);
        auto *effect = new QGraphicsDropShadowEffect;
        effect->setColor(colour);
        effect->setOffset(shadowOffset);
        effect->setBlurRadius(shadowBlur);
        sheet->setGraphicsEffect(effect);
        QImage image(whole.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        scene.render(&painter, QRectF(QPointF(0, 0), whole.size()), whole);
        painter.end();
        _tile = QPixmap::fromImage(image);
    }

    QRectF boundingRectFor(const QRectF &rect) const override { return rect.marginsAdded(_margins); }

protected:
    void draw(QPainter *painter) override
    {
        const QRect sheet = sourceBoundingRect(Qt::LogicalCoordinates).toAlignedRect();
        const QMargins border = _margins + QMargins(_reach, _reach, _reach, _reach);
        if (sheet.width() > 2 * _reach && sheet.height() > 2 * _reach)
            qDrawBorderPixmap(painter, sheet.marginsAdded(_margins), border, _tile, _tile.rect(), border,
                              QTileRules(), QDrawBorderPixmap::OpaqueCenter);
        drawSource(painter);
    }

private:
    // How far into the sheet its shadow's edge reaches.
    static constexpr int _reach = int(shadowBlur) * 2;
    QMargins _margins; // of the shadow beyond the sheet
    QPixmap _tile;
};

// The sheet for a screen reader: one read-only document with its text, read from the start, without a caret or a
// selection; where its characters are on screen is not told.
class PaperAccessible final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit PaperAccessible(_DocumentPaper *paper) : QAccessibleWidget(paper, QAccessible::Document) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this)
                                                  : QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        return state;
    }

    QString text(int startOffset, int endOffset) const override
    {
        const QString &all = _text();
        const int start = std::clamp(startOffset, 0, int(all.size()));
        const int end = endOffset < 0 ? int(all.size()) : std::clamp(endOffset, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(_text().size()); }
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    // Made at the first question: the document does not change while the sheet shows it.
    const QString &_text() const
    {
        if (!_made) {
            _all = static_cast<const _DocumentPaper *>(widget())->readText();
            _made = true;
        }
        return _all;
    }
    mutable QString _all;
    mutable bool _made = false;
};

QAccessibleInterface *paperAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(_DocumentPaper::staticMetaObject.className()))
        if (auto *paper = qobject_cast<_DocumentPaper *>(object))
            return new PaperAccessible(paper);
    return nullptr;
}

} // namespace

QString _DocumentPaper::readText() const
{
    const auto amount = [](const QString &value, bool money) { return money ? value + screenCurrency : value; };
    QStringList lines;
    for (const PosPaperBlock &block : _blocks) {
        switch (block.kind) {
        case PosPaperBlock::Kind::text:
            lines.append(block.text);
            break;
        case PosPaperBlock::Kind::columns: {
            QStringList cells;
            for (const PosPaperCell &cell : block.cells)
                cells.append(amount(cell.text, cell.money));
            lines.append(cells.join(u' '));
            break;
        }
        case PosPaperBlock::Kind::row:
        case PosPaperBlock::Kind::paymentRow:
        case PosPaperBlock::Kind::total:
            lines.append(block.text + u' ' + amount(block.value, block.money));
            break;
        case PosPaperBlock::Kind::rule:
        case PosPaperBlock::Kind::gap:
        case PosPaperBlock::Kind::qrCode:
            break;
        }
    }
    return lines.join(u'\n');
}

_DocumentPaper::_DocumentPaper(PosInvoice invoice, bool compact, PosDocumentLanguage language, QWidget *parent)
    : QWidget(parent), _invoice(std::move(invoice)), _compact(compact), _language(language),
      _blocks(PosInvoicePaper::blocks(_invoice, _language))
{
    static const bool readable = (QAccessible::installFactory(paperAccessible), true);
    Q_UNUSED(readable);
    setObjectName(QStringLiteral("documentPaper"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    setGraphicsEffect(
        new PaperShadow(FrontStyle::of(QStringLiteral("documents")).colour(QStringLiteral("paper-shadow")), this));
}

int _DocumentPaper::heightForWidth(int width) const
{
    if (width != _measuredWidth) {
        const PosPaperStyle style = screenStyle(_compact, this);
        const PosPaperLayout layout(_blocks, style, width - 2 * sideMargin(_compact), this);
        _blockEnds = layout.blockEnds();
        const qreal content = _blockEnds.isEmpty() ? 0 : _blockEnds.last();
        _measuredHeight = static_cast<int>(std::ceil(topMargin + content + bottomMargin));
        _measuredWidth = width;
    }
    return _measuredHeight;
}

QSize _DocumentPaper::sizeHint() const
{
    return {defaultWidth, heightForWidth(defaultWidth)};
}

void _DocumentPaper::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(event->rect(), Qt::white);
    heightForWidth(width());
    const QList<qreal> &ends = _blockEnds;
    // Block i runs from the end of block i - 1 to its own end. Those that come within a few pixels of the exposed
    // rows are drawn, for glyphs that reach a little beyond their line.
    const qreal top = event->rect().top() - topMargin - inkOverflow;
    const qreal bottom = event->rect().bottom() + 1 - topMargin + inkOverflow;
    const qsizetype first = std::upper_bound(ends.begin(), ends.end(), top) - ends.begin();
    const qsizetype last =
        std::min<qsizetype>(std::lower_bound(ends.begin(), ends.end(), bottom) - ends.begin() + 1, ends.size());
    if (first >= last)
        return;
    const qreal side = sideMargin(_compact);
    const PosPaperStyle style = screenStyle(_compact, this);
    const PosPaperLayout layout(_blocks, style, width() - 2 * side, this);
    painter.setPen(Qt::black);
    layout.paint(painter, QPointF(side, topMargin + (first > 0 ? ends.at(first - 1) : 0)), first, last);
}
