/*
 * Drives the till's buttons as real widgets: it measures how captions fit their keys, sends mouse
 * events and counts what the actions do, and looks at the pixels of a header placed on a canvas.
 * The actions are lambdas that change local counters, so a test can tell whether an action ran,
 * how often, and at what moment relative to painting. The tap tests depend on order and time,
 * since a tile counts the taps of a burst and drops the count after a pause. If VELTARO_SHOTS is
 * set, the caption and header tests also save pictures to the folder it names.
 */
#include "classic_article_button.h"
#include "classic_button.h"
#include "classic_brand_header.h"
#include "classic_canvas.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

namespace {
// Counts the paint events a widget receives.
class PaintCounter final : public QObject
{
public:
    int paints = 0;

protected:
    // Returning false passes the event on, so the watched widget still paints itself while it is
    // being counted.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
} // namespace

class TstClassicButtons : public QObject
{
    Q_OBJECT
private slots:
    // A caption goes to a second line (at a space, a slash or a hyphen) before it shrinks, and shrinks only as far
    // as it must to be drawn whole: no word of it is wider than its key.
    void captionsWrapBeforeTheyShrink_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSizeF>("key");
        QTest::addColumn<qreal>("pixelSize");
        QTest::addColumn<bool>("singleLine");
        // True where wrapping alone makes the caption fit, so the size must come back unchanged.
        // False where there is no break to use, either because the caption is one word or because
        // the key allows a single line.
        QTest::addColumn<bool>("keepsItsSize");
        QTest::newRow("German payment key") << QStringLiteral("Einfügen/Abschließen") << QSizeF(175, 45) << 17.0 << false << true;
        QTest::newRow("Portuguese payment key") << QStringLiteral("Inserir/Fechar") << QSizeF(175, 45) << 17.0 << false << true;
        QTest::newRow("hyphenated") << QStringLiteral("Tages-Abschluss") << QSizeF(90, 45) << 16.0 << false << true;
        QTest::newRow("two words") << QStringLiteral("Zwischen Summe") << QSizeF(90, 45) << 16.0 << false << true;
        QTest::newRow("one long word") << QStringLiteral("Eochaircheap") << QSizeF(55, 45) << 12.0 << false << false;
        QTest::newRow("one line, long") << QStringLiteral("Abschließen") << QSizeF(55, 45) << 16.0 << true << false;
    }
    void captionsWrapBeforeTheyShrink()
    {
        QFETCH(QString, caption);
        QFETCH(QSizeF, key);
        QFETCH(qreal, pixelSize);
        QFETCH(bool, singleLine);
        QFETCH(bool, keepsItsSize);
        // The margins take 4 off the width and 2 off the height, so a 175x45 key leaves 171x43 for
        // its caption.
        const QRectF area = QRectF(QPointF(0, 0), key).adjusted(2, 1, -2, -1); // as the key draws it
        const qreal size = ClassicButton::captionPixelSize(area, caption, pixelSize, singleLine);
        // The reduced size depends on the metrics of the font in use, so the test asks only that
        // it is smaller and leaves the fit to the checks below.
        if (keepsItsSize)
            QCOMPARE(size, pixelSize);
        else
            QVERIFY2(size < pixelSize, qPrintable(QString::number(size)));
        QFont font(QStringLiteral("Arial"));
        font.setWeight(QFont::Bold);
        // QFont takes whole pixels, so a fractional size is cut down before measuring: 11.5 would
        // be measured as 11.
        font.setPixelSize(int(size));
        const QFontMetricsF metrics(font);
        // The breakable form marks extra break points with zero-width spaces (U+200B). Splitting
        // at those and at ordinary spaces gives the pieces that cannot be broken further, and
        // removing the marks must give the caption back unchanged.
        const QString breakable = singleLine ? caption : ClassicButton::breakableCaption(caption);
        const QStringList pieces = breakable.split(QRegularExpression(QStringLiteral("[ \\x{200B}]")));
        for (const QString &piece : pieces)
            QVERIFY2(metrics.horizontalAdvance(piece) <= area.width(), qPrintable(piece));
        // Word wrap does not break inside a piece, so the widths are checked first; this rectangle
        // then shows whether the wrapped lines also fit the height.
        const QRectF needed = metrics.boundingRect(area, Qt::AlignCenter | (singleLine ? Qt::TextSingleLine : Qt::TextWordWrap), breakable);
        QVERIFY2(area.contains(needed), qPrintable(QStringLiteral("%1x%2").arg(needed.width()).arg(needed.height())));
        // Nothing of the caption is left out.
        QCOMPARE(QString(breakable).remove(QChar(0x200B)), caption);

        // Pictures for looking at by eye, one per data row and named after its tag; they have no
        // part in the result.
        if (qEnvironmentVariableIsSet("VELTARO_SHOTS")) {
            ClassicButton button(caption, QStringLiteral("pos_botoes_azul_peq.png"), [] {}, false, pixelSize);
            button.resize(key.toSize());
            button.grab().save(qEnvironmentVariable("VELTARO_SHOTS") + QStringLiteral("/caption-%1.png").arg(QTest::currentDataTag()));
        }
    }

    void inertWithoutTap()
    {
        int taps = 0;
        // Given no action, the button must disable itself. The click sent to it must have no
        // effect on the counter, which belongs to the second button.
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
        // The clicks come about 100 ms apart, close enough for the tile to count them as one
        // burst. The clock restarts after each, so in the end it measures from the last tap.
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(&tile, Qt::LeftButton);
            sinceLast.start();
            QTest::qWait(100);
        }
        QCOMPARE(inserts, 3); // every tap adds a line at once
        QCOMPARE(tile.tapCount(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(tile.tapCount(), 0, 2000);
        // The clock starts only after the click has been handled, so it can read slightly less
        // than the pause the tile has kept; the 20 ms allow for that.
        QVERIFY(sinceLast.elapsed() >= ClassicArticleButton::burstMilliseconds - 20);

        // a new label starts with a fresh counter; the same label keeps it
        QTest::mouseClick(&tile, Qt::LeftButton);
        tile.setArticle(QStringLiteral("Café"), QStringLiteral("pos_botoes_linha_a.png"), [&inserts] { ++inserts; });
        QCOMPARE(tile.tapCount(), 1);
        tile.setArticle(QStringLiteral("Chá"), QStringLiteral("pos_botoes_linha_a.png"), [&inserts] { ++inserts; });
        QCOMPARE(tile.tapCount(), 0);
    }

    void tileActsOnReleaseBeforeItRepaints()
    {
        PaintCounter counter;
        int inserts = 0;
        // Starts at -1, which no paint count can equal, so an action that never ran cannot pass
        // the comparison.
        int paintsAtInsert = -1;
        ClassicArticleButton tile;
        tile.setArticle(QStringLiteral("Café"), QStringLiteral("pos_botoes_linha_a.png"), [&] {
            ++inserts;
            paintsAtInsert = counter.paints;
        });
        tile.resize(150, 84);
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        // Installed only once the window is exposed, which keeps the paints made up to then out of
        // the count.
        tile.installEventFilter(&counter);
        QTest::mousePress(&tile, Qt::LeftButton);
        QCoreApplication::processEvents(); // the pressed look is drawn
        // Taken after the pressed look has been drawn, so one more paint before the action runs
        // would make the two numbers differ.
        const int paintsBeforeRelease = counter.paints;
        QTest::mouseRelease(&tile, Qt::LeftButton);
        QCOMPARE(inserts, 1); // once, not again for the click that follows
        QCOMPARE(paintsAtInsert, paintsBeforeRelease); // the line goes before the tile is drawn released
        QVERIFY(!tile.isDown());

        tile.click(); // a click from anywhere else still enters the line, once
        QCOMPARE(inserts, 2);

        // pressed on the tile and let go outside it: no line
        QTest::mousePress(&tile, Qt::LeftButton);
        // The point is in the tile's own coordinates, so negative values lie outside it, above and
        // to the left.
        QTest::mouseRelease(&tile, Qt::LeftButton, {}, QPoint(-20, -20));
        QCOMPARE(inserts, 2);
        // The release and the click() call count as taps, the abandoned press does not.
        QCOMPARE(tile.tapCount(), 2);
    }

    void tileDeletedByItsTap()
    {
        int inserts = 0;
        auto *tile = new ClassicArticleButton;
        QPointer<ClassicArticleButton> alive(tile);
        // The action runs inside the tile's own release handling and destroys it there. Whatever
        // the tile does after calling its action must therefore not touch its members. The
        // QPointer turns null when the tile is gone, which shows the deletion took place.
        tile->setArticle(QStringLiteral("Café"), QStringLiteral("pos_botoes_linha_a.png"), [&] {
            ++inserts;
            delete tile;
        });
        tile->resize(150, 84);
        tile->show();
        QTest::mousePress(tile, Qt::LeftButton);
        QTest::mouseRelease(tile, Qt::LeftButton);
        QCOMPARE(inserts, 1);
        QVERIFY(!alive);
    }

    void headerLooksRight()
    {
        ClassicCanvas canvas;
        // This is the canvas's design size, so the scale is 1 and the mark's size can be checked
        // as plain 48x48 pixels.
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
        // The mark's geometry is relative to its header, so the header's position was added to get
        // canvas coordinates, the ones used in the picture.
        bool white = false;
        // right() and bottom() are the last pixels inside a QRect, hence the <=. Both loops stop
        // at the first white pixel.
        for (int x = markArea.left(); x <= markArea.right() && !white; ++x)
            for (int y = markArea.top(); y <= markArea.bottom() && !white; ++y)
                white = shot.pixelColor(x, y) == Qt::white;
        QVERIFY(white);
    }
};

QTEST_MAIN(TstClassicButtons)
#include "tst_classic_buttons.moc"
