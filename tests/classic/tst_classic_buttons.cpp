#include "classic_article_button.h"
#include "classic_brand_header.h"
#include "classic_canvas.h"

#include <QElapsedTimer>
#include <QTest>

class TstClassicButtons : public QObject
{
    Q_OBJECT
private slots:
    void inertWithoutTap()
    {
        int taps = 0;
        ClassicButton inert(QStringLiteral("X"), QStringLiteral("pos_botoes_cinza_peq.png"));
        inert.resize(80, 40);
        inert.show();
        QTest::mouseClick(&inert, Qt::LeftButton);
        QVERIFY(!inert.isEnabled()); // reported disabled to accessibility
        ClassicButton live(QStringLiteral("Y"), QStringLiteral("pos_botoes_cinza_peq.png"), [&taps] { ++taps; }, true);
        live.resize(80, 40);
        live.show();
        QTest::mouseClick(&live, Qt::LeftButton);
        QCOMPARE(taps, 1);
        QVERIFY(live.isSelected());
        QCOMPARE(live.accessibleName(), QString("Y"));
    }

    void burstBadge()
    {
        int inserts = 0;
        ClassicArticleButton tile;
        tile.setArticle(QStringLiteral("Café"), QStringLiteral("pos_botoes_linha_a.png"), [&inserts] { ++inserts; });
        tile.resize(150, 84);
        tile.show();
        QElapsedTimer sinceLast;
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(&tile, Qt::LeftButton);
            sinceLast.start();
            QTest::qWait(100);
        }
        QCOMPARE(inserts, 3); // every tap adds a line at once
        QCOMPARE(tile.tapCount(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(tile.tapCount(), 0, 2000);
        QVERIFY(sinceLast.elapsed() >= ClassicArticleButton::burstMilliseconds - 20);

        // a new label starts with a fresh counter; the same label keeps it
        QTest::mouseClick(&tile, Qt::LeftButton);
        tile.setArticle(QStringLiteral("Café"), QStringLiteral("pos_botoes_linha_a.png"), [&inserts] { ++inserts; });
        QCOMPARE(tile.tapCount(), 1);
        tile.setArticle(QStringLiteral("Chá"), QStringLiteral("pos_botoes_linha_a.png"), [&inserts] { ++inserts; });
        QCOMPARE(tile.tapCount(), 0);
    }

    void headerLooksRight()
    {
        ClassicCanvas canvas;
        canvas.resize(970, 600);
        canvas.setBackground(QPixmap(QStringLiteral(":/assets/classic/pos_base.png")));
        canvas.place(new ClassicBrandHeader(ClassicBrand::kestrix), QRectF(10, 4, 255, 70));
        auto *corvadine = new ClassicBrandHeader(ClassicBrand::corvadine, QColor(0xFFB7BAC7));
        canvas.place(corvadine, QRectF(10, 84, 255, 70));
        canvas.place(new ClassicButton(QStringLiteral("Inserir"), QStringLiteral("pos_botoes_cinza_peq.png"), [] {}),
                     QRectF(285, 170, 85, 40));
        canvas.place(new ClassicButton(QStringLiteral("Bebidas"), QStringLiteral("pos_botoes_linha_b_peq.png"), [] {}, true),
                     QRectF(380, 170, 85, 40));
        canvas.show();
        const auto *mark = canvas.findChild<ClassicKestrixMark *>();
        QVERIFY(mark);
        QCOMPARE(mark->size(), QSize(48, 48));
        const QImage shot = canvas.grab().toImage();
        if (qEnvironmentVariableIsSet("VELTARO_SHOTS"))
            shot.save(qEnvironmentVariable("VELTARO_SHOTS") + QStringLiteral("/classic_buttons.png"));
        // the mark is drawn: white somewhere inside it
        const QRect markArea = mark->geometry().translated(mark->parentWidget()->pos());
        bool white = false;
        for (int x = markArea.left(); x <= markArea.right() && !white; ++x)
            for (int y = markArea.top(); y <= markArea.bottom() && !white; ++y)
                white = shot.pixelColor(x, y) == Qt::white;
        QVERIFY(white);
    }
};

QTEST_MAIN(TstClassicButtons)
#include "tst_classic_buttons.moc"
