#include "classic_canvas.h"

#include <QLabel>
#include <QTest>

class TstClassicCanvas : public QObject
{
    Q_OBJECT
private slots:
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
        canvas.show();
        QTEST(label->geometry(), "expected");
        QTEST(label->font().pixelSize(), "fontPixels");
        QCOMPARE(ClassicCanvas::scaleOf(label), canvas.scale());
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
        delete label;
        canvas.resize(1940, 1200); // no placement left to touch
        QCOMPARE(canvas.scale(), 2.0);
    }
};

QTEST_MAIN(TstClassicCanvas)
#include "tst_classic_canvas.moc"
