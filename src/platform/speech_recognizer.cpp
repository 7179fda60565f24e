#include "speech_recognizer.h"

#include "pos_error.h"

namespace {
SpeechRecognizer::Factory &installedFactory()
{
    static SpeechRecognizer::Factory factory;
    return factory;
}
} // namespace

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::create()
{
    if (const auto &factory = installedFactory())
        return factory();
    return std::make_unique<UnavailableSpeechRecognizer>();
}

void SpeechRecognizer::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

QCoro::Task<bool> UnavailableSpeechRecognizer::initialize()
{
    co_return false;
}

QCoro::Task<void> UnavailableSpeechRecognizer::listen(QString, SpeechListenOptions, ResultHandler)
{
    throw StateError(QStringLiteral("O reconhecimento de voz não está disponível."));
    co_return;
}

QCoro::Task<void> UnavailableSpeechRecognizer::stop()
{
    co_return;
}
