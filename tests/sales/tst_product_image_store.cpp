/*
 * Checks the image folder on disk and the key that names its files, with no host involved. The
 * store is driven through read, write and clearAll, and the folder is then looked at directly for
 * files that should or should not be there. A write goes through a temporary file whose name holds
 * the key and the clock's count, so the tests work out that name from the test clock to put
 * obstacles in its way.
 */
#include "image_cache/product_image_cache.h"
#include "pos_error.h"
#include "sync_await.h"
#include "test_context.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The disk side of the product images and the cache key, without the network.
class TstProductImageStore : public QObject
{
    Q_OBJECT

    static QStringList entries(const QString &folder)
    {
        // Folders and hidden entries are listed too, so anything left behind shows; sorting by
        // name gives the comparisons a fixed order.
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

private slots:
    void keyFor_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QUrl>("address");
        QTest::addColumn<QString>("key");
        // The digests of the UTF-8 texts ["loja1","https://img.example/fotos/a.png"] and
        // ["a\"b\\c\n\u0001é","https://img.example/x%20y.png"].
        QTest::newRow("plain") << "loja1" << QUrl("https://img.example/fotos/a.png")
                               << "bf527bdbd7ed4742859bcd3bc44465111cc136ef09c96b5df9433c786fd44df0";
        // The address is given with a plain space while the hashed text has %20, so the key is
        // made from the encoded form of the URL.
        QTest::newRow("quote, backslash, control characters and accents in the scope")
            << QStringLiteral("a\"b\\c\n\u0001é") << QUrl("https://img.example/x y.png")
            << "728c7058100fd64b934568a5d1aa2afb79b84c6707cacf5c8cec58ed50a14b34";
    }

    void keyFor()
    {
        QFETCH(QString, scope);
        QFETCH(QUrl, address);
        QTEST(ProductImageCache::keyFor(scope, address), "key");
    }

    void keySeparatesScopes()
    {
        const QUrl address("https://img.example/a.png");
        QVERIFY(ProductImageCache::keyFor("empresa1", address) != ProductImageCache::keyFor("empresa2", address));
        // The array keeps scope and address apart: moving text from one to the other changes the key.
        QVERIFY(ProductImageCache::keyFor("a", QUrl("https://b/")) != ProductImageCache::keyFor("a\",\"", QUrl("https://b/")));
    }

    void writeReplacesAndLeavesNoTemporaryFile()
    {
        TestContext context;
        QTemporaryDir root;
        FileImageStore store(root.path());
        const QString folder = QDir(root.path()).filePath("pos_product_images_v1");

        QCOMPARE(syncAwait(store.read("k1")), std::nullopt);
        syncAwait(store.write("k1", "first"));
        // Moves the clock on, so the second write has a time of its own for its temporary name.
        context.clock.advance(std::chrono::microseconds(1));
        syncAwait(store.write("k1", "second, longer than the first"));
        QCOMPARE(syncAwait(store.read("k1")), std::optional<QByteArray>("second, longer than the first"));

        // Even a temporary file of the same name as the one a write would use is replaced, not appended to.
        QFile stale(QDir(folder).filePath(QStringLiteral("k2.%1.tmp").arg(context.clock.now.count())));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        // These 32 bytes are longer than the 3 of "img", so a write that did not cut the old file
        // short would leave a tail that the read below shows.
        stale.write("left over from a crash, and long");
        stale.close();
        syncAwait(store.write("k2", "img"));
        QCOMPARE(syncAwait(store.read("k2")), std::optional<QByteArray>("img"));

        // Both temporary files are gone: the one the store made and the one planted here.
        QCOMPARE(entries(folder), (QStringList{"k1", "k2"}));
    }

    void failedWriteKeepsTheOldFile()
    {
        TestContext context;
        QTemporaryDir root;
        FileImageStore store(root.path());
        syncAwait(store.write("k", "old"));
        // A folder where the temporary file would go makes the write fail.
        const QString blocker = store._file("k") + QStringLiteral(".%1.tmp").arg(context.clock.now.count());
        // The clock has not moved since the name was worked out, so the next write meets this
        // folder. Advancing it in between would let the write succeed.
        QVERIFY(QDir().mkpath(blocker));
        QVERIFY_THROWS_EXCEPTION(StateError, syncAwait(store.write("k", "new")));
        QCOMPARE(syncAwait(store.read("k")), std::optional<QByteArray>("old"));
    }

    void clearAllLeavesAnEmptyFolder()
    {
        TestContext context;
        QTemporaryDir root;
        FileImageStore store(root.path());
        syncAwait(store.write("a", "1"));
        // A folder with a file in it cannot be removed by a plain rmdir, so clearAll has to go
        // down into it.
        QVERIFY(QDir().mkpath(store._directory() + "/sub"));
        QFile other(store._directory() + "/sub/x");
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();

        syncAwait(store.clearAll());
        const QString folder = QDir(root.path()).filePath("pos_product_images_v1");
        QVERIFY(QDir(folder).exists());
        QCOMPARE(entries(folder), QStringList());
        QCOMPARE(syncAwait(store.read("a")), std::nullopt);
    }

    void folderIsMadeWhenUsed()
    {
        TestContext context;
        QTemporaryDir root;
        const QString nested = QDir(root.path()).filePath("not/yet/there");
        FileImageStore store(nested);
        // Reading alone makes the folder with its missing parents, and an absent image is an empty
        // result, not an error.
        QCOMPARE(syncAwait(store.read("x")), std::nullopt);
        QVERIFY(QDir(nested + "/pos_product_images_v1").exists());
    }

    // Without a folder given, the images go to the per-user cache, which may be cleared, not to the data folder
    // that holds what must be kept.
    void defaultFolderIsTheUserCache()
    {
        TestContext context;
        // This must come before the locations are asked for: it points them at Qt's test folders,
        // so the removals below do not touch the user's own cache and data.
        QStandardPaths::setTestModeEnabled(true);
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(!cache.isEmpty());
        QVERIFY(cache != data);
        // A failed check returns early and skips the removal at the end, so leftovers of an
        // earlier run are cleared first. Otherwise the checks below could be judging old files.
        QDir(cache).removeRecursively();
        QDir(data + "/pos_product_images_v1").removeRecursively();

        FileImageStore store;
        syncAwait(store.write("k", "img"));
        // Both paths are cleaned first, so a doubled or trailing slash makes no difference.
        QCOMPARE(QDir::cleanPath(store._directory()), QDir::cleanPath(cache + "/pos_product_images_v1"));
        QVERIFY(QFile::exists(cache + "/pos_product_images_v1/k"));
        QVERIFY(!QDir(data + "/pos_product_images_v1").exists());

        syncAwait(store.clearAll());
        QDir(cache).removeRecursively();
    }
};

QTEST_MAIN(TstProductImageStore)
#include "tst_product_image_store.moc"
