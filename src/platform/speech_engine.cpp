#include "speech_engine.h"

#include "qt_speech_engine.h"

namespace {
SpeechEngine::Factory &installedFactory()
{
    static SpeechEngine::Factory factory;
    return factory;
}
} // namespace

std::unique_ptr<SpeechEngine> SpeechEngine::create()
{
    if (const auto &factory = installedFactory())
        return factory();
    return std::make_unique<QtSpeechEngine>();
}

void SpeechEngine::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}
