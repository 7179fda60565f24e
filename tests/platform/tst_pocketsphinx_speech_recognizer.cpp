// Speech recognition on PocketSphinx with the packaged English model, fed from a recorded microphone: PocketSphinx's
// own test recording "go forward ten meters".
#include "pocketsphinx_decoder.h"
#include "pocketsphinx_speech_recognizer.h"
#include "pos_error.h"
#include "recorded_microphone.h"
#include "sync_await.h"

#include <QTest>

namespace {
const QString goForward = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");
// In milliseconds, an upper bound only: the QTRY macros go on as soon as their condition holds.
constexpr int decodeTimeout = 60000;

// What a listener was told.
struct Listener
{
    QList<SpeechRecognitionResult> results;
    int failures = 0;

    // The handler captures `this`, so the listener must stay where it is for as long as the
    // recognizer may call it.
    SpeechRecognizer::ResultHandler onResult()
    {
        return [this](const SpeechRecognitionResult &result) { results << result; };
    }
    SpeechRecognizer::FailureHandler onFailure()
    {
        return [this] { ++failures; };
    }
    bool heardFinal() const { return !results.isEmpty() && results.last().isFinal; }
    // Looks at the first result, so it stays true after the final one has followed, and is false
    // when the final result came alone.
    bool heardPartial() const { return !results.isEmpty() && !results.first().isFinal; }
};

// The packaged engine, failing at the given steps of decoding.
class FailingDecoder final : public SpeechDecoder
{
public:
    FailingDecoder(std::unique_ptr<SpeechDecoder> engine, std::shared_ptr<std::atomic<int>> failAtStep)
        : _engine(std::move(engine)), _failAtStep(std::move(failAtStep))
    {
    }
    // Leaves `_steps` as it is: steps are counted over the decoder's whole life, not for each
    // utterance.
    void reset() override { _engine->reset(); }
    Step decode(const QByteArray &samples) override
    {
        // Steps count from 1, and only an exact match fails. With 4, steps 1 to 3 reach the
        // engine, the fourth reports a failure without the engine seeing its samples, and the
        // fifth and later ones reach it again, in a following utterance too.
        if (++_steps == _failAtStep->load()) {
            _engine->reset();
            Step failed;
            failed.failed = true;
            return failed;
        }
        return _engine->decode(samples);
    }

private:
    std::unique_ptr<SpeechDecoder> _engine;
    std::shared_ptr<std::atomic<int>> _failAtStep;
    int _steps = 0;
};

// The options hold a reference to the microphone, so it must outlive any recognizer made from
// them; the tests declare it first for that reason. The result is a plain value that a test can
// alter before passing it on.
PocketSphinxSpeechRecognizer::Options playing(RecordedMicrophone &microphone)
{
    PocketSphinxSpeechRecognizer::Options options;
    options.audioInput = [&microphone] { return microphone.input(); };
    return options;
}

// Gives the English model's folder for pt-PT, so that a configured folder can be tried without a
// Portuguese model installed. Any other locale gets nullopt, meaning no folder is configured.
QCoro::Task<std::optional<QString>> packagedModelForPortuguese(QString localeId)
{
    if (localeId == u"pt-PT")
        co_return QString::fromUtf8(packagedEnglishModelFolder);
    co_return std::nullopt;
}
} // namespace

class TstPocketSphinxSpeechRecognizer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void partialResultsThenTheFinalOne();
    void noModelForTheLocale();
    void aModelFolderConfiguredForTheLocale();
    void noMicrophone();
    void microphoneFailsMidUtterance();
    void engineFailsMidUtterance();
    void stoppedWhileListening();
    void deletedWhileDecoding();

private:
    // Read once in initTestCase; each test builds its own microphone from it and so starts with
    // the whole recording.
    QByteArray _goForward;
};

void TstPocketSphinxSpeechRecognizer::initTestCase()
{
    _goForward = RecordedMicrophone::readRaw(goForward);
    // When initTestCase fails, Qt Test runs none of the test functions, so they can rely on a
    // recording that is not empty.
    QVERIFY2(!_goForward.isEmpty(), "pocketsphinx-testdata is not installed");
}

void TstPocketSphinxSpeechRecognizer::partialResultsThenTheFinalOne()
{
    RecordedMicrophone microphone(_goForward);
    PocketSphinxSpeechRecognizer recognizer(playing(microphone));
    QVERIFY(syncAwait(recognizer.initialize(QStringLiteral("en-US"))));
    QVERIFY(!recognizer.isListening());

    Listener listener;
    syncAwait(recognizer.listen(QStringLiteral("en-US"), SpeechListenOptions{}, listener.onResult(),
                                listener.onFailure()));
    QVERIFY(recognizer.isListening());
    // One start in all, counted after both calls, so initialize() has not started the microphone
    // by itself.
    QCOMPARE(microphone.starts, 1);
    QTRY_VERIFY_WITH_TIMEOUT(listener.heardFinal(), decodeTimeout);

    // Partial results while the words come, each new, then the final one, the number in digits.
    QVERIFY2(listener.results.size() >= 2, "no partial result");
    // Stops before the last result, which is the final one. With three results it checks 0 and 1,
    // comparing 1 with 0; the final one is not compared, as it may repeat the words of the last
    // partial result.
    for (qsizetype i = 0; i + 1 < listener.results.size(); ++i) {
        QVERIFY(!listener.results.at(i).isFinal);
        QVERIFY(!listener.results.at(i).words.isEmpty());
        if (i > 0)
            QVERIFY(listener.results.at(i).words != listener.results.at(i - 1).words);
    }
    // The exact words can be asked for because this is the engine's first utterance; the tests
    // that listen a second time check only how the text begins.
    QCOMPARE(listener.results.last().words, QStringLiteral("go forward 10 meters"));
    // The confirmation mode: the utterance's end ends listening, and the microphone is let go.
    QVERIFY(!recognizer.isListening());
    QVERIFY(!microphone.reading);
    QCOMPARE(listener.failures, 0);
}

void TstPocketSphinxSpeechRecognizer::noModelForTheLocale()
{
    RecordedMicrophone microphone(_goForward);
    PocketSphinxSpeechRecognizer recognizer(playing(microphone));
    QVERIFY(!syncAwait(recognizer.initialize(QStringLiteral("pt-PT"))));
    Listener listener;
    QVERIFY_THROWS_EXCEPTION(StateError, syncAwait(recognizer.listen(QStringLiteral("pt-PT"), SpeechListenOptions{},
                                                                     listener.onResult(), listener.onFailure())));
    QVERIFY(!recognizer.isListening());
    // The refusal comes before the microphone is touched, although one is available.
    QCOMPARE(microphone.starts, 0);

    // Nor with the packaged model moved away.
    auto options = playing(microphone);
    options.packagedEnglishFolder = QStringLiteral("/nowhere");
    PocketSphinxSpeechRecognizer withoutModel(options);
    QVERIFY(!syncAwait(withoutModel.initialize(QStringLiteral("en-US"))));
}

void TstPocketSphinxSpeechRecognizer::aModelFolderConfiguredForTheLocale()
{
    RecordedMicrophone microphone(_goForward);
    auto options = playing(microphone);
    // The same locale is refused in noModelForTheLocale, where this option is not set, so success
    // here comes from the configured folder.
    options.configuredModelFolder = &packagedModelForPortuguese;
    PocketSphinxSpeechRecognizer recognizer(options);
    QVERIFY(syncAwait(recognizer.initialize(QStringLiteral("pt-PT"))));
    QVERIFY(!syncAwait(recognizer.initialize(QStringLiteral("pt-BR"))));
}

void TstPocketSphinxSpeechRecognizer::noMicrophone()
{
    RecordedMicrophone microphone(_goForward);
    microphone.available = false;
    PocketSphinxSpeechRecognizer recognizer(playing(microphone));
    QVERIFY(!syncAwait(recognizer.initialize(QStringLiteral("en-US"))));
    Listener listener;
    // A microphone missing from the outset is an exception from listen(), whereas one that fails
    // later is reported through the failure handler, as the next test shows.
    QVERIFY_THROWS_EXCEPTION(StateError, syncAwait(recognizer.listen(QStringLiteral("en-US"), SpeechListenOptions{},
                                                                     listener.onResult(), listener.onFailure())));
    QVERIFY(!recognizer.isListening());
}

void TstPocketSphinxSpeechRecognizer::microphoneFailsMidUtterance()
{
    RecordedMicrophone microphone(_goForward);
    microphone.failAfterBlocks = 12; // in the middle of "forward"
    PocketSphinxSpeechRecognizer recognizer(playing(microphone));
    Listener listener;
    // Called without initialize() before it: listen() has to get the model ready by itself, here
    // and in the tests below.
    syncAwait(recognizer.listen(QStringLiteral("en-US"), SpeechListenOptions{}, listener.onResult(),
                                listener.onFailure()));
    // listen() has already completed by the time the blocks run out, so the failure can reach the
    // caller only through the handler.
    QTRY_COMPARE_WITH_TIMEOUT(listener.failures, 1, decodeTimeout);
    QVERIFY(!recognizer.isListening());
    QVERIFY(!listener.heardFinal());
}

void TstPocketSphinxSpeechRecognizer::engineFailsMidUtterance()
{
    RecordedMicrophone microphone(_goForward);
    auto options = playing(microphone);
    const auto failAtStep = std::make_shared<std::atomic<int>>(4);
    options.openDecoder = [failAtStep](const SpeechModel &model) -> std::unique_ptr<SpeechDecoder> {
        auto engine = PocketSphinxDecoder::open(model);
        // An engine that does not open is passed on as nullptr rather than wrapped, since
        // FailingDecoder calls its engine unchecked.
        return engine ? std::make_unique<FailingDecoder>(std::move(engine), failAtStep) : nullptr;
    };
    PocketSphinxSpeechRecognizer recognizer(options);
    Listener failing;
    syncAwait(recognizer.listen(QStringLiteral("en-US"), SpeechListenOptions{}, failing.onResult(),
                                failing.onFailure()));
    QTRY_COMPARE_WITH_TIMEOUT(failing.failures, 1, decodeTimeout);
    QVERIFY(!recognizer.isListening());
    QVERIFY(!microphone.reading);
    QVERIFY(!failing.heardFinal());

    // Listening again starts a new utterance on the same engine. (Its words may differ a little from a first
    // hearing: the engine keeps adapting to the sound of the voice from one utterance to the next.)
    Listener again;
    syncAwait(recognizer.listen(QStringLiteral("en-US"), SpeechListenOptions{}, again.onResult(), again.onFailure()));
    // This also shows that the decoder was kept: a newly opened one would count its steps from 1
    // and fail again at the fourth.
    QTRY_VERIFY_WITH_TIMEOUT(again.heardFinal(), decodeTimeout);
    QVERIFY2(again.results.last().words.startsWith(u"go forward"), qPrintable(again.results.last().words));
    QCOMPARE(again.failures, 0);
    // Still 1 after a whole second utterance, so nothing from it went to the first listener's
    // handlers.
    QCOMPARE(failing.failures, 1);
}

void TstPocketSphinxSpeechRecognizer::stoppedWhileListening()
{
    RecordedMicrophone microphone(_goForward);
    PocketSphinxSpeechRecognizer recognizer(playing(microphone));
    Listener stopped;
    syncAwait(recognizer.listen(QStringLiteral("en-US"), SpeechListenOptions{}, stopped.onResult(),
                                stopped.onFailure()));
    // Waiting for a partial result places the stop after decoding has begun to yield words, not
    // before the first block.
    QTRY_VERIFY_WITH_TIMEOUT(stopped.heardPartial(), decodeTimeout);
    syncAwait(recognizer.stop());
    QVERIFY(!recognizer.isListening());
    QVERIFY(!microphone.reading);
    const qsizetype heardBeforeStop = stopped.results.size();

    // The next listening hears the recording from its start, and the stopped one hears nothing more.
    Listener next;
    syncAwait(recognizer.listen(QStringLiteral("en-US"), SpeechListenOptions{}, next.onResult(), next.onFailure()));
    QTRY_VERIFY_WITH_TIMEOUT(next.heardFinal(), decodeTimeout);
    QVERIFY2(next.results.last().words.startsWith(u"go forward"), qPrintable(next.results.last().words));
    // Compared only after another full utterance, which gives any late result of the stopped one
    // time to arrive.
    QCOMPARE(stopped.results.size(), heardBeforeStop);
    QCOMPARE(stopped.failures, 0);
}

void TstPocketSphinxSpeechRecognizer::deletedWhileDecoding()
{
    RecordedMicrophone microphone(_goForward);
    auto recognizer = std::make_unique<PocketSphinxSpeechRecognizer>(playing(microphone));
    Listener listener;
    syncAwait(recognizer->listen(QStringLiteral("en-US"), SpeechListenOptions{}, listener.onResult(),
                                 listener.onFailure()));
    QTRY_VERIFY_WITH_TIMEOUT(listener.heardPartial(), decodeTimeout);
    // The microphone and the listener both outlive the recognizer here, so they can still be
    // checked after its deletion.
    recognizer.reset();
    QVERIFY(!microphone.reading);
    const qsizetype heard = listener.results.size();
    // Delivers whatever was already queued when the recognizer went; a result still on its way to
    // the listener would raise the count.
    QCoreApplication::processEvents();
    QCOMPARE(listener.results.size(), heard);
}

// A QCoreApplication is enough, as these tests need an event loop but no widgets.
QTEST_GUILESS_MAIN(TstPocketSphinxSpeechRecognizer)
#include "tst_pocketsphinx_speech_recognizer.moc"
