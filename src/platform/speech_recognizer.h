#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One result of speech recognition: the words heard so far and whether this is the final result of the
// utterance (partial results are replaced by the next one).
struct SpeechRecognitionResult
{
    QString words;
    bool isFinal = false;
};

// How to listen. The defaults are what the stock front asks for.
struct SpeechListenOptions
{
    bool partialResults = true;
    bool onDevice = false;
    bool confirmationMode = true;      // short utterances, as for dictating a line
    std::optional<int> sampleRate;     // none: the engine's own
    bool autoPunctuation = false;
    bool hapticFeedback = false;
    bool cancelOnError = false;        // an error keeps listening
};

// The platform's speech recognition: initialise (whether any recogniser is there), listen in a locale with a
// callback per result, stop.
class SpeechRecognizer
{
public:
    using ResultHandler = std::function<void(const SpeechRecognitionResult &)>;
    using Factory = std::function<std::unique_ptr<SpeechRecognizer>()>;

    virtual ~SpeechRecognizer() = default;

    // Whether recognition can be used on this device. Never fails.
    virtual QCoro::Task<bool> initialize() = 0;
    // Starts listening in `localeId` ("pt-PT"); completes once listening has started. Every result goes to
    // `onResult` until the final one or stop(). Throws (StateError) when recognition is not available.
    virtual QCoro::Task<void> listen(QString localeId, SpeechListenOptions options, ResultHandler onResult) = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual bool isListening() const = 0;

    // A new recogniser: the platform's one, or what the installed factory makes.
    static std::unique_ptr<SpeechRecognizer> create();
    // Replaces the platform recogniser (tests); an empty factory puts it back.
    static void setFactory(Factory factory);
};

// The recogniser of this desktop build. No speech-to-text engine packaged for it knows Portuguese, so
// recognition is reported as not available and typing stays the way in.
class UnavailableSpeechRecognizer final : public SpeechRecognizer
{
public:
    QCoro::Task<bool> initialize() override;
    QCoro::Task<void> listen(QString localeId, SpeechListenOptions options, ResultHandler onResult) override;
    QCoro::Task<void> stop() override;
    bool isListening() const override { return false; }
};
