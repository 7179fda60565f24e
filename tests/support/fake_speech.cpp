/*
 * Lets speech be tested without sound. A factory hands out engines that take their behaviour from
 * one shared script and log their calls to it. The engines and the pending timers hold a plain
 * pointer to the script, so it must outlive both. How speak ends depends on an earlier
 * awaitSpeakCompletion on the same engine.
 */
#include "fake_speech.h"

#include "pos_error.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

namespace {
class FakeSpeechEngine final : public SpeechEngine
{
public:
    explicit FakeSpeechEngine(FakeSpeech *script) : _script(script)
    {
        ++_script->enginesCreated;
        ++_script->enginesAlive;
    }
    ~FakeSpeechEngine() override { --_script->enginesAlive; }

    QCoro::Task<QList<SpeechVoice>> voices() override
    {
        // After the sleep only this local is used, so the engine may be destroyed during the wait.
        auto *script = _script;
        if (script->voicesDelay.count() > 0)
            co_await QCoro::sleepFor(script->voicesDelay);
        if (script->failVoices)
            throw PosException(QStringLiteral("voices failed"));
        co_return QList<SpeechVoice>(script->installed); // a copy: GCC 12 moves from a co_returned member
    }
    QCoro::Task<void> awaitSpeakCompletion(bool on) override
    {
        _awaitCompletion = on;
        _script->calls << (on ? QStringLiteral("completion:on") : QStringLiteral("completion:off"));
        co_return;
    }
    QCoro::Task<void> setVolume(double volume) override
    {
        _script->calls << QStringLiteral("volume:%1").arg(volume);
        co_return;
    }
    QCoro::Task<void> setLanguage(QString tag) override
    {
        // Thrown before logging, so a refused call leaves no entry in the log.
        if (_script->failLanguage)
            throw PosException(QStringLiteral("language failed"));
        _script->calls << QStringLiteral("language:") + tag;
        co_return;
    }
    QCoro::Task<void> setVoice(SpeechVoice voice) override
    {
        if (_script->failVoice)
            throw PosException(QStringLiteral("voice failed"));
        _script->calls << QStringLiteral("voice:%1|%2").arg(voice.name, voice.locale);
        co_return;
    }
    QCoro::Task<void> speak(QString text) override
    {
        auto *script = _script;
        if (script->failSpeak)
            throw PosException(QStringLiteral("speak failed"));
        script->calls << QStringLiteral("speak:") + text;
        // With a speakDuration of 50 ms and completion on, the task ends after the "spoken:"
        // entry. With completion off it ends at once, and the entry follows some 50 ms later from
        // the event loop. Even a duration of zero goes through the event loop there, so "spoken:"
        // comes after speak has returned.
        if (_awaitCompletion) {
            if (script->speakDuration.count() > 0)
                co_await QCoro::sleepFor(script->speakDuration);
            script->calls << QStringLiteral("spoken:") + text;
        } else {
            // Without completion the request returns while the text is still being spoken.
            QTimer::singleShot(script->speakDuration, [script, text] { script->calls << QStringLiteral("spoken:") + text; });
        }
    }
    QCoro::Task<void> stop() override
    {
        _script->calls << QStringLiteral("stop");
        co_return;
    }

private:
    FakeSpeech *_script;
    bool _awaitCompletion = false;
};
} // namespace

FakeSpeech::FakeSpeech()
{
    SpeechEngine::setFactory([this] { return std::make_unique<FakeSpeechEngine>(this); });
}

FakeSpeech::~FakeSpeech()
{
    SpeechEngine::setFactory({});
}
