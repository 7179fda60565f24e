// The resources the program reads while it starts, as they are compiled into it: the splash art's rows carry no
// per-row filter and it reads as an opaque picture, and nothing the splash or the login form reads is compressed with
// zstd (reading it would bring in the zstd decoder, which nothing else of the start needs). The translations are
// given packed as they lie.
#include "asset_source.h"
#include "sync_await.h"

#include <QByteArray>
#include <QImage>
#include <QResource>
#include <QTest>
#include <QtEndian>

using namespace Qt::Literals::StringLiterals;

class TstStartupAssets : public QObject
{
    Q_OBJECT
private slots:
    void theSplashArtsRowsCarryNoFilter()
    {
        const QResource art(u":/assets/classic/pos_loading_art_clean.png"_s);
        QVERIFY(art.isValid());
        const QByteArray png = art.uncompressedData();
        QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
        quint32 width = 0, height = 0;
        QByteArray idat;
        for (qsizetype at = 8; at + 12 <= png.size();) {
            const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
            const QByteArray kind = png.mid(at + 4, 4);
            const QByteArray data = png.mid(at + 8, length);
            if (kind == "IHDR") {
                width = qFromBigEndian<quint32>(data.constData());
                height = qFromBigEndian<quint32>(data.constData() + 4);
                QCOMPARE(int(data.at(8)), 8); // bits a channel
                QCOMPARE(int(data.at(9)), 2); // RGB, opaque
            } else if (kind == "IDAT") {
                idat += data;
            }
            at += 12 + length;
        }
        QVERIFY(width > 0 && height > 0);
        const qsizetype stride = 1 + 3 * qsizetype(width);
        QByteArray sized(4, '\0');
        qToBigEndian<quint32>(quint32(stride * height), sized.data()); // qUncompress wants the size first
        const QByteArray rows = qUncompress(sized + idat);
        QCOMPARE(rows.size(), stride * qsizetype(height));
        for (quint32 row = 0; row < height; ++row)
            QVERIFY2(rows.at(row * stride) == 0, qPrintable(u"row %1 has filter %2"_s.arg(row).arg(int(rows.at(row * stride)))));
    }

    // The splash art reads with the PNG reader, named by its format, as an opaque picture.
    void theSplashArtReadsAsAnOpaquePicture()
    {
        const QImage art = ResourceAssetSource::readPng(u"assets/classic/pos_loading_art_clean.png"_s);
        QVERIFY(!art.isNull());
        QVERIFY(!art.hasAlphaChannel());
        QVERIFY(ResourceAssetSource::readPng(u"assets/none.png"_s).isNull());
    }

    void whatTheStartReadsIsNotCompressedWithZstd_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *path : {":/assets/classic/pos_loading_art_clean.png", ":/assets/classic/pos_loading_paga.gif",
                                 ":/assets/logo.png", ":/assets/pos_translations.json", ":/assets/pos_language_names.json",
                                 ":/assets/pos_message_keys.json", ":/assets/styles/session.json",
                                 ":/assets/styles/session.qss", ":/localization/tables/login/pt.json"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }
    void whatTheStartReadsIsNotCompressedWithZstd()
    {
        QFETCH(QString, path);
        const QResource resource(path);
        QVERIFY(resource.isValid());
        QVERIFY(resource.compressionAlgorithm() != QResource::ZstdCompression);
    }

    void aFileCompressedWithZlibIsGivenPackedWhereItLies()
    {
        ResourceAssetSource assets;
        const QString path = u"assets/pos_translations.json"_s;
        const QResource resource(u":/"_s + path);
        QCOMPARE(resource.compressionAlgorithm(), QResource::ZlibCompression);
        const QByteArray packed = syncAwait(assets.loadPacked(path));
        QCOMPARE(static_cast<const void *>(packed.constData()), static_cast<const void *>(resource.data()));
        const QByteArray file = syncAwait(assets.load(path));
        QVERIFY(file.startsWith('{'));
        QCOMPARE(qUncompress(packed), file);

        // A file kept as it is comes packed all the same; what is not there fails as `load` does.
        const QResource plain(u":/assets/Roboto-Regular.ttf"_s);
        QCOMPARE(plain.compressionAlgorithm(), QResource::NoCompression);
        QCOMPARE(qUncompress(syncAwait(assets.loadPacked(u"assets/Roboto-Regular.ttf"_s))),
                 syncAwait(assets.load(u"assets/Roboto-Regular.ttf"_s)));
        QVERIFY_THROWS_EXCEPTION(StateError, syncAwait(assets.loadPacked(u"assets/none.json"_s)));
        QVERIFY_THROWS_EXCEPTION(StateError, syncAwait(assets.load(u"assets"_s)));
    }
};

QTEST_MAIN(TstStartupAssets)
#include "tst_startup_assets.moc"
