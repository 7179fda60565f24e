#include "speech_recognizer.h"

#include "app_context.h"
#include "module_loader.h"
#include "platform_logging.h"
#include "pos_error.h"
#include "settings_store.h"
#include "speech_model.h"

namespace {
SpeechRecognizer::Factory &installedFactory()
{
    static SpeechRecognizer::Factory factory;
    return factory;
}

// Stands in when the recognition module cannot be loaded: recognition is not available, and typing stays the way
// in.
class UnavailableSpeechRecognizer final : public SpeechRecognizer
{
public:
    QCoro::Task<bool> initialize(QString) override { co_return false; }
    QCoro::Task<void> listen(QString, SpeechListenOptions, ResultHandler, FailureHandler) override
    {
        throw StateError(speechNotAvailableMessage());
        co_return;
    }
    QCoro::Task<void> stop() override { co_return; }
    bool isListening() const override { return false; }
};

// The folder that the settings name for the locale ("speechModels/pt-PT"), else for its language
// ("speechModels/pt").
QCoro::Task<std::optional<QString>> configuredModelFolder(QString localeId)
{
    SettingsStore *settings = AppContext::instance().settings;
    if (!settings)
        co_return std::nullopt;
    for (const QString &key : speechModelSettingsKeys(localeId)) {
        const std::optional<QString> folder = co_await settings->getString(key);
        // A blank value counts as none: with "speechModels/pt-PT" blank, "speechModels/pt" is
        // still tried.
        if (folder && !folder->trimmed().isEmpty())
            co_return folder->trimmed();
    }
    co_return std::nullopt;
}

// The recognition module's entry point, resolved once.
VeltaroCreateSpeechRecognizer recognitionModule()
{
    // A failed lookup is kept as well, so the module is not tried again and the warning is logged
    // once.
    static const VeltaroCreateSpeechRecognizer entry = [] {
        const auto found = reinterpret_cast<VeltaroCreateSpeechRecognizer>(resolveModuleEntry(
            VELTARO_SPEECH_MODULE_NAME, VELTARO_SPEECH_MODULE_BUILD_PATH, veltaroCreateSpeechRecognizerSymbol));
        if (!found)
            qCWarning(lcPlatform) << "speech recognition module not found";
        return found;
    }();
    return entry;
}
} // namespace

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::create()
{
    if (const auto &factory = installedFactory())
        return factory();
    if (const auto entry = recognitionModule()) {
        const SpeechRecognizerSetup setup{.configuredModelFolder = &configuredModelFolder};
        // The setup lives only until create() returns, so the module must copy the callback; the
        // recogniser it makes belongs to the caller from here on.
        return std::unique_ptr<SpeechRecognizer>(entry(&setup));
    }
    return std::make_unique<UnavailableSpeechRecognizer>();
}

void SpeechRecognizer::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}
