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

// The platform's speech recognition: initialise (whether a recogniser is there for a locale), listen in a locale
// with a callback per result, stop.
//
// This class is kept free of out-of-line code but for create() and setFactory(): the recogniser lives in a module of
// its own, loaded when a recogniser is first made, and implements it from this header alone.
class SpeechRecognizer
{
public:
    using ResultHandler = std::function<void(const SpeechRecognitionResult &)>;
    // Listening ended because the engine or the microphone failed; no result follows.
    using FailureHandler = std::function<void()>;
    using Factory = std::function<std::unique_ptr<SpeechRecognizer>()>;

    virtual ~SpeechRecognizer() = default;

    // Whether recognition can be used on this device in `localeId` ("pt-PT", "en"): a model for the locale and a
    // microphone. Never fails.
    virtual QCoro::Task<bool> initialize(QString localeId) = 0;
    // Starts listening in `localeId`; completes once listening has started, or quietly when stop() came first.
    // Every result goes to `onResult` until the final one (in the confirmation mode) or stop(); a failure of the
    // engine or of the microphone ends listening and goes to `onFailure`, whatever the options say, as neither can
    // go on after one. Throws (StateError) when recognition is not available.
    virtual QCoro::Task<void> listen(QString localeId, SpeechListenOptions options, ResultHandler onResult,
                                     FailureHandler onFailure) = 0;
    virtual QCoro::Task<void> stop() = 0;
    // From the call to listen() until its final result, a failure or stop().
    virtual bool isListening() const = 0;

    // A new recogniser: the platform's one (from the recognition module; one that is never available when the
    // module cannot be loaded), or what the installed factory makes.
    static std::unique_ptr<SpeechRecognizer> create();
    // Replaces the platform recogniser (tests); an empty factory puts it back.
    static void setFactory(Factory factory);
};

// What listen() says when recognition is not available, and what the stock screen then shows.
inline QString speechNotAvailableMessage()
{
    return QStringLiteral("O reconhecimento de voz não está disponível.");
}

// What the program hands the recognition module.
struct SpeechRecognizerSetup
{
    // The model folder that the configuration names for a locale, or none.
    std::function<QCoro::Task<std::optional<QString>>(QString localeId)> configuredModelFolder;
};

// The entry point of the recognition module.
extern "C" {
using VeltaroCreateSpeechRecognizer = SpeechRecognizer *(*)(const SpeechRecognizerSetup *setup);
}
inline constexpr const char *veltaroCreateSpeechRecognizerSymbol = "veltaroCreateSpeechRecognizer";
