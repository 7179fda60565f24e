#include "fake_speech_recognizer.h"

#include "pos_error.h"

class FakeSpeechRecognizer final : public SpeechRecognizer
{
public:
    explicit FakeSpeechRecognizer(FakeSpeechRecognition *owner) : _owner(owner) {}

    QCoro::Task<bool> initialize() override
    {
        _owner->calls << QStringLiteral("initialize");
        co_return _owner->available;
    }
    QCoro::Task<void> listen(QString localeId, SpeechListenOptions options, ResultHandler onResult) override
    {
        _owner->calls << QStringLiteral("listen:") + localeId;
        if (!_owner->available)
            throw StateError(QStringLiteral("O reconhecimento de voz não está disponível."));
        _owner->lastOptions = options;
        _owner->_handler = std::move(onResult);
        _owner->listening = true;
        co_return;
    }
    QCoro::Task<void> stop() override
    {
        _owner->calls << QStringLiteral("stop");
        _owner->listening = false;
        _owner->_handler = {};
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
    const auto handler = _handler;
    if (isFinal) {
        listening = false;
        _handler = {};
    }
    if (handler)
        handler(SpeechRecognitionResult{words, isFinal});
}
