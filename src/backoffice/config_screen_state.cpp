/*
 * Loads the stored settings into a working form, puts that form behind a PIN lock, and either
 * stores it or lets the operator leave without saving. `_loadConfig` fills `_form`, sets the lock
 * flags and keeps a first `_buildConfig` result as the baseline for `hasUnsavedChanges`. The
 * setters alter `_form` and emit `changed`; `_save` validates, builds the configuration anew and
 * hands it to `_store`, which opens the login page. The longer steps are coroutines that the
 * object may not outlive, so they test a guarded pointer after waiting, before they touch members.
 * `_loading` and `_saving` turn away a save or a leave, `_pinBusy` a second PIN change.
 */
#include "config_screen_state.h"

#include "app_context.h"
#include "backoffice_logging.h"
#include "build_constants.h"
#include "config_pin_dialogs.h"
#include "detach.h"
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
// The test country a first run starts with: the device's country decides between Brazil and Portugal.
TestCountry firstRunTestCountry()
{
    // Without a locale service the country is empty and the result is Portugal, as for every
    // country but Brazil. A code such as " br" still counts as Brazil after trimming and
    // upper-casing.
    const auto *locale = AppContext::instance().deviceLocale;
    const auto country = locale ? locale->current().countryCode.trimmed().toUpper() : QString();
    return country == u"BR" ? TestCountry::brazil : TestCountry::portugal;
}

// Makes missing and blank text the same thing, so they compare as equal in a configuration: "  "
// becomes none and " Ana " becomes "Ana".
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
    // Read in the constructor, before the form can switch the interface language. No value means
    // that the program was following the device, and `_confirmLeave` restores that case
    // separately.
    _languageAtOpen = PosLocaleController::configuredCode().value();
}

_ConfigScreenState::~_ConfigScreenState()
{
    // Closing: the lifecycle observer and the fields go with the view; the engine stops here.
    if (_engine)
        _engine->stop();
}

QString _ConfigScreenState::_defaultServerHost()
{
    return QString::fromLatin1(BuildConstants::defaultServerHost);
}

void _ConfigScreenState::start()
{
    // The coroutine runs at once up to its first suspension, so `start` may return while
    // `_loading` is still true.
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
    // Becomes null when this object is destroyed. It lives in the coroutine's frame, so it can be
    // tested after a wait even when the members are gone.
    QPointer<_ConfigScreenState> alive(this);
    const ConfigService configService;
    const auto stored = co_await configService.load();
    if (!alive)
        co_return;
    // Starts as true, so that a PIN state that cannot be read counts as a PIN being set.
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
        // A first run gets one ready-made endpoint, so the list is not empty when `_buildConfig`
        // needs an entry from it. It is set before the selection, which passes nothing but an id.
        _form.apiConfigurations = {ApiConfiguration{QString::fromLatin1(ApiConfiguration::defaultId),
                                                    QString::fromLatin1(ApiConfiguration::defaultDescription),
                                                    _defaultServerHost(), true}};
        _selectApi(QString::fromLatin1(ApiConfiguration::defaultId), false, false);
    } else {
        const AppConfig &config = *stored;
        _form.apiConfigurations = config.normalizedApiConfigurations();
        _selectApi(config.activeApi().id, false, false);
        _form.showUpdates = config.showUpdates;
        _form.fullScreen = config.fullScreen;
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
        // The form has no "none" for the address: a missing one becomes empty text and is written
        // back as empty text.
        _form.printerIp = config.printerIp.value_or(QString());
        _form.scaleComPort = config.scaleComPort;
        _form.scaleBaudRate = QString::number(config.scaleBaudRate);
    }

    _protected = pinSet;
    _unlocked = !pinSet;
    _loading = false;
    // The baseline comes from the filled form and not from `stored`. Values that loading itself
    // converts, such as a missing printer address turned into empty text, then do not count as the
    // operator's edits. It needs `_form` complete, so it comes after the last assignment.
    _loadedConfig = _buildConfig();
    _rebuild();

    if (_protected) {
        // After the first frame of the locked page, the PIN dialog opens by itself.
        QTimer::singleShot(0, this, [this] { detach(_unlockConfiguration(), "unlockConfiguration"); });
    }

    // The page is already drawn and usable at this point; the voices arrive later.
    co_await _loadVoices();
    if (!alive)
        co_return;
    // Read after the wait, so a printer type picked in the meantime is the one that counts.
    if (_form.printerType == PrinterType::bluetooth)
        _loadPairedPrinters();
}

// ---- Terminal, biometrics, updates ---------------------------------------------------------------------

void _ConfigScreenState::setTerminal(PosTerminal terminal)
{
    // This setter and the four after it do not compare with the old value: they emit `changed`
    // even when nothing differs. `_loadedConfig` stays as it was, so setting a value back to the
    // loaded one removes that difference again.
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

void _ConfigScreenState::setFullScreen(bool on)
{
    _form.fullScreen = on;
    _rebuild();
}

// ---- The PIN lock --------------------------------------------------------------------------------------

QCoro::Task<void> _ConfigScreenState::_unlockConfiguration()
{
    // The dialog is pointless without a PIN or once the page is open, and the state may have
    // changed between the request and this call.
    if (!_protected || _unlocked)
        co_return;
    QPointer<_ConfigScreenState> alive(this);
    const bool accepted = co_await ConfigPinDialogs::current().verify(_view, _pinService, _strings());
    if (!alive)
        co_return;
    // A refused or cancelled dialog changes nothing: the page stays locked and no new dialog opens
    // from here.
    if (accepted) {
        _unlocked = true;
        _rebuild();
    }
}

QCoro::Task<void> _ConfigScreenState::_setConfigurationPinEnabled(bool on)
{
    // One flag covers turning the PIN on, turning it off and changing it, so a second request is
    // dropped while a dialog is open.
    if (_pinBusy)
        co_return;
    QPointer<_ConfigScreenState> alive(this);
    _pinBusy = true;
    _rebuild();
    if (on) {
        const bool created = co_await ConfigPinDialogs::current().create(_view, _pinService, _strings());
        if (!alive)
            co_return;
        // Protection follows the outcome and not the wish: when the creation is cancelled,
        // `created` is false and the page stays unprotected.
        _protected = created;
    } else {
        const bool accepted = co_await ConfigPinDialogs::current().verify(_view, _pinService, _strings());
        if (!alive)
            co_return;
        // Becomes true only after `disable` has finished without an exception. A refused PIN and a
        // failed removal both leave it false, so `_protected` ends up true.
        bool removed = false;
        if (accepted) {
            std::optional<QString> failure;
            try {
                co_await _pinService.disable();
                removed = true;
            } catch (const std::exception &error) {
                qCWarning(lcBackoffice) << "configuration PIN could not be removed:" << errorText(error);
                // The text is kept for later because showing it reads the form's language, which
                // must wait for the check that the object still exists.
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
    // The new PIN is asked for only after the current one was accepted. The answer of `create` is
    // not used, and neither `_protected` nor `_unlocked` changes in this flow.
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
    // `inactive` does not lock, and `resumed` does not unlock.
    if (state == AppLifecycleState::paused || state == AppLifecycleState::hidden
        || state == AppLifecycleState::detached) {
        // Leaving can report several states in a row. With hidden and then paused, the first locks
        // and redraws once, and the second finds the page locked already. Entries on the form are
        // kept.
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
    // An active id that is not in the list falls back to the first entry, so the list must hold at
    // least one: `first` may not be called on an empty list.
    const ApiConfiguration active = it != list.cend() ? *it : list.first();

    std::optional<QString> printerName;
    if (_form.bluetoothPrinterMac)
        for (const auto &printer : _pairedPrinters)
            if (printer.mac == *_form.bluetoothPrinterMac) {
                printerName = printer.name;
                break;
            }

    bool isNumber = false;
    // " 19200 " gives 19200. Empty text, or a number too large for an int such as 99999999999,
    // leaves `isNumber` false, and 9600 is used below.
    const int baudRate = _form.scaleBaudRate.trimmed().toInt(&isNumber);

    AppConfig config;
    config.server = active.server;
    config.useHttps = active.useHttps;
    config.showUpdates = _form.showUpdates;
    config.fullScreen = _form.fullScreen;
    config.allowBiometricLogin = _form.allowBiometricLogin;
    config.biometricLoginMode = _form.biometricLoginMode;
    config.testCountry = _form.testCountry;
    config.apiConfigurations = list;
    // Takes the id of the entry actually found, so the id, the server and the HTTPS flag describe
    // the same endpoint even after the fallback.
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
    // The effective resource and input mode are stored, which may differ from the raw choices that
    // `_form` keeps.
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
    // Both checks run before either result is looked at, so two wrong fields show their messages
    // together. A field that passes loses its earlier message by the same assignment.
    _serverError = _validateServer(_form.server);
    _descriptionError = _validateDescription(_form.description);
    if (_serverError || _descriptionError) {
        _rebuild();
        co_return;
    }
    co_await _store(_buildConfig());
}

bool _ConfigScreenState::hasUnsavedChanges() const
{
    // False until loading has finished, as there is no baseline to compare with before that.
    return _loadedConfig && _buildConfig() != *_loadedConfig;
}

QCoro::Task<bool> _ConfigScreenState::_confirmLeave()
{
    if (_saving || _loading)
        co_return false;
    if (hasUnsavedChanges()) {
        Presenter *presenter = AppContext::instance().presenter;
        // Without a presenter the question cannot be asked, so the screen stays open and the
        // changes are not lost.
        if (!presenter)
            co_return false;
        QPointer<_ConfigScreenState> alive(this);
        const PosText strings = _strings();
        auto ask = presenter->confirm(strings.ui(QStringLiteral("configLeaveTitle")),
                                      strings.ui(QStringLiteral("configLeaveQuestion")),
                                      strings.ui(QStringLiteral("configLeave")), strings.ui(QStringLiteral("configKeepEditing")));
        const bool leave = co_await ask;
        // `_saving` is tested again because a save can have begun while the question was open.
        if (!alive || !leave || _saving)
            co_return false;
    }
    // A language picked on the form was applied at once: the program goes back to the one it had.
    if (PosLocaleController::configuredCode().value() != _languageAtOpen) {
        if (_languageAtOpen)
            PosLocaleController::useConfiguredCode(*_languageAtOpen);
        else
            PosLocaleController::followDevice();
    }
    co_return true;
}

// The configuration is taken by value and lives in the coroutine's frame, so edits made while it
// is being written do not alter what is stored.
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
    // Comes before the check on `alive` on purpose: the configuration is stored even if the screen
    // has closed meanwhile, and this step uses only the local copy, no member.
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
    // Cleared before the navigation, which removes the pages so far and may take this object with
    // them; no member is used after it.
    _saving = false;
    _rebuild();
    if (auto *navigator = AppContext::instance().navigator)
        navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
}
