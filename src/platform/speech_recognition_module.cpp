// The speech recognition module: PocketSphinx fed from the microphone through Qt Multimedia. Loaded by
// SpeechRecognizer::create the first time a recogniser is made, so that the program starts without either.
#include "pocketsphinx_speech_recognizer.h"

extern "C" Q_DECL_EXPORT SpeechRecognizer *veltaroCreateSpeechRecognizer(const SpeechRecognizerSetup *setup)
{
    PocketSphinxSpeechRecognizer::Options options;
    options.configuredModelFolder = setup->configuredModelFolder;
    return new PocketSphinxSpeechRecognizer(std::move(options));
}
