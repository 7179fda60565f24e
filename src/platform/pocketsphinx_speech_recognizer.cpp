/*
 * Listens to the microphone and reports recognised speech, decoding on one worker thread. `listen`
 * finds the model, opens or reuses its decoder and starts the microphone; samples then gather in
 * `_pending`, `_decodeNext` sends one step at a time to the worker, and `_decoded` reports the
 * result and asks for the next step. `_end` closes a listening and raises `_session`, by which a
 * suspended `listen` or a late step sees that it is out of date. A listening that cannot start
 * throws; one that breaks later calls the failure handler.
 */
#include "pocketsphinx_speech_recognizer.h"

#include "platform_logging.h"
#include "pocketsphinx_decoder.h"
#include "pos_error.h"
#include "qt_speech_audio_input.h"
#include "spoken_numbers.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <type_traits>

namespace {
// At most this much speech is decoded in one step: half a second of samples.
constexpr qsizetype maxStepBytes = SpeechAudioInput::sampleRate / 2 * qsizetype(sizeof(qint16));

// Runs `work` on the pool; its result comes back through the future.
template<typename Work>
QFuture<std::invoke_result_t<Work>> onWorker(QThreadPool &pool, Work work)
{
    using Result = std::invoke_result_t<Work>;
    // QPromise can only be moved; the shared pointer keeps the lambda copyable, as a std::function
    // needs.
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}
} // namespace

PocketSphinxSpeechRecognizer::PocketSphinxSpeechRecognizer() : PocketSphinxSpeechRecognizer(Options{}) {}

PocketSphinxSpeechRecognizer::PocketSphinxSpeechRecognizer(Options options)
    : _options(std::move(options)), _worker(std::make_unique<QThreadPool>())
{
    // One thread, so that openings and steps run in order and no two steps use the decoder at
    // once.
    _worker->setMaxThreadCount(1);
    if (!_options.openDecoder)
        _options.openDecoder = &PocketSphinxDecoder::open;
}

PocketSphinxSpeechRecognizer::~PocketSphinxSpeechRecognizer()
{
    _end();
    // A running step uses this object to post its result, so it must finish first; results already
    // posted are dropped with the object.
    _worker->waitForDone();
}

SpeechAudioInput &PocketSphinxSpeechRecognizer::_microphone()
{
    if (!_input)
        _input = _options.audioInput ? _options.audioInput() : std::make_unique<QtSpeechAudioInput>();
    return *_input;
}

QCoro::Task<std::optional<SpeechModel>> PocketSphinxSpeechRecognizer::_modelFor(QString localeId)
{
    std::optional<QString> configured;
    if (_options.configuredModelFolder) {
        auto lookup = _options.configuredModelFolder(localeId);
        configured = co_await lookup;
    }
    co_return speechModelFor(localeId, configured, _options.packagedEnglishFolder);
}

// Opens no decoder: true means that a model was found and a microphone is available, so `listen`
// can still fail.
QCoro::Task<bool> PocketSphinxSpeechRecognizer::initialize(QString localeId)
{
    QPointer<QObject> alive(this);
    const std::optional<SpeechModel> model = co_await _modelFor(localeId);
    if (!alive || !model)
        co_return false;
    co_return _microphone().available();
}

QCoro::Task<void> PocketSphinxSpeechRecognizer::listen(QString localeId, SpeechListenOptions options,
                                                      ResultHandler onResult, FailureHandler onFailure)
{
    QPointer<QObject> alive(this);
    _end(); // one listening at a time
    const int session = _session;
    _starting = true;
    const std::optional<SpeechModel> model = co_await _modelFor(localeId);
    // `_starting` is left alone: the `_end` that changed the session cleared it, and a newer
    // `listen` may have set it again.
    if (!alive || session != _session)
        co_return; // stopped meanwhile
    if (!model || !_microphone().available()) {
        _starting = false;
        throw StateError(speechNotAvailableMessage());
    }
    if (!_decoder || _decoderModel != model) {
        // A step still running holds its own reference to the old decoder.
        _decoder.reset();
        _decoderModel.reset();
        auto opening = onWorker(*_worker, [open = _options.openDecoder, model = *model]() {
            return std::shared_ptr<SpeechDecoder>(open(model));
        });
        auto opened = qCoro(opening).waitForFinished();
        const std::shared_ptr<SpeechDecoder> decoder = co_await std::move(opened);
        if (!alive)
            co_return;
        if (decoder) {
            // Kept for the next listening even when this one was stopped meanwhile.
            _decoder = decoder;
            _decoderModel = model;
        }
        if (session != _session)
            co_return;
        if (!decoder) {
            _starting = false;
            throw StateError(speechNotAvailableMessage());
        }
    }
    _locale = localeId;
    _listenOptions = options;
    _onResult = std::move(onResult);
    _onFailure = std::move(onFailure);
    const bool started = _microphone().start([this](const QByteArray &samples) { _heardSamples(samples); },
                                             [this] {
                                                 qCWarning(lcPlatform) << "listening ended: the microphone failed";
                                                 _fail();
                                             });
    _starting = false;
    if (!started) {
        _end();
        throw StateError(speechNotAvailableMessage());
    }
    // Only from here are samples accepted; `_heardSamples` drops what arrives earlier.
    _listening = true;
}

QCoro::Task<void> PocketSphinxSpeechRecognizer::stop()
{
    // QCoro runs a task at once up to its first suspension, so the listening has ended when the
    // call returns, awaited or not.
    _end();
    co_return;
}

void PocketSphinxSpeechRecognizer::_end()
{
    ++_session;
    _starting = false;
    _listening = false;
    _onResult = {};
    _onFailure = {};
    _pending.clear();
    _lastPartial.clear();
    // The worker may be using the decoder, so its reset waits for the next step; `_decoding` is
    // left as it is for the same reason, until `_decoded` clears it.
    _resetDecoder = true;
    if (_input)
        _input->stop();
}

void PocketSphinxSpeechRecognizer::_fail()
{
    // Copied first, as `_end` clears it, and called last, so that the handler may start a new
    // listening.
    const FailureHandler onFailure = _onFailure;
    _end();
    if (onFailure)
        onFailure();
}

void PocketSphinxSpeechRecognizer::_heardSamples(const QByteArray &samples)
{
    if (!_listening)
        return;
    _pending += samples;
    _decodeNext();
}

void PocketSphinxSpeechRecognizer::_decodeNext()
{
    if (!_listening || _decoding || _pending.size() < qsizetype(sizeof(qint16)))
        return;
    qsizetype size = std::min(_pending.size(), maxStepBytes);
    // A sample split between two deliveries waits for its other half: of 5 bytes, 4 go and 1
    // stays.
    size -= size % qsizetype(sizeof(qint16));
    QByteArray samples = _pending.left(size);
    _pending.remove(0, size);
    _decoding = true;
    QPointer<PocketSphinxSpeechRecognizer> self(this);
    _worker->start([self, decoder = _decoder, samples = std::move(samples), reset = std::exchange(_resetDecoder, false),
                    session = _session] {
        if (reset)
            decoder->reset();
        SpeechDecoder::Step step = decoder->decode(samples);
        // Back on the event loop; the recogniser outlives this step (its deletion waits for it).
        QMetaObject::invokeMethod(self.data(), [self, session, step = std::move(step)]() mutable {
            if (self)
                self->_decoded(session, std::move(step));
        });
    });
}

void PocketSphinxSpeechRecognizer::_decoded(int session, SpeechDecoder::Step step)
{
    _decoding = false;
    if (session != _session || !_listening) {
        // A newer listening may have samples waiting, held back while the old step ran.
        _decodeNext(); // a step of a listening that ended
        return;
    }
    if (step.failed) {
        qCWarning(lcPlatform) << "listening ended: the speech engine failed";
        _fail();
        return;
    }
    QPointer<QObject> alive(this);
    // A copy: the handler may stop listening, or end this recogniser.
    const ResultHandler onResult = _onResult;
    if (step.final) {
        const SpeechRecognitionResult result{spokenNumbersAsDigits(*step.final, _locale), true};
        if (_listenOptions.confirmationMode) {
            // Ended before the handler runs, so that the handler can listen again; the undecoded
            // rest is dropped.
            _end();
        } else {
            // Cleared so that the next utterance may begin with the same partial text.
            _lastPartial.clear();
            // `rest` was heard before what is in `_pending`, so it goes in front.
            _pending.prepend(step.rest);
        }
        if (onResult)
            onResult(result);
        if (alive)
            _decodeNext();
        return;
    }
    if (_listenOptions.partialResults && !step.partial.isEmpty() && step.partial != _lastPartial) {
        _lastPartial = step.partial;
        if (onResult)
            onResult({spokenNumbersAsDigits(step.partial, _locale), false});
        if (!alive)
            return;
    }
    _decodeNext();
}
