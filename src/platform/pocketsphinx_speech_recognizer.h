#pragma once

#include "speech_audio_input.h"
#include "speech_decoder.h"
#include "speech_model.h"
#include "speech_recognizer.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

// Speech recognition on PocketSphinx, fed from the microphone. A locale is recognised with the model of the folder
// that the configuration names for it, or, for English, with the packaged American English one; the numbers heard
// reach the results in digits (spokenNumbersAsDigits).
//
// The engine reads its model and decodes on one worker thread of the recogniser's own, one step after another,
// because reading the model takes about a second and decoding tens of milliseconds for each tenth of a second of
// speech. The samples gathered while a step runs make the next one (half a second at most, so that partial results
// keep coming when decoding falls behind); the results come back to the event loop. Deleting the recogniser waits
// for the step under way.
class PocketSphinxSpeechRecognizer final : public QObject, public SpeechRecognizer
{
public:
    struct Options
    {
        // The microphone; empty: the system's default one through Qt Multimedia.
        std::function<std::unique_ptr<SpeechAudioInput>()> audioInput;
        // Opens the engine on a model, on the worker thread; empty: PocketSphinx. None when it cannot.
        std::function<std::unique_ptr<SpeechDecoder>(const SpeechModel &)> openDecoder;
        // The model folder the configuration names for a locale; empty: none is named.
        std::function<QCoro::Task<std::optional<QString>>(QString localeId)> configuredModelFolder;
        QString packagedEnglishFolder = QString::fromUtf8(packagedEnglishModelFolder);
    };

    PocketSphinxSpeechRecognizer();
    explicit PocketSphinxSpeechRecognizer(Options options);
    ~PocketSphinxSpeechRecognizer() override;

    QCoro::Task<bool> initialize(QString localeId) override;
    QCoro::Task<void> listen(QString localeId, SpeechListenOptions options, ResultHandler onResult,
                             FailureHandler onFailure) override;
    QCoro::Task<void> stop() override;
    bool isListening() const override { return _starting || _listening; }

private:
    QCoro::Task<std::optional<SpeechModel>> _modelFor(QString localeId);
    SpeechAudioInput &_microphone();
    void _end();
    void _fail();
    void _heardSamples(const QByteArray &samples);
    void _decodeNext();
    void _decoded(int session, SpeechDecoder::Step step);

    Options _options;
    std::unique_ptr<QThreadPool> _worker;
    std::unique_ptr<SpeechAudioInput> _input;
    std::shared_ptr<SpeechDecoder> _decoder;
    std::optional<SpeechModel> _decoderModel;

    // Each listen() is a session of its own; what comes back for an older one is dropped.
    int _session = 0;
    bool _starting = false;
    bool _listening = false;
    bool _decoding = false;
    // The next step starts a new utterance.
    bool _resetDecoder = true;
    QString _locale;
    SpeechListenOptions _listenOptions;
    ResultHandler _onResult;
    FailureHandler _onFailure;
    QByteArray _pending;
    QString _lastPartial;
};
