#pragma once

#include "speech_decoder.h"
#include "speech_model.h"

#include <memory>

struct ps_decoder_s;

// The speech decoder on PocketSphinx, with a model's language model and dictionary. Opening reads the whole model
// (about a second for the packaged English one), so it is done away from the event loop.
class PocketSphinxDecoder final : public SpeechDecoder
{
public:
    // The decoder for the model, or none when PocketSphinx cannot read it.
    static std::unique_ptr<SpeechDecoder> open(const SpeechModel &model);
    ~PocketSphinxDecoder() override;

    void reset() override;
    Step decode(const QByteArray &samples) override;

private:
    explicit PocketSphinxDecoder(ps_decoder_s *decoder) : _decoder(decoder) {}

    ps_decoder_s *_decoder;
    bool _inUtterance = false;
    bool _inSpeech = false;
};
