#include "document_paper.h"

#include "front_style.h"
#include "pos_paper_layout.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

#include <cmath>

using Role = PosPaperRole;

namespace {

constexpr int defaultWidth = 338;
constexpr qreal compactSideMargin = 26;
constexpr qreal wideSideMargin = 30;
constexpr qreal topMargin = 24;
constexpr qreal bottomMargin = 26;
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
    style.qrMinimumSide = qrMinimumMillimetres * defaultWidth / (compact ? 58.0 : 80.0);
    style.currency = QStringLiteral(" €");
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

} // namespace

_DocumentPaper::_DocumentPaper(PosInvoice invoice, bool compact, PosDocumentLanguage language, QWidget *parent)
    : QWidget(parent), _invoice(std::move(invoice)), _compact(compact), _language(language),
      _blocks(PosInvoicePaper::blocks(_invoice, _language))
{
    setObjectName(QStringLiteral("documentPaper"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(FrontStyle::of(QStringLiteral("documents")).colour(QStringLiteral("paper-shadow")));
    shadow->setOffset(0, 8);
    shadow->setBlurRadius(16);
    setGraphicsEffect(shadow);
}

int _DocumentPaper::heightForWidth(int width) const
{
    if (width != _measuredWidth) {
        const PosPaperStyle style = screenStyle(_compact, this);
        const PosPaperLayout layout(_blocks, style, width - 2 * sideMargin(_compact), this);
        _measuredHeight = static_cast<int>(std::ceil(topMargin + layout.height() + bottomMargin));
        _measuredWidth = width;
    }
    return _measuredHeight;
}

QSize _DocumentPaper::sizeHint() const
{
    return {defaultWidth, heightForWidth(defaultWidth)};
}

void _DocumentPaper::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), Qt::white);
    const qreal side = sideMargin(_compact);
    const PosPaperStyle style = screenStyle(_compact, this);
    const PosPaperLayout layout(_blocks, style, width() - 2 * side, this);
    painter.setPen(Qt::black);
    layout.paint(painter, QPointF(side, topMargin));
}
