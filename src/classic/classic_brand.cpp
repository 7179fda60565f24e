/*
 * Maps server text to a brand and builds the clip that limits the grey of the logo to its details.
 */
#include "classic_brand.h"

#include <QPolygonF>
#include <QTransform>

QString toString(ClassicBrand brand)
{
    switch (brand) {
    case ClassicBrand::kestrix:
        return QStringLiteral("ClassicBrand.kestrix");
    case ClassicBrand::talvo:
        return QStringLiteral("ClassicBrand.talvo");
    case ClassicBrand::corvadine:
        return QStringLiteral("ClassicBrand.corvadine");
    }
    return {};
}

ClassicBrand classicBrandForServer(const QString &server)
{
    const QString text = server.trimmed().toLower();
    // Matching is by substring in lower case, so the order decides: a text holding both names
    // gives corvadine, and an empty or unknown one falls through to kestrix.
    if (text.contains(u"corvadine"))
        return ClassicBrand::corvadine;
    if (text.contains(u"talvo"))
        return ClassicBrand::talvo;
    return ClassicBrand::kestrix;
}

namespace {
constexpr qreal designWidth = 198;
constexpr qreal designHeight = 183;
} // namespace

QPainterPath kestrixDetailsClip(const QSizeF &size)
{
    QPainterPath path;
    path.addRect(QRectF(0, 0, 43, designHeight));
    for (const qreal c : {67.0, 103.0}) {
        QPolygonF diamond{{52, c - 17}, {69, c}, {52, c + 17}, {35, c}};
        diamond << diamond.first();
        path.addPolygon(diamond);
        path.closeSubpath();
    }
    // Points are scaled first, then shifted. A 48 x 48 mark gives s = 0.242, a height of 44.4 and
    // 1.8 left above.
    const qreal s = size.width() / designWidth;
    QTransform transform;
    transform.translate(0, (size.height() - designHeight * s) / 2);
    transform.scale(s, s);
    return transform.map(path);
}
