/*
 * Carries a login from the stored fields to the next screen and tells the view of each step by
 * signals. Button and finger logins meet in _logarComCredenciais, which selects the endpoint,
 * sends the request, judges the reply and moves on. `_loading` marks a running login or endpoint
 * change and keeps another change of endpoint out. Several coroutines hold a QPointer to the
 * object, because it may be destroyed while they wait.
 */
#include "login_state.h"

#include "access_reply.h"
#include "app_context.h"
#include "build_constants.h"
#include "detach.h"
#include "device_locale.h"
#include "navigator.h"
#include "pos_access_policy.h"
#include "pos_error.h"
#include "pos_locale_controller.h"
#include "pos_text.h"
#include "presenter.h"
#include "session_logging.h"
#include "session_start_screen.h"
#include "settings_store.h"
#include "shared_functions.h"

#include <QPointer>
#include <QTimer>

LoginState::LoginState(QObject *parent)
    : QObject(parent), _updateService(std::make_unique<AppUpdateService>()),
      _biometricService(std::make_unique<BiometricLoginService>()),
      _clientIdentity(std::make_unique<ClientIdentityService>())
{
    // Kept as a function, so the session screen is built only after a login is accepted and the
    // configuration is complete.
    _sessionScreen = [](const GlobalData &data) -> QWidget * { return new SessionStartScreen(data); };
}

LoginState::~LoginState() = default;

// Destroys the services it replaces, so it belongs before start(), whose tasks may be waiting on
// them.
void LoginState::setPorts(std::unique_ptr<ClientIdentityService> identity,
                          std::unique_ptr<BiometricLoginService> biometric, std::unique_ptr<AppUpdateService> update)
{
    _clientIdentity = std::move(identity);
    _biometricService = std::move(biometric);
    _updateService = std::move(update);
}

void LoginState::start()
{
    QPointer<LoginState> alive(this);
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures would vanish with this temporary lambda at the first wait.
    [](QPointer<LoginState> self) -> QCoro::Task<void> {
        try {
            co_await self->loadLogin();
        } catch (const std::exception &error) {
            // The form still appears, empty, when the stored login cannot be read.
            qCWarning(lcSession) << "stored login not read:" << errorText(error);
            if (self && !self->_loaded) {
                self->_loaded = true;
                emit self->changed();
            }
        }
    }(alive);
    // Queued, so the check begins only after start() has returned to the event loop.
    QTimer::singleShot(0, this, [this] { detach(_checkForUpdate(), "checkForUpdate"); });
}

PosText LoginState::_text() const
{
    const auto &code = PosLocaleController::configuredCode().value();
    if (code && !code->trimmed().isEmpty())
        return PosText::fromCode(*code);
    // The language the screen resolved from the device's locale, as its form shows it.
    return PosText::of(_view.data());
}

void LoginState::_setLoading(bool loading)
{
    // No signal for an unchanged value, which spares the view a needless refresh.
    if (_loading == loading)
        return;
    _loading = loading;
    emit changed();
}

void LoginState::toggleObscurePassword()
{
    _obscurePassword = !_obscurePassword;
    emit changed();
}

void LoginState::fillDemoAccess()
{
    _demoChosen = true;
    _userText = QString::fromUtf8(BuildConstants::demoUser);
    _passwordText = QString::fromUtf8(BuildConstants::demoPassword);
    emit fieldsReplaced();
    emit changed();
}

// Collects everything in local variables and sets the members together after the last wait, so the
// view does not see a half-loaded login. Also run again by selectApi().
QCoro::Task<void> LoginState::loadLogin()
{
    QPointer<LoginState> alive(this);
    auto *settings = AppContext::instance().settings;
    const auto config = co_await ConfigService().load();
    if (!alive)
        co_return;
    const QString user = co_await _credentialStore.readUsername(settings);
    if (!alive)
        co_return;
    const QString password = co_await _credentialStore.readPassword(settings);
    if (!alive)
        co_return;
    const bool biometricFlag = (co_await settings->getBool(QString::fromLatin1(biometricFlagKey))).value_or(false);
    if (!alive)
        co_return;
    // Without a configuration, biometric login is allowed but has to be started by its button.
    const bool allowBiometric = config ? config->allowBiometricLogin : true;
    const auto mode = config ? config->biometricLoginMode : BiometricLoginMode::button;
    bool available = false;
    // The device is asked only when a stored login exists for a finger to release.
    if (allowBiometric && !user.isEmpty() && !password.isEmpty()) {
        available = co_await _biometricService->canAuthenticate();
        if (!alive)
            co_return;
    }

    _loaded = true;
    _userText = user;
    // With finger login in use the field stays empty; loginWithFinger() reads the stored password
    // itself.
    _passwordText = (allowBiometric && biometricFlag) ? QString() : password;
    _biometricAvailable = available;
    _apis = config ? config->normalizedApiConfigurations() : QList<ApiConfiguration>{};
    _selectedApiId = config ? std::optional<QString>(config->activeApi().id) : std::nullopt;
    emit fieldsReplaced();
    emit changed();

    if (biometricFlag && allowBiometric && mode == BiometricLoginMode::automatic && available
        && !_autoBiometricTried) {
        // Set before the prompt is queued, so a reload after an endpoint change does not prompt a
        // second time.
        _autoBiometricTried = true;
        QTimer::singleShot(0, this, [this] { detach(loginWithFinger(), "loginWithFinger"); });
    }
}

QCoro::Task<void> LoginState::selectApi(QString id)
{
    if (_loading || id.isEmpty())
        co_return;
    QPointer<LoginState> alive(this);
    // Set before the first wait, so a second click returns at the test above. It is set directly
    // so that the single `changed` below covers all these members.
    _loading = true;
    _selectedApiId = id;
    _userText.clear();
    _passwordText.clear();
    _biometricAvailable = false;
    emit fieldsReplaced();
    emit changed();

    std::exception_ptr failure;
    try {
        co_await ConfigService().selectApi(id);
        if (alive)
            co_await loadLogin();
    } catch (...) {
        // Held back until loading has been cleared; leaving at once would keep the form disabled.
        // The caller still receives it afterwards.
        failure = std::current_exception();
    }
    if (alive)
        _setLoading(false);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> LoginState::logar()
{
    co_await _logarComCredenciais(_userText.trimmed(), _passwordText.trimmed());
}

// Takes the texts by value, so edits made during the request do not alter what is sent or stored.
QCoro::Task<void> LoginState::_logarComCredenciais(QString user, QString password)
{
    QPointer<LoginState> alive(this);
    const PosText text = _text();
    if (user.isEmpty() || password.isEmpty()) {
        co_await _showSnack(text.emptyLogin());
        co_return;
    }
    _setLoading(true);

    // Everything before the request only reads and selects the configuration.
    std::optional<AppConfig> config;
    std::optional<QUrl> apiOverride;
    QString clientIp;
    QString failure;
    try {
        // Selecting comes before loading, so the configuration read next already reflects the
        // chosen endpoint.
        if (_selectedApiId && !_selectedApiId->isEmpty())
            co_await ConfigService().selectApi(*_selectedApiId);
        config = co_await ConfigService().load();
        // The demo card fixes portugal, whatever the configuration or the device says; a demo
        // login typed by hand follows those. For other logins the value has no effect.
        const TestCountry testCountry =
            _demoChosen ? TestCountry::portugal : (config ? config->testCountry : TestCountry::automatic);
        apiOverride = demoApiOverrideUri(user, password, AppContext::instance().deviceLocale->current().countryCode,
                                         testCountry, _demoEndpoints);
        clientIp = co_await _clientIdentity->clientIp();
    } catch (const std::exception &error) {
        // co_await is not allowed inside a catch block, so the message is carried out and shown
        // below.
        failure = text.message(error);
    }
    if (!alive)
        co_return;
    if (!failure.isEmpty()) {
        co_await _showSnack(failure);
        if (alive)
            _setLoading(false);
        co_return;
    }

    const QString action = QString::fromUtf8(BuildConstants::serviceNamespace) + QStringLiteral("Access");
    const auto reply =
        co_await SharedFunctions::soapPost(action, AccessReply::request(user, password, clientIp), apiOverride);
    if (!alive)
        co_return;
    if (!reply) {
        co_await _showSnack(text.connectionError());
        if (alive)
            _setLoading(false);
        co_return;
    }

    QString message;
    try {
        const GlobalData data =
            AccessReply::read(*reply, apiOverride ? std::optional<QString>(apiOverride->toString()) : std::nullopt);
        const PosTerminal terminal = config ? config->terminal : PosTerminal::restaurante;
        // Tested before the access policy, so a reply without user or session counts as a bad
        // login and not as a refused level.
        if (data.userId().isEmpty() || data.sessao().isEmpty()) {
            message = text.badLogin();
        } else if (!PosAccessPolicy::allows(terminal, data.nivel(), data.posFlag(), data.vendedor())) {
            qCInfo(lcSession) << "login refused for" << enumText(terminal) << "at level" << data.nivel();
            message = text.posAccessDenied();
        } else {
            if (shouldPersistLoginCredentials(user, password)) {
                const bool remembered = co_await _saveLogin(user, password);
                if (!alive)
                    co_return;
                if (!remembered) {
                    co_await _showSnack(text._value(QStringLiteral("loginNotRemembered")));
                    if (!alive)
                        co_return;
                }
            }
            // Loading stays set on success, so the form cannot start another login while the next
            // screen opens.
            co_await _openScreenForConfiguredPos(data);
            co_return; // the login screen is gone
        }
    } catch (const std::exception &error) {
        qCWarning(lcSession) << "login reply not processed:" << errorText(error);
        message = text._value(QStringLiteral("serverError"));
    }
    if (!alive)
        co_return;
    co_await _showSnack(message);
    if (alive)
        _setLoading(false);
}

QCoro::Task<bool> LoginState::_saveLogin(QString user, QString password)
{
    // Storing the login only fills the form next time: a login that cannot be stored (no key ring on this
    // computer, or one that refuses it) goes on.
    try {
        co_await _credentialStore.writeCredentials(std::move(user), std::move(password));
        co_return true;
    } catch (const std::exception &failure) {
        qCWarning(lcSession) << "login not stored:" << errorText(failure);
    }
    co_return false;
}

// Reads the configuration anew; if it is absent or incomplete, /config opens and no session screen
// is built.
QCoro::Task<void> LoginState::_openScreenForConfiguredPos(GlobalData data)
{
    QPointer<LoginState> alive(this);
    const auto config = co_await ConfigService().load();
    if (!alive)
        co_return;
    auto *navigator = AppContext::instance().navigator;
    if (shouldOpenConfigurationAfterLogin(config))
        navigator->replaceNamed(QStringLiteral("/config"));
    else
        navigator->replace(_sessionScreen(data), QStringLiteral("/session"));
}

// Reads the stored login first, so no finger is asked for when there is nothing to send.
QCoro::Task<void> LoginState::loginWithFinger()
{
    QPointer<LoginState> alive(this);
    const PosText text = _text();
    auto *settings = AppContext::instance().settings;
    const QString user = (co_await _credentialStore.readUsername(settings)).trimmed();
    const QString password = co_await _credentialStore.readPassword(settings);
    if (!alive)
        co_return;
    if (user.isEmpty() || password.isEmpty()) {
        co_await _showSnack(text.biometricMissingLogin());
        co_return;
    }
    const bool confirmed =
        co_await _biometricService->authenticate(text.biometricTitle(), text.biometricSubtitle(), text.biometricCancel());
    if (!alive)
        co_return;
    if (!confirmed) {
        co_await _showSnack(text.biometricFailed());
        co_return;
    }
    // Remembered only after a confirmed finger. From then on loadLogin() leaves the password field
    // empty and may prompt by itself in automatic mode.
    co_await settings->setValue(QString::fromLatin1(biometricFlagKey), true);
    if (!alive)
        co_return;
    _userText = user;
    // Empties only the field; the login below uses the local copy.
    _passwordText.clear();
    emit fieldsReplaced();
    co_await _logarComCredenciais(user, password);
}

QCoro::Task<void> LoginState::_checkForUpdate()
{
    co_await _updateService->checkForUpdate();
}

// The message is a value, so it lives in the coroutine's frame for as long as the alert is
// awaited.
QCoro::Task<void> LoginState::_showSnack(QString message)
{
    const PosText text = _text();
    auto *presenter = AppContext::instance().presenter;
    co_await presenter->alert(text.ui(QStringLiteral("error")), message, text.ui(QStringLiteral("ok")));
}
