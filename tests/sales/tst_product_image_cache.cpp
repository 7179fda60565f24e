/*
 * Checks how a product image travels from a local HTTPS host through the cache's memory and folder
 * to its caller. A test gives the host a reply for a path, loads it through the cache, and then
 * compares the bytes, the requests the host counted, the reads that reached the disk and the files
 * left behind. Host, folder and cache are built anew before a test function or data row and taken
 * down after it, so the counts start at zero. Failures are compared as text, which tells a refused
 * reply from a bad address or a network error.
 */
#include "image_cache/product_image_cache.h"
#include "image_host.h"
#include "pos_error.h"
#include "sync_await.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// Lets a whole reply be a column of a data table. It stands outside the unnamed namespace because
// the macro specialises a Qt template, and before the first addColumn and QFETCH that use the
// type.
Q_DECLARE_METATYPE(ImageHostReply)

namespace {

// Compared in full with the cache's error text, so a changed wording there fails replies and
// redirectIsNotFollowed.
const QString invalidReply = QStringLiteral("Resposta de imagem inválida");

// The files on disk, with a count of the reads that reached them.
class CountingStore final : public ImageStore
{
public:
    explicit CountingStore(QString root) : files(std::move(root)) {}

    // The key comes by value because a coroutine keeps its own copy of such a parameter across
    // co_await, where a reference could outlive the caller's string.
    QCoro::Task<std::optional<QByteArray>> read(QString key) override
    {
        // Counted before the file is looked for, so a miss counts too: the first load of a new
        // image already makes this 1.
        ++reads[key];
        co_return co_await files.read(key);
    }
    QCoro::Task<void> write(QString key, QByteArray bytes) override { co_await files.write(key, bytes); }
    QCoro::Task<void> clearAll() override { co_await files.clearAll(); }

    FileImageStore files;
    QHash<QString, int> reads;
};

// Gives each number its own bytes, so a comparison shows which image came back: png(12) is the PNG
// signature followed by the text 12. It is not a picture that could be decoded.
QByteArray png(int n)
{
    return QByteArray("\x89PNG\r\n\x1a\n") + QByteArray::number(n);
}

} // namespace

class TstProductImageCache : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _root;
    std::unique_ptr<ImageHost> _host;
    std::unique_ptr<ProductImageCache> _cache;
    // Borrowed from the store handed to the cache in init, to read its counts. It must not be used
    // once _cache is replaced, as storedImagesOutliveTheCache does.
    CountingStore *_store = nullptr;

    QString folder() const { return QDir(_root->path()).filePath("pos_product_images_v1"); }
    // Hidden files are listed too, so a temporary file with a leading dot would also show up in
    // the comparisons.
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }
    // Runs a load to its end and gives the bytes; a failed load throws out of here, so tests that
    // expect a failure use failureOf.
    QByteArray load(const QString &path, const QString &scope = "loja")
    {
        return syncAwait(_cache->load(scope, _host->url(path)));
    }
    // The failure of a load as "<kind>: <message>", or "" when it gave bytes.
    QString failureOf(const QString &scope, const QUrl &address)
    {
        try {
            syncAwait(_cache->load(scope, address));
            return {};
        } catch (const PosError &error) {
            return error.toString();
        }
    }

private slots:
    void init()
    {
        _root = std::make_unique<QTemporaryDir>();
        _host = std::make_unique<ImageHost>();
        QVERIFY(_host->isListening());
        // The plain pointer has to be taken before the move, which leaves the local unique_ptr
        // null.
        auto store = std::make_unique<CountingStore>(_root->path());
        _store = store.get();
        _cache = std::make_unique<ProductImageCache>(std::move(store));
        _cache->setDownloadLimit(15s); // a load that waits for a stalled reply fails within the test
    }

    void cleanup()
    {
        // The cache goes first, while the host it loads from and the folder it writes to still
        // exist.
        _cache.reset();
        _host.reset();
        _root.reset();
    }

    void concurrentLoadsShareOneDownload()
    {
        // The delay keeps the reply away while the loop below starts all ten loads. QCoro tasks
        // begin to run when called, so the loads overlap before the first one is waited for.
        auto reply = ImageHostReply::image(png(1));
        reply.delay = 200ms;
        _host->serve("/a.png", reply);
        std::vector<QCoro::Task<QByteArray>> tiles;
        for (int i = 0; i < 10; ++i)
            tiles.push_back(_cache->load("loja", _host->url("/a.png")));
        for (auto &tile : tiles)
            QCOMPARE(syncAwait(std::move(tile)), png(1));
        QCOMPARE(_host->requestCount("/a.png"), 1);
        // The single read is the look on disk that found nothing; the ten callers share it as they
        // share the download.
        QCOMPARE(_store->reads.value(ProductImageCache::keyFor("loja", _host->url("/a.png"))), 1);
        // Stored under its key, and no temporary file left beside it.
        QCOMPARE(files(), QStringList{ProductImageCache::keyFor("loja", _host->url("/a.png"))});
    }

    void replies_data()
    {
        QTest::addColumn<ImageHostReply>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("content type in upper case") << ImageHostReply::image(png(1), "Image/PNG") << true;
        QTest::newRow("content type with parameters") << ImageHostReply::image(png(1), "image/jpeg; q=1") << true;
        QTest::newRow("text/html") << ImageHostReply::image(png(1), "text/html") << false;
        QTest::newRow("no content type") << ImageHostReply::image(png(1), "") << false;
        QTest::newRow("empty body") << ImageHostReply::image({}) << false;
        QTest::newRow("status 404 with an image") << ImageHostReply{404, "image/png", png(1)} << false;
        QTest::newRow("status 204") << ImageHostReply{204, "image/png", {}} << false;
        // The limit is 10 * 1024 * 1024 = 10485760 bytes and is itself allowed; 10485761 is
        // refused.
        QTest::newRow("exactly 10 MiB") << ImageHostReply::image(QByteArray(10'485'760, 'x')) << true;
        QTest::newRow("one byte more") << ImageHostReply::image(QByteArray(10'485'761, 'x')) << false;
        // Without an announced length the size is known only from the bytes that arrive, so this
        // row checks the counting at exactly the limit.
        auto streamed = ImageHostReply::image(QByteArray(10'485'760, 'x'));
        streamed.closeToEnd = true;
        QTest::newRow("10 MiB up to the close") << streamed << true;
        // A body past the limit that never ends: refused as soon as the limit is passed, not at the time-out.
        auto endless = ImageHostReply::image(QByteArray(10'485'761, 'x'));
        endless.closeToEnd = true;
        endless.stallAfterBody = true;
        QTest::newRow("an endless body") << endless << false;
        // A length above the limit is refused before any of the body arrives.
        auto announced = ImageHostReply::image("tiny");
        announced.announcedLength = 10'485'761;
        announced.stallAfterBody = true;
        QTest::newRow("announced length above the limit") << announced << false;
    }

    void replies()
    {
        QFETCH(ImageHostReply, reply);
        QFETCH(bool, accepted);
        _host->serve("/i", reply);
        QElapsedTimer clock;
        clock.start();
        const QString failure = failureOf("loja", _host->url("/i"));
        QCOMPARE(failure, accepted ? QString() : "Bad state: " + invalidReply);
        // The bound lies below the 15 s download limit set in init. A stalled reply that ended
        // only by that limit would take longer than 12 s and fail here.
        QVERIFY2(clock.elapsed() < 12000, "the reply was waited for to the end");
        // A refused reply must leave nothing on disk, or a later load would take it for a stored
        // image.
        QCOMPARE(files().size(), accepted ? 1 : 0);
        if (accepted)
            QCOMPARE(load("/i"), reply.body); // from memory now
        QCOMPARE(_host->requestCount("/i"), 1);
    }

    void redirectIsNotFollowed()
    {
        _host->serve("/a.png", ImageHostReply::image(png(1)));
        // The reply has an image type and a body, so its status alone is the reason to refuse it.
        // The target is served as a good image, so a followed redirect would show as a request for
        // /a.png.
        ImageHostReply moved{302, "image/png", png(2)};
        moved.location = _host->url("/a.png").toEncoded();
        _host->serve("/moved", moved);
        QCOMPARE(failureOf("loja", _host->url("/moved")), "Bad state: " + invalidReply);
        QCOMPARE(_host->requestCount("/a.png"), 0);
        QCOMPARE(files().size(), 0);
    }

    void invalidAddressesMakeNoRequest_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("user and password") << "https://u:p@127.0.0.1:%1/a.png";
        QTest::newRow("user only") << "https://u@127.0.0.1:%1/a.png";
        QTest::newRow("ftp") << "ftp://127.0.0.1:%1/a.png";
        QTest::newRow("no host") << "https:///a.png";
        QTest::newRow("relative") << "/a.png";
    }

    void invalidAddressesMakeNoRequest()
    {
        QFETCH(QString, address);
        _host->serve("/a.png", ImageHostReply::image(png(1)));
        // Rows without a host have no %1, and arg on a text without a place marker gives a
        // warning, so the port goes in only where there is room for it.
        const QUrl url(address.contains("%1") ? address.arg(_host->url("/").port()) : address);
        QCOMPARE(failureOf("loja", url), QString("FormatException: URL de imagem inválida"));
        QCOMPARE(_host->requests().size(), 0);
        // The address is refused before the disk is asked, not just before the network.
        QVERIFY(_store->reads.isEmpty());
    }

    void leastRecentlyUsedGoesToDisk()
    {
        // The number in the path picks the image: /65 is answered with png(65).
        _host->serveAll([](const QByteArray &path) { return ImageHostReply::image(png(path.mid(1).toInt())); });
        const auto key = [this](int n) { return ProductImageCache::keyFor("loja", _host->url(QString("/%1").arg(n))); };
        for (int n = 1; n <= 64; ++n)
            load(QString("/%1").arg(n));
        load("/1"); // used again: now the most recent
        QCOMPARE(_store->reads.value(key(1)), 1);
        load("/65"); // the 65th image pushes out the least recently used: 2
        QCOMPARE(_host->requests().size(), 65);

        QCOMPARE(load("/2"), png(2));
        // The first read was the miss before the download, the second finds the file. Bringing 2
        // back into the full memory pushes out 3, now the oldest, so 1 and 65 are still there for
        // the checks below.
        QCOMPARE(_store->reads.value(key(2)), 2); // from disk
        QCOMPARE(load("/1"), png(1));
        QCOMPARE(_store->reads.value(key(1)), 1); // still in memory
        QCOMPARE(load("/65"), png(65));
        QCOMPARE(_store->reads.value(key(65)), 1);
        QCOMPARE(_host->requests().size(), 65); // and no download for any of them
    }

    void storedImagesOutliveTheCache()
    {
        _host->serve("/a.png", ImageHostReply::image(png(7)));
        load("/a.png");
        // A new cache on the same folder starts with empty memory, so the bytes can come only from
        // the file if the request count stays 1.
        _cache = std::make_unique<ProductImageCache>(std::make_unique<FileImageStore>(_root->path()));
        QCOMPARE(load("/a.png"), png(7));
        QCOMPARE(_host->requestCount("/a.png"), 1);
    }

    void emptyFileIsFetchedAgain()
    {
        _host->serve("/a.png", ImageHostReply::image(png(3)));
        QFile empty(QDir(folder()).filePath(ProductImageCache::keyFor("loja", _host->url("/a.png"))));
        QVERIFY(QDir().mkpath(folder()));
        // Opening for writing and closing at once leaves a file of 0 bytes under the image's key,
        // which must count as a miss and not as an image.
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QCOMPARE(load("/a.png"), png(3));
        QCOMPARE(_host->requestCount("/a.png"), 1);
        // Opened again by name, this reads whatever file now stands there, so it shows that the
        // download replaced the empty one.
        QVERIFY(empty.open(QIODevice::ReadOnly));
        QCOMPARE(empty.readAll(), png(3));
    }

    void scopesAreKeptApart()
    {
        _host->serve("/a.png", ImageHostReply::image(png(4)));
        load("/a.png", "empresa1");
        load("/a.png", "empresa2");
        QCOMPARE(_host->requestCount("/a.png"), 2);
        QCOMPARE(files().size(), 2);
    }

    void failureReachesEveryWaiterAndIsNotKept()
    {
        _cache->setDownloadLimit(300ms);
        auto stalled = ImageHostReply::image("never", "image/png");
        // The reply announces 100 bytes, sends the 5 of "never" and stalls, so the 300 ms limit is
        // what ends the download.
        stalled.announcedLength = 100;
        stalled.stallAfterBody = true;
        _host->serve("/a.png", stalled);
        auto first = _cache->load("loja", _host->url("/a.png"));
        auto second = _cache->load("loja", _host->url("/a.png"));
        QVERIFY_THROWS_EXCEPTION(PosException, syncAwait(std::move(first)));
        QVERIFY_THROWS_EXCEPTION(PosException, syncAwait(std::move(second)));
        QCOMPARE(_host->requestCount("/a.png"), 1);
        QCOMPARE(files(), QStringList());

        _host->serve("/a.png", ImageHostReply::image(png(5)));
        QCOMPARE(load("/a.png"), png(5));
        // The second request shows that the failure was not remembered for this key.
        QCOMPARE(_host->requestCount("/a.png"), 2);
    }

    void networkFailureIsGiven()
    {
        const QUrl closedPort("https://127.0.0.1:1/a.png");
        // The text after the prefix comes from the network layer and is left out of the
        // comparison. The prefix differs from the "Bad state: " of a refused reply.
        QVERIFY(failureOf("loja", closedPort).startsWith("Exception: "));
    }

    void clearAllEmptiesMemoryAndDisk()
    {
        _host->serve("/a.png", ImageHostReply::image(png(6)));
        load("/a.png");
        QCOMPARE(files().size(), 1);
        syncAwait(_cache->clearAll());
        QVERIFY(QDir(folder()).exists());
        QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QCOMPARE(load("/a.png"), png(6));
        // A copy left in memory or on disk would have answered the load and kept the count at 1.
        QCOMPARE(_host->requestCount("/a.png"), 2);
    }

    void clearAllDuringALoadLetsItFinish()
    {
        auto slow = ImageHostReply::image(png(8));
        // The delay keeps the download under way while clearAll runs.
        slow.delay = 200ms;
        _host->serve("/a.png", slow);
        auto pending = _cache->load("loja", _host->url("/a.png"));
        syncAwait(_cache->clearAll());
        QCOMPARE(syncAwait(std::move(pending)), png(8));
        QCOMPARE(load("/a.png"), png(8)); // kept in memory by the load that finished
        QCOMPARE(_host->requestCount("/a.png"), 1);
    }
};

QTEST_GUILESS_MAIN(TstProductImageCache)
#include "tst_product_image_cache.moc"
