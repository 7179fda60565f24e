/*
 * Checks the calls that preparing a speech engine makes, their order, and that awaited speech then
 * lasts until the text is spoken.
 */
#include "fake_speech.h"
#include "pos_tts_service.h"
#include "sync_await.h"

#include <QTest>

using namespace std::chrono_literals;

class TstPosTtsService : public QObject
{
    Q_OBJECT
private slots:
    void prepareAsksForCompletionThenFullVolume()
    {
        FakeSpeech speech;
        auto engine = SpeechEngine::create();
        syncAwait(PosTtsService::prepare(engine.get()));
        QCOMPARE(speech.calls, (QStringList{"completion:on", "volume:1"}));
    }

    void afterPrepareSpeakingEndsOnlyWhenSpoken()
    {
        FakeSpeech speech;
        speech.speakDuration = 30ms;
        auto engine = SpeechEngine::create();
        syncAwait(PosTtsService::prepare(engine.get()));
        syncAwait(engine->speak(QStringLiteral("Olá.")));
        // The first two calls belong to prepare. "spoken" must already be recorded when the await
        // returns, 30 ms after speaking began.
        QCOMPARE(speech.calls.mid(2), (QStringList{"speak:Olá.", "spoken:Olá."}));
    }
};

QTEST_GUILESS_MAIN(TstPosTtsService)
#include "tst_pos_tts_service.moc"
