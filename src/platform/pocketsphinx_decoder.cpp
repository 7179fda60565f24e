/*
 * Turns raw 16-bit samples into words with PocketSphinx. `open` builds the engine from a model's
 * three paths, and `decode` feeds it short blocks, starting an utterance when none is open and
 * ending it at the first silence after speech. An utterance may span several `decode` calls, so
 * the two flags carry over between them until `reset` drops both.
 */
#include "pocketsphinx_decoder.h"

#include "platform_logging.h"

#include <pocketsphinx.h>

#include <algorithm>

namespace {
// The samples read between two looks at whether speech goes on: a tenth of a second.
constexpr size_t blockSamples = 1600;
} // namespace

std::unique_ptr<SpeechDecoder> PocketSphinxDecoder::open(const SpeechModel &model)
{
    // The byte arrays are named so that the pointers passed to `cmd_ln_init` stay valid during the
    // call.
    const QByteArray acoustic = model.acousticModel.toLocal8Bit();
    const QByteArray language = model.languageModel.toLocal8Bit();
    const QByteArray dictionary = model.dictionary.toLocal8Bit();
    // The engine's own log (every parameter and file it reads) goes nowhere.
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-lm", language.constData(),
                                   "-dict", dictionary.constData(), "-logfn", "/dev/null", nullptr);
    if (!config) {
        qCWarning(lcPlatform) << "the speech model's settings were refused:" << model.acousticModel;
        return nullptr;
    }
    ps_decoder_t *decoder = ps_init(config);
    cmd_ln_free_r(config); // the decoder keeps its own reference
    if (!decoder) {
        qCWarning(lcPlatform) << "the speech model could not be read:" << model.acousticModel << model.languageModel
                              << model.dictionary;
        return nullptr;
    }
    return std::unique_ptr<SpeechDecoder>(new PocketSphinxDecoder(decoder));
}

PocketSphinxDecoder::~PocketSphinxDecoder()
{
    reset();
    ps_free(_decoder);
}

void PocketSphinxDecoder::reset()
{
    if (_inUtterance)
        ps_end_utt(_decoder);
    _inUtterance = false;
    _inSpeech = false;
}

SpeechDecoder::Step PocketSphinxDecoder::decode(const QByteArray &samples)
{
    Step step;
    const auto *data = reinterpret_cast<const int16 *>(samples.constData());
    const size_t count = size_t(samples.size()) / sizeof(int16);
    size_t done = 0;
    const auto fail = [&] {
        reset();
        step.failed = true;
        return step;
    };
    while (done < count) {
        if (!_inUtterance) {
            if (ps_start_utt(_decoder) < 0)
                return fail();
            _inUtterance = true;
            _inSpeech = false;
        }
        const size_t block = std::min(blockSamples, count - done);
        // The last argument says that the block is not a whole utterance; more may follow.
        if (ps_process_raw(_decoder, data + done, block, FALSE, FALSE) < 0)
            return fail();
        done += block;
        const bool inSpeech = ps_get_in_speech(_decoder) != 0;
        if (_inSpeech && !inSpeech) {
            // Silence after speech: the utterance is over.
            _inUtterance = false;
            // Both flags fall before `ps_end_utt`, so that `reset` in `fail` does not end the
            // utterance twice.
            _inSpeech = false;
            if (ps_end_utt(_decoder) < 0)
                return fail();
            const char *hypothesis = ps_get_hyp(_decoder, nullptr);
            const QString words = QString::fromUtf8(hypothesis ? hypothesis : "").simplified();
            if (!words.isEmpty()) {
                step.final = words;
                // With 8000 samples and silence seen after the third block, `done` is 4800, so
                // `rest` starts at byte 9600 and holds the last 6400 bytes. The caller must feed
                // them again.
                step.rest = samples.mid(qsizetype(done * sizeof(int16)));
                return step;
            }
            // Sound that gave no words: the next block starts a new utterance.
            continue;
        }
        _inSpeech = inSpeech;
    }
    if (_inUtterance && _inSpeech) {
        const char *hypothesis = ps_get_hyp(_decoder, nullptr);
        step.partial = QString::fromUtf8(hypothesis ? hypothesis : "").simplified();
    }
    return step;
}
