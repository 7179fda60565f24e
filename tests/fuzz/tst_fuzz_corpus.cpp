// Replays every input of tests/fuzz/corpus through the entry point its folder names, with the ordinary compiler:
// the seeds and every input that ever found a fault keep being read without a fuzzer.
#include "fuzz_entry_points.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

const QString corpus = QStringLiteral(VELTARO_FUZZ_CORPUS);

QStringList folders()
{
    return QDir(corpus).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList inputsOf(const QString &folder)
{
    return QDir(corpus + u'/' + folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TstFuzzCorpus : public QObject
{
    Q_OBJECT
private slots:
    // A folder without its entry point would never be replayed, an entry point without seeds never fuzzed well.
    void everyFolderHasItsEntryPointAndSeeds()
    {
        QStringList names;
        for (const auto &entryPoint : FuzzEntryPoints::all())
            names << entryPoint.name;
        names.sort();
        QCOMPARE(folders(), names);
        for (const auto &name : names)
            QVERIFY2(!inputsOf(name).isEmpty(), qPrintable(name));
    }

    void replay_data()
    {
        QTest::addColumn<QString>("entryPoint");
        QTest::addColumn<QString>("path");
        for (const auto &folder : folders())
            for (const auto &input : inputsOf(folder))
                QTest::newRow(qPrintable(folder + u'/' + input)) << folder << corpus + u'/' + folder + u'/' + input;
    }

    void replay()
    {
        QFETCH(QString, entryPoint);
        QFETCH(QString, path);
        const auto *found = FuzzEntryPoints::find(entryPoint);
        QVERIFY(found);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray input = file.readAll();
        found->run(input); // a fault aborts or throws out of here
    }
};

QTEST_GUILESS_MAIN(TstFuzzCorpus)
#include "tst_fuzz_corpus.moc"
