/*
 * Simulates speech recognition driven by the test. The recognisers hold no state of their own:
 * listen stores its callbacks in the shared owner, and hear or fail fires them later. A new listen
 * therefore replaces the previous one, even one from another recogniser, and the owner must
 * outlive them all.
 */
#include "fake_speech_recognizer.h"

#include "pos_error.h"

class FakeSpeechRecognizer final : public SpeechRecognizer
{
public:
    explicit FakeSpeechRecognizer(FakeSpeechRecognition *owner) : _owner(owner) {}

    QCoro::Task<bool> initialize(QString localeId) override
    {
        _owner->calls << QStringLiteral("initialize:") + localeId;
        co_return _owner->available;
    }
    QCoro::Task<void> listen(QString localeId, SpeechListenOptions options, ResultHandler onResult,
                             FailureHandler onFailure) override
    {
        _owner->calls << QStringLiteral("listen:") + localeId;
        // The attempt is already logged, but the earlier callbacks and the listening flag stay as
        // they were.
        if (!_owner->available)
            throw StateError(speechNotAvailableMessage());
        _owner->lastOptions = options;
        _owner->_handler = std::move(onResult);
        _owner->_onFailure = std::move(onFailure);
        _owner->listening = true;
        co_return;
    }
    QCoro::Task<void> stop() override
    {
        _owner->calls << QStringLiteral("stop");
        _owner->listening = false;
        _owner->_handler = {};
        _owner->_onFailure = {};
        co_return;
    }
    bool isListening() const override { return _owner->listening; }

private:
    FakeSpeechRecognition *_owner;
};

FakeSpeechRecognition::FakeSpeechRecognition()
{
    SpeechRecognizer::setFactory([this] { return std::make_unique<FakeSpeechRecognizer>(this); });
}

FakeSpeechRecognition::~FakeSpeechRecognition()
{
    SpeechRecognizer::setFactory({});
}

void FakeSpeechRecognition::hear(const QString &words, bool isFinal)
{
    // Copied first, because a final result clears the stored callbacks before the call. The
    // listener can then start listening again from inside its handler without the new callbacks
    // being wiped.
    const auto handler = _handler;
    if (isFinal) {
        listening = false;
        _handler = {};
        _onFailure = {};
    }
    if (handler)
        handler(SpeechRecognitionResult{words, isFinal});
}

void FakeSpeechRecognition::fail()
{
    // Same order as in hear: the listener is told once the state is already reset.
    const auto onFailure = _onFailure;
    listening = false;
    _handler = {};
    _onFailure = {};
    if (onFailure)
        onFailure();
}
