// The assistant and the reading voice of the configuration screen.
#include "config_screen_state.h"

#include "app_context.h"
#include "backoffice_logging.h"
#include "device_locale.h"
#include "pos_error.h"
#include "pos_locale_catalog.h"
#include "pos_locale_controller.h"
#include "pos_tts_service.h"
#include "presenter.h"

// ---- Assistant and voice -------------------------------------------------------------------------------

AiResource _ConfigScreenState::_effectiveAiResource() const
{
    return _form.responseMode == ResponseMode::textOnly ? AiResource::kav : _form.aiResource;
}

// Push-button input is the only mode for text-only replies and for kav; the stored mode counts
// only outside those two cases.
VoiceInputMode _ConfigScreenState::_effectiveInputMode() const
{
    if (_form.responseMode == ResponseMode::textOnly || _effectiveAiResource() == AiResource::kav)
        return VoiceInputMode::button;
    return _form.inputMode;
}

// Reading aloud needs a response mode other than text only and a resource other than openai.
// _selectVoice and _previewVoice do nothing when this is false.
bool _ConfigScreenState::_voiceReadingEnabled() const
{
    return _form.responseMode != ResponseMode::textOnly && _effectiveAiResource() != AiResource::openai;
}

// Builds the id of the stored voice and returns it only if the loaded list contains it. A voice
// that is not installed, or a list not loaded yet, gives an empty string while the form keeps the
// stored name.
QString _ConfigScreenState::_selectedVoiceId() const
{
    const QString name = _form.ttsVoiceName.value_or(QString()).trimmed();
    if (name.isEmpty())
        return {};
    QString locale = _form.ttsVoiceLocale.value_or(QString()).trimmed();
    // A name stored without a locale is taken to belong to the configured language: "Ana" with the
    // speech code pt-PT is looked up as "pt-PT::Ana".
    if (locale.isEmpty())
        locale = PosLocaleCatalog::normalizeSpeechCode(_form.languageCode);
    const QString id = locale + QStringLiteral("::") + name;
    for (const auto &voice : _voices)
        if (voice.id() == id)
            return id;
    return {};
}

void _ConfigScreenState::setAiResource(AiResource resource)
{
    if (_form.responseMode == ResponseMode::textOnly)
        return;
    _form.aiResource = resource;
    // The input mode is overwritten here, so a later change to another resource starts from button
    // and does not bring back the earlier mode.
    if (resource == AiResource::kav)
        _form.inputMode = VoiceInputMode::button;
    _rebuild();
}

void _ConfigScreenState::setInputMode(VoiceInputMode mode)
{
    if (_form.responseMode == ResponseMode::textOnly || _effectiveAiResource() == AiResource::kav)
        return;
    _form.inputMode = mode;
    _rebuild();
}

void _ConfigScreenState::setResponseMode(ResponseMode mode)
{
    _form.responseMode = mode;
    // Both stored choices are replaced, not just hidden. Leaving text-only mode later keeps kav
    // and button until the user picks again.
    if (mode == ResponseMode::textOnly) {
        _form.aiResource = AiResource::kav;
        _form.inputMode = VoiceInputMode::button;
    }
    _rebuild();
}

void _ConfigScreenState::setAiModelProfile(AiModelProfile profile)
{
    _form.aiModelProfile = profile;
    _rebuild();
}

void _ConfigScreenState::setLanguageCode(const QString &code)
{
    // Choosing the current language again stops here; otherwise the reload below would clear the
    // selected voice for nothing.
    if (code.isEmpty() || code == _form.languageCode)
        return;
    _form.languageCode = code;
    // The locale controller gets the new code before the rebuild, so the rebuild already runs with
    // it in force.
    PosLocaleController::useConfiguredCode(code);
    _rebuild();
    // The stored voice was picked for the previous language, so this load also clears the
    // selection.
    _loadVoices(true);
}

QCoro::Task<void> _ConfigScreenState::_loadVoices(bool clearSelection)
{
    QPointer<_ConfigScreenState> alive(this);
    // Each load takes the next number. If load 1 is still waiting when load 2 starts, load 1 finds
    // 2 in the member on its return and leaves without touching the list or the loading flag,
    // which now belong to load 2.
    const int number = ++_voiceLoadNumber;
    // The target is fixed before the wait, so the filter below works for the language this load
    // was started for.
    const QString target = PosLocaleCatalog::normalizeLocaleCode(PosLocaleCatalog::normalizeSpeechCode(_form.languageCode));
    const QString targetLanguage = target.section(u'-', 0, 0);
    if (clearSelection) {
        _form.ttsVoiceName.reset();
        _form.ttsVoiceLocale.reset();
    }
    _voicesLoading = true;
    _rebuild();

    QList<SpeechVoice> installed;
    bool failed = false;
    try {
        installed = co_await _engine->voices();
    } catch (const std::exception &error) {
        qCWarning(lcBackoffice) << "installed voices unreadable:" << errorText(error);
        failed = true;
    }
    if (!alive)
        co_return;
    // Only the newest load may change the list: an older one that ends later is dropped.
    if (number != _voiceLoadNumber)
        co_return;
    // The failure is only logged, and the voices from an earlier load stay on offer.
    if (failed) {
        _voicesLoading = false;
        _rebuild();
        co_return;
    }

    QList<_VoiceOption> exact;
    QList<_VoiceOption> sameLanguage;
    for (const auto &voice : installed) {
        const QString name = voice.name.trimmed();
        const QString locale = voice.locale.trimmed();
        // A voice needs both parts: _selectedVoiceId treats a blank name as no selection and
        // replaces a blank locale by the configured language.
        if (name.isEmpty() || locale.isEmpty())
            continue;
        const QString normalized = PosLocaleCatalog::normalizeLocaleCode(locale);
        if (normalized.section(u'-', 0, 0) != targetLanguage)
            continue;
        // With the target pt-PT, the normalized codes pt-PT and pt-PT-x count as exact, while
        // pt-BR only shares the language.
        if (normalized == target || normalized.startsWith(target + u'-'))
            exact.append({name, locale});
        else
            sameLanguage.append({name, locale});
    }
    // Voices of other regions are offered only when no exact one exists; the two groups are never
    // mixed.
    auto offered = exact.isEmpty() ? sameLanguage : exact;
    // Names compare by character code, so capitals come before small letters. Voices with equal
    // names keep the order in which the engine listed them.
    std::stable_sort(offered.begin(), offered.end(),
                     [](const _VoiceOption &a, const _VoiceOption &b) { return a.name < b.name; });
    _voices = offered;
    _voicesLoading = false;
    _rebuild();
}

// An empty id clears the stored voice, and an id that is not in the loaded list changes nothing.
// Name and locale are set or cleared as a pair, because together they form the id.
void _ConfigScreenState::_selectVoice(const QString &id)
{
    if (!_voiceReadingEnabled())
        return;
    if (id.isEmpty()) {
        _form.ttsVoiceName.reset();
        _form.ttsVoiceLocale.reset();
        _rebuild();
        return;
    }
    for (const auto &voice : _voices) {
        if (voice.id() == id) {
            _form.ttsVoiceName = voice.name;
            _form.ttsVoiceLocale = voice.locale;
            _rebuild();
            return;
        }
    }
}

// Tags are matched whole, not by language, so a tag that no row lists gets the sentence of the
// first row.
QString _ConfigScreenState::_voiceSample(const QString &tag)
{
    static const QList<std::pair<QStringList, QString>> samples{
        {{"pt-PT", "pt-BR"}, QStringLiteral("Olá. Esta é a voz escolhida para o assistente.")},
        {{"es-ES", "es-419"}, QStringLiteral("Hola. Esta es la voz elegida para el asistente.")},
        {{"ca-ES"}, QStringLiteral("Hola. Aquesta és la veu escollida per a l’assistent.")},
        {{"gl-ES"}, QStringLiteral("Ola. Esta é a voz escollida para o asistente.")},
        {{"eu-ES"}, QStringLiteral("Kaixo. Hau da laguntzailearentzat aukeratutako ahotsa.")},
        {{"fr-FR", "fr-CH", "fr-BE"}, QStringLiteral("Bonjour. Voici la voix choisie pour l’assistant.")},
        {{"it-IT", "it-CH"}, QStringLiteral("Ciao. Questa è la voce scelta per l’assistente.")},
        {{"en-GB", "en-US"}, QStringLiteral("Hello. This is the selected assistant voice.")},
        {{"de-DE", "de-CH", "de-AT"}, QStringLiteral("Hallo. Dies ist die ausgewählte Stimme für den Assistenten.")},
        {{"ga-IE"}, QStringLiteral("Dia duit. Seo é an guth roghnaithe don chúntóir.")},
        {{"nl-NL", "nl-BE"}, QStringLiteral("Hallo. Dit is de gekozen stem voor de assistent.")},
    };
    for (const auto &[tags, sentence] : samples)
        if (tags.contains(tag))
            return sentence;
    return samples.first().second;
}

// Prepares the engine, sets the language, then the stored voice if there is one, and speaks last.
// The playing flag stays up for the whole run and turns away a second call.
QCoro::Task<void> _ConfigScreenState::_previewVoice()
{
    if (!_voiceReadingEnabled() || _voicePlaying)
        co_return;
    QPointer<_ConfigScreenState> alive(this);
    _voicePlaying = true;
    _rebuild();
    SpeechEngine *engine = _engine.get();
    bool failed = false;
    try {
        const QString tag = PosLocaleCatalog::normalizeSpeechCode(_form.languageCode);
        co_await PosTtsService::prepare(engine);
        // The check is repeated after each wait, since the next step reads the form or uses the
        // engine held by this object. Leaving early skips the flag reset, as there is no object
        // left to reset.
        if (!alive)
            co_return;
        co_await engine->setLanguage(tag);
        if (!alive)
            co_return;
        const QString name = _form.ttsVoiceName.value_or(QString());
        // Without a stored name no voice is set, and the sample is spoken with the language alone.
        if (!name.trimmed().isEmpty()) {
            const QString locale = _form.ttsVoiceLocale.value_or(QString()).trimmed();
            const SpeechVoice voice{name, locale.isEmpty() ? tag : locale};
            co_await engine->setVoice(voice);
            if (!alive)
                co_return;
        }
        const QString sentence = _voiceSample(tag);
        co_await engine->speak(sentence);
    } catch (const std::exception &error) {
        qCWarning(lcBackoffice) << "voice sample failed:" << errorText(error);
        failed = true;
    }
    if (!alive)
        co_return;
    // An error in any of the steps arrives here, and the playing flag is cleared either way so
    // that the sample can be started again.
    if (failed)
        _showSnack(_strings().config(QStringLiteral("voiceError")));
    _voicePlaying = false;
    _rebuild();
}
