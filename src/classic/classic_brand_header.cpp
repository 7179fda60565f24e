/*
 * Paints the brand corner of the classic screens in sizes that follow the canvas scale. The header
 * draws its own background and, for corvadine, a disc with an initial and the brand word. For the
 * other brands its constructor adds a child mark instead, which paints the logo over the header
 * and is placed by the header's resizeEvent. Images come from the resources through QPixmapCache,
 * and one that fails to load is left undrawn.
 */
#include "classic_brand_header.h"

#include "classic_canvas.h"

#include <QPainter>
#include <QPixmapCache>

namespace {
QPixmap themeImage(const QString &name)
{
    const QString path = QStringLiteral(":/assets/classic/") + name;
    QPixmap pixmap;
    if (!QPixmapCache::find(path, &pixmap)) {
        pixmap.load(path);
        QPixmapCache::insert(path, pixmap);
    }
    return pixmap;
}

// The logo's shape filled with one colour.
QImage tinted(const QPixmap &logo, const QSize &size, const QColor &color)
{
    // A new QImage holds undefined pixels, so it is cleared first; the tint below depends on the
    // alpha left here.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fitted = logo.size().scaled(size, Qt::KeepAspectRatio);
    p.drawPixmap(QRect(QPoint((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2), fitted),
                 logo);
    // SourceIn keeps the fill colour in proportion to the alpha already drawn, so the logo's soft
    // edges survive and the margins stay transparent.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    return image;
}
} // namespace

ClassicKestrixMark::ClassicKestrixMark(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ClassicKestrixMark::paintEvent(QPaintEvent *)
{
    const QPixmap logo = themeImage(QStringLiteral("kestrix-logo.png"));
    if (logo.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The whole logo goes down in white first, then the grey copy covers it inside the clip; the
    // other order would hide the grey.
    painter.drawImage(0, 0, tinted(logo, size(), Qt::white));
    painter.setClipPath(kestrixDetailsClip(QSizeF(size())));
    painter.drawImage(0, 0, tinted(logo, size(), QColor::fromRgba(detailColor)));
}

ClassicBrandHeader::ClassicBrandHeader(ClassicBrand brand, std::optional<QColor> background, QWidget *parent)
    : QWidget(parent), _brand(brand), _background(background)
{
    setObjectName(QStringLiteral("classic-brand-header"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (_brand != ClassicBrand::corvadine)
        new ClassicKestrixMark(this);
}

void ClassicBrandHeader::paintEvent(QPaintEvent *)
{
    const qreal s = ClassicCanvas::scaleOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    if (_background) {
        painter.fillRect(rect(), *_background);
    } else {
        // The part of the canvas image from 600 to 855 across and 5 to 74 down, stretched over the header,
        // one unit below its top.
        const QPixmap base = themeImage(QStringLiteral("pos_base.png"));
        if (!base.isNull()) {
            // The cut is in canvas units and must become image pixels: a 1940 x 1200 image gives
            // kx = ky = 2, so the source starts at 1200, 10 and measures 510 x 138.
            const qreal kx = base.width() / ClassicCanvas::designWidth;
            const qreal ky = base.height() / ClassicCanvas::designHeight;
            painter.drawPixmap(QRectF(0, s, width(), height() - s), base, QRectF(600 * kx, 5 * ky, 255 * kx, 69 * ky));
        }
    }

    const qreal x = 14 * s;
    if (_brand == ClassicBrand::corvadine) {
        const qreal d = 42 * s;
        const QRectF circle(x, (height() - d) / 2, d, d);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(corvadineColor));
        painter.drawEllipse(circle);
        QFont initial(QStringLiteral("Arial"));
        // QFont rejects a pixel size of zero or less, hence the floor of 1 at very small scales.
        initial.setPixelSize(qMax(1, qRound(31 * s)));
        initial.setWeight(QFont::Bold);
        painter.setFont(initial);
        painter.setPen(Qt::white);
        painter.drawText(circle, Qt::AlignCenter, QStringLiteral("C"));
        QFont word(QStringLiteral("Arial"));
        word.setPixelSize(qMax(1, qRound(27 * s)));
        word.setWeight(QFont::Bold);
        word.setLetterSpacing(QFont::AbsoluteSpacing, -0.8 * s);
        painter.setFont(word);
        painter.setPen(QColor::fromRgba(corvadineColor));
        // The word starts at 14 + 42 + 9 = 65 units. The rectangle runs past the right edge, which
        // does no harm with left alignment, and its full height centres the word on the disc.
        painter.drawText(QRectF(circle.right() + 9 * s, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QStringLiteral("Corvadine"));
    }
}

void ClassicBrandHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A corvadine header has no mark, so nothing is found and nothing is placed.
    if (auto *mark = findChild<ClassicKestrixMark *>()) {
        const qreal s = ClassicCanvas::scaleOf(this);
        const int side = qRound(ClassicKestrixMark::side * s);
        mark->setGeometry(qRound(14 * s), (height() - side) / 2, side, side);
    }
}
