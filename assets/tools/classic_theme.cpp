// Draws the images of the classic theme into assets/classic/: the canvas base image, the three-frame button
// sprites, the maker's logo and the two picture icons. The PNGs are kept in the repo; run this again after a change:
//   cmake --build build --target classic_theme && build/assets/tools/classic_theme assets/classic
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {
struct Palette
{
    QColor top, bottom, border;
};

QColor shade(QColor c, int factor) { return factor >= 100 ? c.lighter(factor) : c.darker(200 - factor); }

// One frame of a button: a rounded, softly lit plate.
void drawFrame(QPainter &p, const QRectF &r, const Palette &pal, int state)
{
    // state 0: normal, 1: selected (pressed in, darker), 2: spare (dimmed)
    QColor top = pal.top, bottom = pal.bottom, border = pal.border;
    if (state == 1) {
        top = shade(pal.bottom, 92);
        bottom = shade(pal.top, 96);
        border = shade(pal.border, 80);
    } else if (state == 2) {
        top = pal.top.lighter(108);
        bottom = pal.bottom.lighter(112);
    }
    const QRectF plate = r.adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath path;
    path.addRoundedRect(plate, 7, 7);
    QLinearGradient g(plate.topLeft(), plate.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillPath(path, g);
    // inner highlight along the top half
    QPainterPath shine;
    shine.addRoundedRect(plate.adjusted(3, 2, -3, -plate.height() * 0.52), 5, 5);
    QLinearGradient s(plate.topLeft(), QPointF(plate.left(), plate.top() + plate.height() * 0.5));
    s.setColorAt(0, QColor(255, 255, 255, state == 1 ? 40 : 120));
    s.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(shine, s);
    p.setPen(QPen(border, 1.6));
    p.drawPath(path);
    if (state == 1) {
        // a thin accent line at the bottom marks the chosen button
        p.setPen(QPen(QColor(0x1F, 0x6F, 0xB8, 190), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(plate.left() + 10, plate.bottom() - 4), QPointF(plate.right() - 10, plate.bottom() - 4));
    }
}

void sprite(const QString &dir, const QString &name, const Palette &pal, QSize frame)
{
    QImage img(frame.width(), frame.height() * 3, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i)
        drawFrame(p, QRectF(0, i * frame.height(), frame.width(), frame.height()), pal, i);
    p.end();
    img.save(dir + u'/' + name);
}

// A recessed or raised panel of the base image, with a soft drop shadow.
void panel(QPainter &p, const QRectF &r, const QColor &top, const QColor &bottom, const QColor &border, qreal radius)
{
    for (int i = 3; i >= 1; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(r.translated(0, i * 0.7).adjusted(-i * 0.5, -i * 0.2, i * 0.5, i * 0.5), radius + i,
                              radius + i);
        p.fillPath(shadow, QColor(40, 48, 64, 10));
    }
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.fillPath(path, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

void baseImage(const QString &dir)
{
    QImage img(970, 600, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, 600);
    bg.setColorAt(0, QColor(0xE1, 0xE5, 0xEB));
    bg.setColorAt(1, QColor(0xCD, 0xD3, 0xDC));
    p.fillRect(img.rect(), bg);
    // header band behind the brand, the entry fields, the commands and the clock
    QLinearGradient band(0, 0, 0, 82);
    band.setColorAt(0, QColor(0xC4, 0xCB, 0xD6));
    band.setColorAt(1, QColor(0xAE, 0xB7, 0xC4));
    p.fillRect(QRect(0, 0, 970, 82), band);
    p.fillRect(QRect(0, 82, 970, 2), QColor(0x95, 0x9E, 0xAD));
    p.fillRect(QRect(0, 84, 970, 1), QColor(255, 255, 255, 160));
    // a faint diagonal texture over the band
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    for (int x = -120; x < 970; x += 9)
        p.drawLine(x, 82, x + 82, 0);
    // a soft light in the upper right, behind the header
    QRadialGradient glow(QPointF(760, 20), 260);
    glow.setColorAt(0, QColor(255, 255, 255, 70));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRect(480, 0, 490, 82), glow);
    // the clock's plate
    panel(p, QRectF(881, 12, 84, 66), QColor(0xD9, 0xDE, 0xE6), QColor(0xC9, 0xCF, 0xD9), QColor(0x9A, 0xA3, 0xB2), 6);
    // the ticket: a light sheet on the left
    panel(p, QRectF(6, 86, 268, 510), QColor(0xF2, 0xF3, 0xF6), QColor(0xE8, 0xEA, 0xEF), QColor(0xB4, 0xBB, 0xC8), 8);
    // wells under the keypad with the categories, and under the articles
    panel(p, QRectF(279, 86, 185, 250), QColor(0xD2, 0xD8, 0xE1), QColor(0xCA, 0xD0, 0xDA), QColor(0xAE, 0xB6, 0xC3), 7);
    panel(p, QRectF(279, 338, 185, 250), QColor(0xD2, 0xD8, 0xE1), QColor(0xC6, 0xCD, 0xD8), QColor(0xAE, 0xB6, 0xC3), 7);
    panel(p, QRectF(475, 86, 485, 501), QColor(0xD2, 0xD8, 0xE1), QColor(0xC6, 0xCD, 0xD8), QColor(0xAE, 0xB6, 0xC3), 7);
    p.end();
    img.save(dir + QStringLiteral("/pos_base.png"));
}

// The maker's mark, in a 198 x 183 design: an upright bar, two diamonds beside it and the two arms of a K.
// The bar and the diamonds are the details drawn grey on the white mark.
void logo(const QString &dir)
{
    QImage img(198, 183, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x2E, 0x3A, 0x4A);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(2, 0, 39, 183), 6, 6);
    for (const qreal c : {67.0, 103.0}) {
        QPolygonF d{{52, c - 17}, {69, c}, {52, c + 17}, {35, c}};
        shape.addPolygon(d);
        shape.closeSubpath();
    }
    QPolygonF upper{{78, 85}, {150, 0}, {198, 0}, {112, 92}};
    QPolygonF lower{{112, 92}, {198, 183}, {150, 183}, {78, 99}};
    shape.addPolygon(upper);
    shape.closeSubpath();
    shape.addPolygon(lower);
    shape.closeSubpath();
    shape.setFillRule(Qt::WindingFill);
    p.fillPath(shape, ink);
    p.end();
    img.save(dir + QStringLiteral("/kestrix-logo.png"));
}

void icon(const QString &dir, const QString &name, bool broken)
{
    QImage img(96, 96, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor line(0x9A, 0xA1, 0xAD);
    p.setPen(QPen(line, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(12, 18, 72, 60), 8, 8);
    p.setBrush(line);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(34, 38), 7, 7);
    p.drawPolygon(QPolygonF{{18, 72}, {42, 50}, {56, 62}, {66, 54}, {80, 72}});
    if (broken) {
        p.setPen(QPen(QColor(0xC6, 0x4B, 0x4B), 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 84), QPointF(82, 12));
    }
    p.end();
    img.save(dir + u'/' + name);
}
} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets/classic");
    QDir().mkpath(dir);
    baseImage(dir);
    logo(dir);
    icon(dir, QStringLiteral("pos_image_placeholder.png"), false);
    icon(dir, QStringLiteral("pos_image_unavailable.png"), true);

    const Palette grey{QColor(0xFA, 0xFA, 0xFB), QColor(0xD9, 0xDC, 0xE2), QColor(0x9C, 0xA2, 0xAD)};
    const Palette blue{QColor(0xEE, 0xF5, 0xFD), QColor(0xB9, 0xD2, 0xEE), QColor(0x74, 0x97, 0xC2)};
    const QList<Palette> rows{
        {QColor(0xFF, 0xF8, 0xDF), QColor(0xF4, 0xDE, 0x9A), QColor(0xC2, 0xA5, 0x55)}, // a: honey
        {QColor(0xEE, 0xFA, 0xEC), QColor(0xC2, 0xE6, 0xBC), QColor(0x7F, 0xAE, 0x77)}, // b: sage
        {QColor(0xEA, 0xF4, 0xFC), QColor(0xBD, 0xD9, 0xF1), QColor(0x76, 0x9E, 0xC6)}, // c: sky
        {QColor(0xFD, 0xEE, 0xF0), QColor(0xF1, 0xC6, 0xCD), QColor(0xC0, 0x80, 0x8B)}, // d: rose
        {QColor(0xFF, 0xF0, 0xE2), QColor(0xF6, 0xCF, 0xA8), QColor(0xC9, 0x8D, 0x55)}, // e: apricot
    };
    const QSize small(120, 56), large(150, 84);
    sprite(dir, QStringLiteral("pos_botoes_cinza_peq.png"), grey, small);
    sprite(dir, QStringLiteral("pos_botoes_azul_peq.png"), blue, small);
    const QString letters = QStringLiteral("abcde");
    for (int i = 0; i < 5; ++i) {
        sprite(dir, QStringLiteral("pos_botoes_linha_%1_peq.png").arg(letters[i]), rows[i], small);
        sprite(dir, QStringLiteral("pos_botoes_linha_%1.png").arg(letters[i]), rows[i], large);
    }
    std::printf("theme written to %s\n", qPrintable(dir));
    return 0;
}
