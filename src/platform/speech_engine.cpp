#include "speech_engine.h"

#include "platform_devices.h"
#include "pos_error.h"

namespace {
SpeechEngine::Factory &installedFactory()
{
    static SpeechEngine::Factory factory;
    return factory;
}
// Stands in when the devices module is missing: every operation fails as an engine that cannot start.
class NoSpeechEngine final : public SpeechEngine
{
public:
    // The co_return makes this a coroutine, so the exception is kept in the task and reaches
    // whoever awaits it.
    QCoro::Task<QList<SpeechVoice>> voices() override { unavailable(); co_return {}; }
    QCoro::Task<void> awaitSpeakCompletion(bool) override { unavailable(); co_return; }
    QCoro::Task<void> setVolume(double) override { unavailable(); co_return; }
    QCoro::Task<void> setLanguage(QString) override { unavailable(); co_return; }
    QCoro::Task<void> setVoice(SpeechVoice) override { unavailable(); co_return; }
    QCoro::Task<void> speak(QString) override { unavailable(); co_return; }
    QCoro::Task<void> stop() override { co_return; }

private:
    static void unavailable() { throw PosException(QStringLiteral("Síntese de voz indisponível.")); }
};
} // namespace

std::unique_ptr<SpeechEngine> SpeechEngine::create()
{
    if (const auto &factory = installedFactory())
        return factory();
    if (auto engine = PlatformDevices::speechEngine())
        return engine;
    return std::make_unique<NoSpeechEngine>();
}

void SpeechEngine::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}
