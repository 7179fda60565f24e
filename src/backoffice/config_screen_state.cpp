#include "config_state.h"

#include "app_context.h"
#include "backoffice_logging.h"
#include "build_constants.h"
#include "config_pin_dialogs.h"
#include "device_locale.h"
#include "navigator.h"
#include "pos_error.h"
#include "pos_locale_catalog.h"
#include "pos_locale_controller.h"
#include "pos_scale_service.h"
#include "pos_tts_service.h"
#include "presenter.h"

#include <QTimer>

#include <algorithm>

namespace {
QString defaultServerHost()
{
    return QString::fromLatin1(BuildConstants::defaultServerHost);
}

// The test country a first run starts with: the device's country decides between Brazil and Portugal.
TestCountry firstRunTestCountry()
{
    const auto *locale = AppContext::instance().deviceLocale;
    const auto country = locale ? locale->current().countryCode.trimmed().toUpper() : QString();
    return country == u"BR" ? TestCountry::brazil : TestCountry::portugal;
}

std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}
} // namespace

_ConfigScreenState::_ConfigScreenState(QObject *parent)
    : QObject(parent), _engine(SpeechEngine::create()), _printerDirectory(BluetoothPrinterDirectory::create())
{
}

_ConfigScreenState::~_ConfigScreenState()
{
    // Closing: the lifecycle observer and the fields go with the view; the engine stops here.
    if (_engine)
        _engine->stop();
}

void _ConfigScreenState::start()
{
    _loadConfig();
}

PosText _ConfigScreenState::_strings() const
{
    return PosText::fromCode(_form.languageCode);
}

void _ConfigScreenState::_showSnack(const QString &text)
{
    if (auto *presenter = AppContext::instance().presenter)
        presenter->snack(text);
}

// ---- Loading -------------------------------------------------------------------------------------------

QCoro::Task<void> _ConfigScreenState::_loadConfig()
{
    QPointer<_ConfigScreenState> alive(this);
    const ConfigService configService;
    const auto stored = co_await configService.load();
    if (!alive)
        co_return;
    bool pinSet = true;
    try {
        pinSet = co_await _pinService.isEnabled();
    } catch (const std::exception &error) {
        qCWarning(lcBackoffice) << "configuration PIN state unreadable; the screen stays locked";
        pinSet = true;
    }
    if (!alive)
        co_return;

    if (!stored) {
        _form.testCountry = firstRunTestCountry();
        _form.apiConfigurations = {ApiConfiguration{QString::fromLatin1(ApiConfiguration::defaultId),
                                                    QString::fromLatin1(ApiConfiguration::defaultDescription),
                                                    defaultServerHost(), true}};
        _selectApi(QString::fromLatin1(ApiConfiguration::defaultId), false, false);
    } else {
        const AppConfig &config = *stored;
        _form.apiConfigurations = config.normalizedApiConfigurations();
        _selectApi(config.activeApi().id, false, false);
        _form.showUpdates = config.showUpdates;
        _form.allowBiometricLogin = config.allowBiometricLogin;
        _form.biometricLoginMode = config.biometricLoginMode;
        _form.testCountry = config.testCountry;
        _form.printerType = config.printerType;
        _form.printerPaperSize = config.printerPaperSize;
        _form.terminal = config.terminal;
        _form.aiMode = config.aiMode;
        _form.aiModelProfile = config.aiModelProfile;
        _form.languageCode = PosLocaleCatalog::normalizeVisibleConfiguredCode(
            PosLocaleCatalog::normalizeConfiguredCode(config.speechLocale));
        _form.aiResource = config.aiResource;
        _form.inputMode = config.inputMode;
        _form.responseMode = config.responseMode;
        _form.scaleParity = config.scaleParity;
        _form.scaleProtocol = config.scaleProtocol;
        _form.ttsVoiceName = config.ttsVoiceName;
        _form.ttsVoiceLocale = config.ttsVoiceLocale;
        _form.bluetoothPrinterMac = config.bluetoothPrinterMac;
        _form.printerIp = config.printerIp.value_or(QString());
        _form.scaleComPort = config.scaleComPort;
        _form.scaleBaudRate = QString::number(config.scaleBaudRate);
    }

    _protected = pinSet;
    _unlocked = !pinSet;
    _loading = false;
    _rebuild();

    if (_protected) {
        // After the first frame of the locked page, the PIN dialog opens by itself.
        QTimer::singleShot(0, this, [this] { _unlockConfiguration(); });
    }

    co_await _loadVoices();
    if (!alive)
        co_return;
    if (_form.printerType == PrinterType::bluetooth)
        _loadPairedPrinters();
}

// ---- Endpoints -----------------------------------------------------------------------------------------

QList<ApiConfiguration> _ConfigScreenState::_updatedApiConfigurations() const
{
    const QString activeId = _form.activeApiId.value_or(QString::fromLatin1(ApiConfiguration::defaultId));
    const QString description = _form.description.trimmed();
    const ApiConfiguration edited =
        ApiConfiguration{activeId,
                         description.isEmpty() ? QString::fromLatin1(ApiConfiguration::defaultDescription) : description,
                         _form.server.trimmed(), true}
            .normalized(activeId);

    QList<ApiConfiguration> out;
    bool found = false;
    for (const auto &entry : _form.apiConfigurations) {
        if (entry.id == activeId) {
            out.append(edited);
            found = true;
        } else {
            out.append(entry.normalized());
        }
    }
    if (!found)
        out.append(edited);
    return out;
}

void _ConfigScreenState::_applySelection(const QList<ApiConfiguration> &list, const ApiConfiguration &chosen)
{
    _form.apiConfigurations = list;
    _form.activeApiId = chosen.id;
    _form.description = chosen.description;
    _form.server = chosen.server;
}

void _ConfigScreenState::_selectApi(const QString &id, bool preserveCurrent, bool rebuild)
{
    QList<ApiConfiguration> list;
    if (preserveCurrent) {
        list = _updatedApiConfigurations();
    } else {
        for (const auto &entry : _form.apiConfigurations)
            list.append(entry.normalized());
    }
    if (list.isEmpty())
        return;
    const auto it = std::find_if(list.cbegin(), list.cend(), [&](const ApiConfiguration &e) { return e.id == id; });
    _applySelection(list, it != list.cend() ? *it : list.first());
    if (rebuild)
        _rebuild();
}

void _ConfigScreenState::_addApi()
{
    auto list = _updatedApiConfigurations();
    auto taken = [&](int n) {
        const QString id = QStringLiteral("api_%1").arg(n);
        return std::any_of(list.cbegin(), list.cend(), [&](const ApiConfiguration &e) { return e.id == id; });
    };
    int n = int(list.size()) + 1;
    while (taken(n))
        ++n;
    const auto added = ApiConfiguration{QStringLiteral("api_%1").arg(n), QStringLiteral("API %1").arg(n),
                                        defaultServerHost(), true}
                           .normalized();
    list.append(added);
    _applySelection(list, added);
    _rebuild();
}

void _ConfigScreenState::_deleteApi(const QString &id)
{
    if (_form.apiConfigurations.size() < 2)
        return;
    auto list = _updatedApiConfigurations();
    list.removeIf([&](const ApiConfiguration &e) { return e.id == id; });
    if (list.isEmpty())
        return;
    _applySelection(list, list.first());
    _rebuild();
}

std::optional<QString> _ConfigScreenState::_validateServer(const QString &text) const
{
    const QString server = ApiConfiguration::normalizeServer(text);
    if (server.isEmpty())
        return _strings().config(QStringLiteral("serverRequired"));
    if (server.contains(QStringLiteral("://")))
        return _strings().config(QStringLiteral("serverOnly"));
    return std::nullopt;
}

std::optional<QString> _ConfigScreenState::_validateDescription(const QString &text) const
{
    const QString description = text.trimmed();
    if (description.isEmpty())
        return _strings().config(QStringLiteral("descriptionRequired"));
    if (description.size() > ApiConfiguration::maxDescriptionLength)
        return _strings().config(QStringLiteral("maxCharacters"));
    return std::nullopt;
}

QString _ConfigScreenState::_apiPreview() const
{
    QString server = ApiConfiguration::normalizeServer(_form.server);
    if (server.isEmpty())
        server = defaultServerHost();
    return QStringLiteral("https://") + server + QString::fromLatin1(ApiConfiguration::servicePath);
}

void _ConfigScreenState::setDescription(const QString &text)
{
    _form.description = text.left(ApiConfiguration::maxDescriptionLength);
    _rebuild();
}

void _ConfigScreenState::setServer(const QString &text)
{
    _form.server = text;
    _rebuild();
}

void _ConfigScreenState::setTestCountry(TestCountry country)
{
    _form.testCountry = country;
    _rebuild();
}

// ---- Printer -------------------------------------------------------------------------------------------

void _ConfigScreenState::setPrinterType(PrinterType type)
{
    const bool changed = type != _form.printerType;
    _form.printerType = type;
    _rebuild();
    if (changed && type == PrinterType::bluetooth)
        _loadPairedPrinters();
}

void _ConfigScreenState::setPrinterPaperSize(PrinterPaperSize size)
{
    _form.printerPaperSize = size;
    _rebuild();
}

void _ConfigScreenState::setPrinterIp(const QString &text)
{
    _form.printerIp = text;
    _rebuild();
}

void _ConfigScreenState::setBluetoothPrinterMac(const QString &mac)
{
    _form.bluetoothPrinterMac = mac;
    _rebuild();
}

std::optional<QString> _ConfigScreenState::shownPrinterMac() const
{
    if (!_form.bluetoothPrinterMac)
        return std::nullopt;
    for (const auto &printer : _pairedPrinters)
        if (printer.mac == *_form.bluetoothPrinterMac)
            return printer.mac;
    return std::nullopt;
}

QCoro::Task<void> _ConfigScreenState::_loadPairedPrinters()
{
    if (_printersLoading || !_printerDirectory)
        co_return;
    QPointer<_ConfigScreenState> alive(this);
    _printersLoading = true;
    _rebuild();
    bool failed = false;
    QList<PairedBluetoothDevice> found;
    try {
        found = co_await _printerDirectory->pairedDevices();
    } catch (const std::exception &error) {
        qCWarning(lcBackoffice) << "paired printers unreadable:" << errorText(error);
        failed = true;
    }
    if (!alive)
        co_return;
    if (failed)
        _showSnack(_strings().config(QStringLiteral("printerListError")));
    else
        _pairedPrinters = found;
    _printersLoading = false;
    _rebuild();
}

// ---- Scale ---------------------------------------------------------------------------------------------

void _ConfigScreenState::setScaleComPort(const QString &text)
{
    _form.scaleComPort = text;
    _rebuild();
}

void _ConfigScreenState::setScaleBaudRate(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    _form.scaleBaudRate = digits;
    _rebuild();
}

void _ConfigScreenState::setScaleParity(ScaleParity parity)
{
    _form.scaleParity = parity;
    _rebuild();
}

void _ConfigScreenState::setScaleProtocol(ScaleProtocol protocol)
{
    _form.scaleProtocol = protocol;
    _rebuild();
}

QString _ConfigScreenState::_scaleProtocolLabel(ScaleProtocol protocol) const
{
    const auto &info = PosScaleService::protocolInfo(protocol);
    const QString text = _strings().config(info.translationKey);
    return text == info.translationKey ? info.defaultLabel : text;
}

// ---- Assistant and voice -------------------------------------------------------------------------------

AiResource _ConfigScreenState::_effectiveAiResource() const
{
    return _form.responseMode == ResponseMode::textOnly ? AiResource::kav : _form.aiResource;
}

VoiceInputMode _ConfigScreenState::_effectiveInputMode() const
{
    if (_form.responseMode == ResponseMode::textOnly || _effectiveAiResource() == AiResource::kav)
        return VoiceInputMode::button;
    return _form.inputMode;
}

bool _ConfigScreenState::_voiceReadingEnabled() const
{
    return _form.responseMode != ResponseMode::textOnly && _effectiveAiResource() != AiResource::openai;
}

QString _ConfigScreenState::_selectedVoiceId() const
{
    const QString name = _form.ttsVoiceName.value_or(QString()).trimmed();
    if (name.isEmpty())
        return {};
    QString locale = _form.ttsVoiceLocale.value_or(QString()).trimmed();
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
    if (code.isEmpty() || code == _form.languageCode)
        return;
    _form.languageCode = code;
    PosLocaleController::useConfiguredCode(code);
    _rebuild();
    _loadVoices(true);
}

QCoro::Task<void> _ConfigScreenState::_loadVoices(bool clearSelection)
{
    QPointer<_ConfigScreenState> alive(this);
    const int number = ++_voiceLoadNumber;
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
        if (name.isEmpty() || locale.isEmpty())
            continue;
        const QString normalized = PosLocaleCatalog::normalizeLocaleCode(locale);
        if (normalized.section(u'-', 0, 0) != targetLanguage)
            continue;
        if (normalized == target || normalized.startsWith(target + u'-'))
            exact.append({name, locale});
        else
            sameLanguage.append({name, locale});
    }
    auto offered = exact.isEmpty() ? sameLanguage : exact;
    std::stable_sort(offered.begin(), offered.end(),
                     [](const _VoiceOption &a, const _VoiceOption &b) { return a.name < b.name; });
    _voices = offered;
    _voicesLoading = false;
    _rebuild();
}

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
        if (!alive)
            co_return;
        co_await engine->setLanguage(tag);
        if (!alive)
            co_return;
        const QString name = _form.ttsVoiceName.value_or(QString());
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
    if (failed)
        _showSnack(_strings().config(QStringLiteral("voiceError")));
    _voicePlaying = false;
    _rebuild();
}

// ---- Terminal, biometrics, updates ---------------------------------------------------------------------

void _ConfigScreenState::setTerminal(PosTerminal terminal)
{
    _form.terminal = terminal;
    _rebuild();
}

void _ConfigScreenState::setAllowBiometricLogin(bool on)
{
    _form.allowBiometricLogin = on;
    _rebuild();
}

void _ConfigScreenState::setBiometricLoginMode(BiometricLoginMode mode)
{
    _form.biometricLoginMode = mode;
    _rebuild();
}

void _ConfigScreenState::setShowUpdates(bool on)
{
    _form.showUpdates = on;
    _rebuild();
}

// ---- The PIN lock --------------------------------------------------------------------------------------

QCoro::Task<void> _ConfigScreenState::_unlockConfiguration()
{
    if (!_protected || _unlocked)
        co_return;
    QPointer<_ConfigScreenState> alive(this);
    const bool accepted = co_await ConfigPinDialogs::current().verify(_view, _pinService, _strings());
    if (!alive)
        co_return;
    if (accepted) {
        _unlocked = true;
        _rebuild();
    }
}

QCoro::Task<void> _ConfigScreenState::_setConfigurationPinEnabled(bool on)
{
    if (_pinBusy)
        co_return;
    QPointer<_ConfigScreenState> alive(this);
    _pinBusy = true;
    _rebuild();
    if (on) {
        const bool created = co_await ConfigPinDialogs::current().create(_view, _pinService, _strings());
        if (!alive)
            co_return;
        _protected = created;
    } else {
        const bool accepted = co_await ConfigPinDialogs::current().verify(_view, _pinService, _strings());
        if (!alive)
            co_return;
        bool removed = false;
        if (accepted) {
            std::optional<QString> failure;
            try {
                co_await _pinService.disable();
                removed = true;
            } catch (const std::exception &error) {
                qCWarning(lcBackoffice) << "configuration PIN could not be removed:" << errorText(error);
                failure = errorText(error);
            }
            if (!alive)
                co_return;
            // The protection only goes off once the PIN is really gone.
            if (failure)
                _showSnack(_strings().message(*failure));
        }
        _protected = !removed;
    }
    _unlocked = true;
    _pinBusy = false;
    _rebuild();
}

QCoro::Task<void> _ConfigScreenState::_changeConfigurationPin()
{
    if (!_protected || _pinBusy)
        co_return;
    QPointer<_ConfigScreenState> alive(this);
    _pinBusy = true;
    _rebuild();
    const bool accepted = co_await ConfigPinDialogs::current().verify(_view, _pinService, _strings());
    if (!alive)
        co_return;
    if (accepted) {
        co_await ConfigPinDialogs::current().create(_view, _pinService, _strings());
        if (!alive)
            co_return;
    }
    _pinBusy = false;
    _rebuild();
}

void _ConfigScreenState::didChangeAppLifecycleState(AppLifecycleState state)
{
    if (!_protected)
        return;
    if (state == AppLifecycleState::paused || state == AppLifecycleState::hidden
        || state == AppLifecycleState::detached) {
        if (_unlocked) {
            _unlocked = false;
            _rebuild();
        }
    }
}

// ---- Saving --------------------------------------------------------------------------------------------

AppConfig _ConfigScreenState::_buildConfig() const
{
    const auto list = _updatedApiConfigurations();
    const QString activeId = _form.activeApiId.value_or(QString::fromLatin1(ApiConfiguration::defaultId));
    const auto it = std::find_if(list.cbegin(), list.cend(), [&](const ApiConfiguration &e) { return e.id == activeId; });
    const ApiConfiguration active = it != list.cend() ? *it : list.first();

    std::optional<QString> printerName;
    if (_form.bluetoothPrinterMac)
        for (const auto &printer : _pairedPrinters)
            if (printer.mac == *_form.bluetoothPrinterMac) {
                printerName = printer.name;
                break;
            }

    bool isNumber = false;
    const int baudRate = _form.scaleBaudRate.trimmed().toInt(&isNumber);

    AppConfig config;
    config.server = active.server;
    config.useHttps = active.useHttps;
    config.showUpdates = _form.showUpdates;
    config.allowBiometricLogin = _form.allowBiometricLogin;
    config.biometricLoginMode = _form.biometricLoginMode;
    config.testCountry = _form.testCountry;
    config.apiConfigurations = list;
    config.activeApiId = active.id;
    config.printerType = _form.printerType;
    config.printerPaperSize = _form.printerPaperSize;
    config.bluetoothPrinterName = printerName;
    config.bluetoothPrinterMac = _form.bluetoothPrinterMac;
    config.printerIp = _form.printerIp.trimmed();
    config.terminal = _form.terminal;
    config.aiMode = _form.aiMode;
    config.aiModelProfile = _form.aiModelProfile;
    config.speechLocale = _form.languageCode;
    config.aiResource = _effectiveAiResource();
    config.inputMode = _effectiveInputMode();
    config.responseMode = _form.responseMode;
    config.ttsVoiceName = trimmedOrNone(_form.ttsVoiceName);
    config.ttsVoiceLocale = trimmedOrNone(_form.ttsVoiceLocale);
    config.scaleComPort = _form.scaleComPort.trimmed();
    config.scaleBaudRate = isNumber ? baudRate : 9600;
    config.scaleParity = _form.scaleParity;
    config.scaleProtocol = _form.scaleProtocol;
    return config;
}

QCoro::Task<void> _ConfigScreenState::_save()
{
    if (_saving || _loading)
        co_return;
    _serverError = _validateServer(_form.server);
    _descriptionError = _validateDescription(_form.description);
    if (_serverError || _descriptionError) {
        _rebuild();
        co_return;
    }
    co_await _store(_buildConfig());
}

QCoro::Task<void> _ConfigScreenState::_store(AppConfig config)
{
    if (!config.isComplete()) {
        _showSnack(_strings().config(QStringLiteral("requiredConfig")));
        _rebuild();
        co_return;
    }
    QPointer<_ConfigScreenState> alive(this);
    _saving = true;
    _rebuild();
    std::optional<QString> failure;
    try {
        const ConfigService configService;
        co_await configService.save(config);
    } catch (const std::exception &error) {
        qCWarning(lcBackoffice) << "configuration not stored:" << errorText(error);
        failure = errorText(error);
    }
    if (!failure)
        PosLocaleController::useConfiguredCode(config.speechLocale);
    if (!alive)
        co_return;
    if (failure) {
        // Nothing was stored: the form stays, with its entries, and can be saved again.
        _saving = false;
        _showSnack(_strings().message(*failure));
        _rebuild();
        co_return;
    }
    _saving = false;
    _rebuild();
    if (auto *navigator = AppContext::instance().navigator)
        navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
}
