/*
 * Drives a complete ClassicPosScreen through its category and article grids and reads the outcome
 * from two sides: the cells, found by object name, and a ScreenRecorder that notes what the screen
 * hands out. A test takes its inputs from the recorder, builds the screen from them, taps cells
 * and compares labels, sprites and page numbers with the recorded categories and inserts. The
 * picture test adds a ProductImageCache over an in-memory store, which has to be filled before the
 * cache takes ownership of it.
 */
#include "classic_article_button.h"
#include "classic_article_image.h"
#include "classic_pos_screen.h"
#include "classic_screen_fixture.h"
#include "image_cache/product_image_cache.h"
#include "widget_actions.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QTest>

namespace {
// Gives nullptr when no cell has that name. The tests look a cell up again after a tap or a
// rebuild instead of keeping the pointer, so they read the widget that bears the name at that
// moment.
ClassicButton *cell(QWidget &screen, const char *grid, int i)
{
    return screen.findChild<ClassicButton *>(QStringLiteral("%1-cell-%2").arg(QLatin1String(grid)).arg(i));
}

// Images by key, in memory; a key given no bytes never answers.
class MemoryImageStore final : public ImageStore
{
public:
    QHash<QString, QByteArray> images;

    QCoro::Task<std::optional<QByteArray>> read(QString key) override
    {
        // A key that is not in the map answers at once with nothing; only the stored bytes "hang"
        // leave a read open.
        if (!images.contains(key))
            co_return std::nullopt;
        const QByteArray bytes = images.value(key);
        if (bytes == "hang") {
            // The object is created once and not deleted, so its destroyed signal does not come
            // and the awaiting coroutine stays suspended.
            static auto *never = new QObject; // outlives every cache
            co_await qCoro(never, &QObject::destroyed);
            co_return std::nullopt;
        }
        co_return bytes;
    }
    QCoro::Task<void> write(QString, QByteArray) override { co_return; }
    QCoro::Task<void> clearAll() override { co_return; }
};

// Encodes a small plain image for real, because the "loaded" case needs bytes that an image
// decoder accepts.
QByteArray png()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x99, 0x66));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

class TstClassicPosGrids : public QObject
{
    Q_OBJECT
private slots:
    void elevenCategoriesPageThroughTheScreen()
    {
        ScreenRecorder recorder;
        ClassicPosInputs in = recorder.inputsFor(QStringLiteral("mesaZero"));
        in.categories = someCategories(11);
        ClassicPosScreen screen(in);
        screen.resize(970, 600);
        screen.show();
        // Eleven categories exceed the ten cells, so cells 0 and 1 page and cell i shows index i -
        // 2: cell 9 holds index 7, Família 8.
        QCOMPARE(cell(screen, "category", 0)->label(), QString("< Pag 2"));
        QCOMPARE(cell(screen, "category", 1)->label(), QString("Pag 2 >"));
        QCOMPARE(cell(screen, "category", 2)->label(), QString("Família 1"));
        QCOMPARE(cell(screen, "category", 9)->label(), QString("Família 8"));
        // The sprite follows the row: with two cells a row, cell 2 lies in the second row, b, and
        // cell 9 in the fifth, e.
        QCOMPARE(cell(screen, "category", 2)->sprite(), QString("pos_botoes_linha_b_peq.png"));
        QVERIFY(!cell(screen, "category", 2)->isSelected()); // nothing highlighted at start

        // Turning the page also chooses a category: page 1 starts at index 1 * 8 = 8, so c9 goes
        // out and is highlighted without a tap on its own cell.
        tap(cell(screen, "category", 1));
        QCOMPARE(recorder.categories, QStringList{QStringLiteral("c9")});
        QCOMPARE(screen.state().categoryPage(), 1);
        QCOMPARE(cell(screen, "category", 2)->label(), QString("Família 9"));
        QVERIFY(cell(screen, "category", 2)->isSelected());
        // Indexes 8 to 10 fill cells 2 to 4, which leaves cell 5 as the first empty one.
        QCOMPARE(cell(screen, "category", 5)->label(), QString());
        QVERIFY(!cell(screen, "category", 5)->hasTap());

        // the last page's first category cell
        tap(cell(screen, "category", 3));
        QCOMPARE(recorder.categories.last(), QString("c10"));
        QVERIFY(cell(screen, "category", 3)->isSelected());
        QVERIFY(!cell(screen, "category", 2)->isSelected());
        tap(cell(screen, "category", 5)); // empty and inert
        QCOMPARE(recorder.categories.size(), 2);

        // the next page of the last one is the first, and its first category goes out
        tap(cell(screen, "category", 1));
        QCOMPARE(recorder.categories.last(), QString("c1"));
        QCOMPARE(screen.state().categoryPage(), 0);
    }

    void tenCategoriesHaveNoPageCells()
    {
        ScreenRecorder recorder;
        ClassicPosInputs in = recorder.inputsFor(QStringLiteral("mesaZero"));
        in.categories = someCategories(10);
        in.categories[4].name = QStringLiteral("N/a");
        ClassicPosScreen screen(in);
        QCOMPARE(cell(screen, "category", 0)->label(), QString("Família 1"));
        QCOMPARE(cell(screen, "category", 9)->label(), QString("Família 10"));
        // A category named "N/a" is blank and inert but keeps its cell, so Família 10 still sits
        // in cell 9.
        QCOMPARE(cell(screen, "category", 4)->label(), QString());
        QVERIFY(!cell(screen, "category", 4)->hasTap());
        QCOMPARE(cell(screen, "category", 9)->sprite(), QString("pos_botoes_linha_e_peq.png"));
    }

    void articleCells_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("labels"); // cells 0 to 5
        QTest::newRow("no articles") << 0 << 0 << QStringList{"", "", "", "", "", ""};
        QTest::newRow("25 fill the grid") << 25 << 0
                                          << QStringList{"Artigo 1", "Artigo 2", "Artigo 3", "Artigo 4", "Artigo 5",
                                                         "Artigo 6"};
        QTest::newRow("26, first page") << 26 << 0
                                        << QStringList{"< Pag 2", "Pag 2 >", "Artigo 1", "Artigo 2", "Artigo 3",
                                                       "Artigo 4"};
        // The first page holds 23 of the 26, so cell 2 here shows index 23, Artigo 24.
        QTest::newRow("26, second page") << 26 << 1
                                         << QStringList{"< Pag 1", "Pag 1 >", "Artigo 24", "Artigo 25", "Artigo 26",
                                                        ""};
    }

    void articleCells()
    {
        QFETCH(int, count);
        QFETCH(int, page);
        QFETCH(QStringList, labels);
        ScreenRecorder recorder;
        ClassicPosInputs in = recorder.inputsFor(QStringLiteral("mesaZero"));
        in.articles = someArticles(count);
        ClassicPosScreen screen(in);
        screen.resize(970, 600);
        screen.show();
        // One tap on the next-page cell is made, so a row can ask only for page 0 or 1, and for
        // page 1 only with more than 25 articles.
        if (page)
            tap(cell(screen, "article", 1));
        QCOMPARE(screen.state().articlePage(), page);
        QStringList shown;
        for (int i = 0; i < 6; ++i)
            shown << cell(screen, "article", i)->label();
        QCOMPARE(shown, labels);
        QCOMPARE(cell(screen, "article", 5)->sprite(), QString("pos_botoes_linha_b.png"));
        // Beyond 25 articles cell 0 is a page cell and takes the sprite of row e although it
        // stands in the first row.
        if (count > 25)
            QCOMPARE(cell(screen, "article", 0)->sprite(), QString("pos_botoes_linha_e.png"));
        QCOMPARE(recorder.categories, QStringList{}); // paging hands nothing on
    }

    void unusableArticlesAreInert()
    {
        ScreenRecorder recorder;
        ClassicPosInputs in = recorder.inputsFor(QStringLiteral("mesaZero"));
        in.articles = someArticles(3);
        in.articles[0].code = QStringLiteral("0");
        in.articles[1].name = QStringLiteral("?");
        ClassicPosScreen screen(in);
        screen.resize(970, 600);
        screen.show();
        // Either the code "0" or the name "?" makes an article unusable: its cell is no
        // ClassicArticleButton, yet it keeps its place and the sprite of its row.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(!qobject_cast<ClassicArticleButton *>(cell(screen, "article", i)));
            QVERIFY(!cell(screen, "article", i)->hasTap());
            QCOMPARE(cell(screen, "article", i)->sprite(), QString("pos_botoes_linha_a.png"));
            tap(cell(screen, "article", i));
        }
        tap(cell(screen, "article", 2));
        // The single insert also shows that the two taps in the loop handed nothing on.
        QCOMPARE(recorder.inserts, QStringList{QStringLiteral("a3")});
    }

    void tileInsertsWithTheKeypad()
    {
        ScreenRecorder recorder;
        ClassicPosInputs in = recorder.inputsFor(QStringLiteral("mesaZero"));
        in.articles = someArticles(2);
        ClassicPosScreen screen(in);
        screen.resize(970, 600);
        screen.show();
        tap(screen.findChild<QWidget *>(QStringLiteral("key-3")));
        tap(cell(screen, "article", 1));
        QCOMPARE(recorder.inserts, QStringList{QStringLiteral("a2")});
        // The recorder noted this quantity during the insert, so the keypad entry has to be still
        // in place when the insert goes out.
        QCOMPARE(recorder.quantityAtInsert, QString("3"));
    }

    void pagingOrAnotherCategoryGivesFreshCounters()
    {
        ScreenRecorder recorder;
        ClassicPosInputs in = recorder.inputsFor(QStringLiteral("mesaZero"));
        in.categories = someCategories(3);
        in.articles = someArticles(30);
        ClassicPosScreen screen(in);
        screen.resize(970, 600);
        screen.show();
        // Looks the cell up on each call, so it finds the current tile, and gives nullptr where
        // the cell is not an article button.
        const auto tile = [&screen](int i) {
            return qobject_cast<ClassicArticleButton *>(cell(screen, "article", i));
        };
        // Thirty articles need page cells, so cell 4 shows index 2, Artigo 3.
        tap(tile(4));
        tap(tile(4));
        QCOMPARE(tile(4)->tapCount(), 2);
        screen.setInputs(in); // a rebuild with the same tile keeps its counter
        QCOMPARE(tile(4)->tapCount(), 2);

        tap(cell(screen, "article", 1)); // next page and back again
        tap(cell(screen, "article", 0));
        QCOMPARE(tile(4)->label(), QString("Artigo 3"));
        QCOMPARE(tile(4)->tapCount(), 0);

        tap(tile(4));
        QCOMPARE(tile(4)->tapCount(), 1);
        // Three categories need no page cells, so cell 1 is c2. The inputs still hold the same
        // articles, so only the change of category can have reset the counter.
        tap(cell(screen, "category", 1)); // another category, even with the same articles shown
        QCOMPARE(recorder.categories, QStringList{QStringLiteral("c2")});
        QCOMPARE(screen.state().articlePage(), 0);
        QCOMPARE(tile(4)->tapCount(), 0);
        // Two taps before the paging and one after it; paging and choosing a category insert
        // nothing.
        QCOMPARE(recorder.inserts.size(), 3);
    }

    void articlePictures_data()
    {
        QTest::addColumn<QString>("stored"); // what the disk store holds for the picture
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("status");
        QTest::newRow("a picture") << "png" << "https://img.example.test/a.png" << int(ClassicArticleImage::Status::loaded);
        QTest::newRow("bytes that are no image") << "junk" << "https://img.example.test/a.png"
                                                 << int(ClassicArticleImage::Status::failed);
        QTest::newRow("an address the cache refuses") << "" << "ftp://img.example.test/a.png"
                                                      << int(ClassicArticleImage::Status::failed);
        QTest::newRow("a read still pending") << "hang" << "https://img.example.test/a.png"
                                              << int(ClassicArticleImage::Status::pending);
    }

    void articlePictures()
    {
        QFETCH(QString, stored);
        QFETCH(QString, address);
        QFETCH(int, status);
        const QString scope = QStringLiteral("https://srv.example.test/|01");
        auto store = std::make_unique<MemoryImageStore>();
        // Uses the scope and address that the screen gets below, so the stored bytes lie under the
        // key the picture asks for.
        const QString key = ProductImageCache::keyFor(scope, QUrl(address));
        // "png" selects a real encoded image, other text is stored as its own bytes, and an empty
        // text stores nothing.
        if (stored == u"png")
            store->images.insert(key, png());
        else if (!stored.isEmpty())
            store->images.insert(key, stored.toLatin1());
        // Declared before the screen, so it is destroyed only after the screen that was given a
        // pointer to it.
        ProductImageCache cache(std::move(store));

        ScreenRecorder recorder;
        ClassicPosInputs in = recorder.inputsFor(QStringLiteral("mesaZero"));
        in.imageScope = scope;
        in.articles = someArticles(2);
        in.articles[1].imageUri = QUrl(address);
        ClassicPosScreen screen(in);
        screen.setImageCache(&cache);
        screen.resize(970, 600);
        screen.show();
        QVERIFY(!cell(screen, "article", 0)->findChild<ClassicArticleImage *>());
        auto *picture = cell(screen, "article", 1)->findChild<ClassicArticleImage *>();
        QVERIFY(picture);
        QCOMPARE(picture->identity(), scope + u'|' + address);
        screen.grab(); // the read starts when the picture is first drawn
        // A pending read has no change to wait for. The check after the short pause then shows for
        // all four rows that the status stays where it is.
        if (status != int(ClassicArticleImage::Status::pending))
            QTRY_COMPARE(int(picture->status()), status);
        QTest::qWait(20);
        QCOMPARE(int(picture->status()), status);
        // the picture lets the tap reach the tile
        tap(cell(screen, "article", 1));
        QCOMPARE(recorder.inserts, QStringList{QStringLiteral("a2")});
    }
};

QTEST_MAIN(TstClassicPosGrids)
#include "tst_classic_pos_grids.moc"
