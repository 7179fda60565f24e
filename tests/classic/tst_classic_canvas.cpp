/*
 * Checks that the canvas keeps a fixed design surface in proportion, centred in whatever window it
 * gets, and carries its children and background along. Children are placed in design units and
 * compared in widget pixels after a resize. The background is compared pixel by pixel with a
 * picture painted here through the canvas's own mapping, so those checks cover the painting and
 * the placement rows cover the mapping.
 */
#include "classic_canvas.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>

class TstClassicCanvas : public QObject
{
    Q_OBJECT
private slots:
    // The scale is the smaller of width/970 and height/600, and what is left over is split evenly.
    // 2140x1200 gives 2 and a left margin of (2140 - 1940) / 2 = 100. 485x600 gives 0.5 and a top
    // margin of 150, so the rect spans 142.5 to 185 across and 157 to 169.5 down; rounding those
    // edges gives 143, 157 and a size of 42x13.
    void placesChildrenAtScaleTimesRect_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("expected"); // where canvas rect 285,14 85x25 lands
        QTest::addColumn<int>("fontPixels");  // a 12-unit font
        QTest::newRow("design size") << QSize(970, 600) << QRect(285, 14, 85, 25) << 12;
        QTest::newRow("twice, centred horizontally") << QSize(2140, 1200) << QRect(100 + 570, 28, 170, 50) << 24;
        QTest::newRow("limited by width, centred vertically") << QSize(485, 600) << QRect(143, 157, 42, 13) << 6;
    }

    void placesChildrenAtScaleTimesRect()
    {
        QFETCH(QSize, window);
        ClassicCanvas canvas;
        auto *label = new QLabel(QStringLiteral("x"));
        canvas.place(label, QRectF(285, 14, 85, 25), 12);
        canvas.resize(window);
        // Qt holds back the resize event of a hidden widget until it is shown, so the geometry is
        // read only after this.
        canvas.show();
        QTEST(label->geometry(), "expected");
        QTEST(label->font().pixelSize(), "fontPixels");
        QCOMPARE(ClassicCanvas::scaleOf(label), canvas.scale());
        // The rect stays in design units: at scale 0.5 the label is 42x13 pixels, yet this must
        // still be exactly 85x25.
        QCOMPARE(canvas.rectOf(label), QRectF(285, 14, 85, 25));
    }

    void movedAndDestroyedChildren()
    {
        ClassicCanvas canvas;
        canvas.resize(970, 600);
        canvas.show();
        auto *label = new QLabel;
        canvas.place(label, QRectF(0, 0, 10, 10));
        canvas.setRect(label, QRectF(5, 6, 7, 8));
        QCOMPARE(label->geometry(), QRect(5, 6, 7, 8));
        // Deleted without telling the canvas, which lays out its children again at the next resize
        // and must not reach for this one.
        delete label;
        canvas.resize(1940, 1200); // no placement left to touch
        QCOMPARE(canvas.scale(), 2.0);
    }

    // The background is stretched over the surface, smoothed, whatever the size the canvas has had and the image
    // it had before.
    void backgroundStretchedOverTheSurface()
    {
        const auto picture = [](QColor from, QColor to) {
            QImage image(97, 60, QImage::Format_RGB32);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, 97, 60);
            gradient.setColorAt(0, from);
            gradient.setColorAt(1, to);
            painter.fillRect(image.rect(), gradient);
            painter.setPen(Qt::white);
            painter.drawLine(0, 30, 97, 31); // a fine line shows how the stretch smooths
            painter.drawRect(10, 10, 7, 5);
            return QPixmap::fromImage(image);
        };
        // Paints the reference: the surround colour everywhere, then the picture smoothly
        // stretched over the design surface. Both sides use the same pixel format, so the
        // comparison is of pixels alone.
        const auto expected = [](const ClassicCanvas &canvas, const QPixmap &background) {
            QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            painter.fillRect(image.rect(), QColor::fromRgba(ClassicCanvas::surroundColor));
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(canvas.toWidget(QRectF(0, 0, ClassicCanvas::designWidth, ClassicCanvas::designHeight)),
                               background);
            return image;
        };
        const auto drawn = [](ClassicCanvas &canvas) {
            return canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };

        ClassicCanvas canvas;
        QPixmap background = picture(Qt::darkBlue, Qt::yellow);
        canvas.setBackground(background);
        canvas.show();
        // The sizes go up, down and up again on one canvas, so a stretched copy kept from an
        // earlier size would show. 485x600 leaves bars above and below, 1366x768 at the sides.
        for (const QSize size : {QSize(970, 600), QSize(1280, 800), QSize(485, 600), QSize(1366, 768)}) {
            canvas.resize(size);
            QCOMPARE(drawn(canvas), expected(canvas, background));
        }
        background = picture(Qt::darkGreen, Qt::red);
        // The size stays the same here, so only the new picture can account for the change.
        canvas.setBackground(background);
        QCOMPARE(drawn(canvas), expected(canvas, background));
        // Painting just a part must give the same pixels as cutting that part out of the whole.
        QImage part = expected(canvas, background).copy(QRect(40, 300, 200, 120));
        QCOMPARE(canvas.grab(QRect(40, 300, 200, 120)).toImage().convertToFormat(part.format()), part);
    }
};

QTEST_MAIN(TstClassicCanvas)
#include "tst_classic_canvas.moc"
