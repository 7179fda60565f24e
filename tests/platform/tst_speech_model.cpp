// Which model recognises a locale, and what a model folder must hold.
#include "speech_model.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString packaged = QString::fromUtf8(packagedEnglishModelFolder);

void write(const QString &path, const QByteArray &content)
{
    // Makes the missing parent folders first, as QFile creates none. Opening with WriteOnly
    // empties an existing file, which lets a test replace one that writeModel wrote. A failed
    // QVERIFY here leaves only this helper; the test calling it goes on, already marked as failed.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A folder laid out as a model: an acoustic model whose files begin as PocketSphinx's do, a language model and a
// dictionary.
void writeModel(const QString &folder, const QString &acoustic = QStringLiteral("pt-pt"))
{
    // With an empty name the acoustic files go into the folder itself, beside the language model
    // and the dictionary.
    const QString am = acoustic.isEmpty() ? folder : folder + u'/' + acoustic;
    write(am + QStringLiteral("/mdef"), "BMDF\1\0\0\0");
    for (const char *name : {"means", "variances", "transition_matrices", "mixture_weights"})
        write(am + u'/' + QString::fromLatin1(name), "s3\nversion 1.0\n");
    // A decoy: it also ends in .lm.bin, and by character code it sorts before pt-pt.lm.bin ('-'
    // comes before '.'), so taking the first match would pick the phonetic model.
    write(folder + QStringLiteral("/pt-pt-phone.lm.bin"), "phones");
    write(folder + QStringLiteral("/pt-pt.lm.bin"), "Trie Language Model");
    write(folder + QStringLiteral("/pt-pt.dict"), "olá O L A\n");
}
} // namespace

class TstSpeechModel : public QObject
{
    Q_OBJECT
private slots:
    void packagedEnglish_data();
    void packagedEnglish();
    void noModelForOtherLocales();
    void configuredFolder();
    void acousticModelInTheFolderItself();
    void foldersThatHoldNoModel_data();
    void foldersThatHoldNoModel();
    void settingsKeys();
};

void TstSpeechModel::packagedEnglish_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("en-US") << "en-US";
    QTest::newRow("en, as the configuration writes English") << "en";
    QTest::newRow("en-GB") << "en-GB";
    QTest::newRow("en_US") << "en_US";
}

void TstSpeechModel::packagedEnglish()
{
    QFETCH(QString, locale);
    // nullopt means that no folder is configured, the one case in which the packaged model may be
    // used.
    const auto model = speechModelFor(locale, std::nullopt);
    QVERIFY(model);
    QCOMPARE(model->acousticModel, packaged + QStringLiteral("/en-us"));
    QCOMPARE(model->languageModel, packaged + QStringLiteral("/en-us.lm.bin")); // not the phonetic one beside it
    QCOMPARE(model->dictionary, packaged + QStringLiteral("/cmudict-en-us.dict"));
}

void TstSpeechModel::noModelForOtherLocales()
{
    // "english" shows that the language part has to match as a whole: beginning with "en" is not
    // enough.
    for (const char *locale : {"pt-PT", "pt", "es-ES", "", "english"})
        QVERIFY2(!speechModelFor(QString::fromLatin1(locale), std::nullopt), locale);
}

void TstSpeechModel::configuredFolder()
{
    QTemporaryDir folder;
    writeModel(folder.path());
    const auto model = speechModelFor(QStringLiteral("pt-PT"), folder.path());
    QVERIFY(model);
    QCOMPARE(model->acousticModel, folder.filePath(QStringLiteral("pt-pt")));
    QCOMPARE(model->languageModel, folder.filePath(QStringLiteral("pt-pt.lm.bin")));
    QCOMPARE(model->dictionary, folder.filePath(QStringLiteral("pt-pt.dict")));

    // A folder configured for English is taken in place of the packaged model; one that holds none gives none.
    QCOMPARE(speechModelFor(QStringLiteral("en-GB"), folder.path()), model);
    QTemporaryDir empty;
    // A configured folder without a model does not fall back to the packaged one, even for
    // English.
    QVERIFY(!speechModelFor(QStringLiteral("en-GB"), empty.path()));
}

void TstSpeechModel::acousticModelInTheFolderItself()
{
    QTemporaryDir folder;
    writeModel(folder.path(), QString());
    const auto model = speechModelIn(folder.path());
    QVERIFY(model);
    // Compared as QDir, so that two spellings of one folder, such as with a final slash, count as
    // equal.
    QCOMPARE(QDir(model->acousticModel), QDir(folder.path()));
}

void TstSpeechModel::foldersThatHoldNoModel_data()
{
    QTest::addColumn<QString>("removed");
    // What to write over mdef after the removal; empty leaves the file as it is.
    QTest::addColumn<QByteArray>("mdef");
    QTest::newRow("no dictionary") << "pt-pt.dict" << QByteArray("BMDF");
    QTest::newRow("no language model") << "pt-pt.lm.bin" << QByteArray("BMDF");
    // Left empty here because writing mdef again would bring back the very file this row removes.
    QTest::newRow("no acoustic model") << "pt-pt/mdef" << QByteArray();
    QTest::newRow("no means") << "pt-pt/means" << QByteArray("BMDF");
    QTest::newRow("no mixture weights") << "pt-pt/mixture_weights" << QByteArray("BMDF");
    // PocketSphinx would end the program on these.
    QTest::newRow("a model definition of another kind") << "" << QByteArray("<html>");
}

void TstSpeechModel::foldersThatHoldNoModel()
{
    QFETCH(QString, removed);
    QFETCH(QByteArray, mdef);
    QTemporaryDir folder;
    writeModel(folder.path());
    // The removal comes before the rewriting of mdef, and each row spoils one thing only, so a
    // folder accepted by mistake points to the check that is lacking.
    if (!removed.isEmpty())
        QVERIFY(QFile::remove(folder.filePath(removed)));
    if (!mdef.isEmpty())
        write(folder.filePath(QStringLiteral("pt-pt/mdef")), mdef);
    QVERIFY(!speechModelIn(folder.path()));
    QVERIFY(!speechModelFor(QStringLiteral("pt-PT"), folder.path()));
}

void TstSpeechModel::settingsKeys()
{
    // The order matters: the key for the full locale comes before the one for its language alone.
    QCOMPARE(speechModelSettingsKeys(QStringLiteral("pt-PT")),
             (QStringList{"speechModels/pt-PT", "speechModels/pt"}));
    // Spaces are trimmed and the underscore becomes a hyphen: " pt_BR " gives pt-BR, then pt.
    QCOMPARE(speechModelSettingsKeys(QStringLiteral(" pt_BR ")),
             (QStringList{"speechModels/pt-BR", "speechModels/pt"}));
    // A locale that is only a language gives one key, not the same key twice.
    QCOMPARE(speechModelSettingsKeys(QStringLiteral("pt")), QStringList{"speechModels/pt"});
    QVERIFY(speechModelSettingsKeys(QString()).isEmpty());
}

QTEST_GUILESS_MAIN(TstSpeechModel)
#include "tst_speech_model.moc"
