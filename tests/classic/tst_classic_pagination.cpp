/*
 * Checks the page arithmetic of a cell grid without building a widget: which item a cell shows,
 * how many pages there are and where the two page cells lead. Items that fit the slots fill them
 * from cell 0; when they do not fit, cells 0 and 1 turn into page cells, so the capacity is two
 * less than the slots.
 */
#include "classic_pagination.h"

#include <QTest>

using Cells = QList<int>; // item index per cell, -1 for none

class TstClassicPagination : public QObject
{
    Q_OBJECT
private slots:
    void cells_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("slotCount");
        QTest::addColumn<int>("pageIndex");
        QTest::addColumn<int>("pages");
        QTest::addColumn<Cells>("cells");
        QTest::addColumn<QString>("label0");
        QTest::addColumn<QString>("label1");

        QTest::newRow("10 categories, no page cells")
            << 10 << 10 << 0 << 1 << Cells{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << "< Pag 1" << "Pag 1 >";
        // Eleven items in ten slots leave 8 a page, so this page holds items 0 to 7 and the next
        // one starts at item 8.
        QTest::newRow("11 categories, first page")
            << 11 << 10 << 0 << 2 << Cells{-1, -1, 0, 1, 2, 3, 4, 5, 6, 7} << "< Pag 2" << "Pag 2 >";
        QTest::newRow("11 categories, second page")
            << 11 << 10 << 1 << 2 << Cells{-1, -1, 8, 9, 10, -1, -1, -1, -1, -1} << "< Pag 1" << "Pag 1 >";
        QTest::newRow("no items: one page of empty cells")
            << 0 << 10 << 0 << 1 << Cells{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1} << "< Pag 1" << "Pag 1 >";
        // 25 items at 8 a page make 4 pages; -1 becomes page 3, whose only item is 3 * 8 = 24.
        QTest::newRow("negative page wraps to the last")
            << 25 << 10 << -1 << 4 << Cells{-1, -1, 24, -1, -1, -1, -1, -1, -1, -1} << "< Pag 3" << "Pag 1 >";
    }

    void cells()
    {
        QFETCH(int, total);
        QFETCH(int, slotCount);
        QFETCH(int, pageIndex);
        QFETCH(Cells, cells);
        const ClassicPagination p{total, slotCount, pageIndex};
        QTEST(p.pages(), "pages");
        Cells actual;
        for (int cell = 0; cell < slotCount; ++cell)
            actual << p.item(cell).value_or(-1);
        QCOMPARE(actual, cells);
        QTEST(p.label(0), "label0");
        QTEST(p.label(1), "label1");
    }

    void articlesSecondPage()
    {
        const ClassicPagination p{26, ClassicPagination::articleSlots, 1};
        // Two slots go to the page cells, so page 1 starts at item 23 and its last item, 25, lands
        // in cell 4.
        QCOMPARE(p.capacity(), 23);
        QCOMPARE(p.item(2), std::optional<int>(23)); // the 24th article
        QCOMPARE(p.item(4), std::optional<int>(25)); // the 26th
        QCOMPARE(p.item(5), std::nullopt);
    }

    void nextOfLastPageIsFirst()
    {
        const ClassicPagination last{11, ClassicPagination::categorySlots, 1};
        QCOMPARE(last.next(), 0);
        // the first category of the page a tap on cell 1 leads to
        QCOMPARE(last.next() * last.capacity(), 0);
        QCOMPARE(ClassicPagination({11, 10, 0}).previous(), 1);
    }
};

QTEST_GUILESS_MAIN(TstClassicPagination)
#include "tst_classic_pagination.moc"
