// The recogniser that SpeechRecognizer::create makes: the recognition module's, loaded then and not before, with
// the model folders that the settings name. This binary links no implementation of the port.
#include "loaded_objects.h"
#include "speech_model.h"
#include "speech_recognizer.h"
#include "sync_await.h"
#include "test_context.h"

#include <QTest>

namespace {
bool isLoaded(const QString &prefix)
{
    return loaded(loadedObjects(), prefix);
}
} // namespace

class TstSpeechRecognizerModule : public QObject
{
    Q_OBJECT
private slots:
    void loadedWhenARecognizerIsMade();
};

void TstSpeechRecognizerModule::loadedWhenARecognizerIsMade()
{
    QVERIFY(!isLoaded(QStringLiteral("libveltaro_speech_recognizer.")));
    QVERIFY(!isLoaded(QStringLiteral("libpocketsphinx.")));
    TestContext context;
    const QString packaged = QString::fromUtf8(packagedEnglishModelFolder);
    context.settings.values.insert(QStringLiteral("speechModels/pt"), packaged);
    context.settings.values.insert(QStringLiteral("speechModels/es-ES"), QStringLiteral("/nowhere"));

    const std::unique_ptr<SpeechRecognizer> recognizer = SpeechRecognizer::create();
    QVERIFY(isLoaded(QStringLiteral("libveltaro_speech_recognizer.")));
    QVERIFY(isLoaded(QStringLiteral("libpocketsphinx.")));

    // Whether this machine has a microphone decides for English; Portuguese, whose language the settings give the
    // same model, answers alike; a folder that holds no model and a locale without one answer no.
    const bool english = syncAwait(recognizer->initialize(QStringLiteral("en-US")));
    QCOMPARE(syncAwait(recognizer->initialize(QStringLiteral("pt-PT"))), english);
    QCOMPARE(syncAwait(recognizer->initialize(QStringLiteral("pt-BR"))), english);
    QVERIFY(!syncAwait(recognizer->initialize(QStringLiteral("es-ES"))));
    QVERIFY(!syncAwait(recognizer->initialize(QStringLiteral("de-DE"))));
    QVERIFY(!recognizer->isListening());
    if (!english)
        QVERIFY_THROWS_EXCEPTION(StateError, syncAwait(recognizer->listen(QStringLiteral("en-US"), SpeechListenOptions{},
                                                                          {}, {})));
}

QTEST_MAIN(TstSpeechRecognizerModule)
#include "tst_speech_recognizer_module.moc"
