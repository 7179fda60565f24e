#pragma once

#include "app_config.h"
#include "credential_store.h"
#include "global_data.h"
#include "login_rules.h"
#include "platform_login_ports.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class PosText;

// The logic of the login screen: fills the form from the stored login of the active endpoint, switches the
// endpoint, fills the demo access, signs in with the `Access` request, checks the operator's rights for the
// configured terminal kind, stores the login and replaces the login screen by the next one. Every failure
// ends in one modal message through the presenter. The view only shows this state and forwards input.
class LoginState final : public QObject
{
    Q_OBJECT
public:
    static constexpr auto biometricFlagKey = "biometric_login_enabled";

    // Builds the screen shown after a successful login with a complete configuration.
    using SessionScreenFactory = std::function<QWidget *(const GlobalData &)>;

    explicit LoginState(QObject *parent = nullptr);
    ~LoginState() override;

    // Starts reading the stored login (the view calls it once, when it is created).
    void start();
    // The screen whose language the messages take when no language is configured (the device's without one).
    void setView(const QWidget *view) { _view = view; }

    // The two fields, as the view edits them.
    const QString &userText() const { return _userText; }
    const QString &passwordText() const { return _passwordText; }
    void setUserText(const QString &text) { _userText = text; }
    void setPasswordText(const QString &text) { _passwordText = text; }

    bool demoChosen() const { return _demoChosen; }
    bool obscurePassword() const { return _obscurePassword; }
    bool loading() const { return _loading; }
    bool loaded() const { return _loaded; }
    bool biometricAvailable() const { return _biometricAvailable; }
    const QList<ApiConfiguration> &apis() const { return _apis; }
    const std::optional<QString> &selectedApiId() const { return _selectedApiId; }

    void toggleObscurePassword();
    void fillDemoAccess();
    // A login with the trimmed texts of both fields.
    QCoro::Task<void> logar();
    QCoro::Task<void> selectApi(QString id);
    QCoro::Task<void> loginWithFinger();
    QCoro::Task<void> loadLogin();

    // For tests and for other platforms.
    void setDemoEndpoints(DemoEndpoints endpoints) { _demoEndpoints = std::move(endpoints); }
    void setSessionScreenFactory(SessionScreenFactory factory) { _sessionScreen = std::move(factory); }
    void setPorts(std::unique_ptr<ClientIdentityService> identity, std::unique_ptr<BiometricLoginService> biometric,
                  std::unique_ptr<AppUpdateService> update);

signals:
    // A flag or the endpoint list changed.
    void changed();
    // The state put new texts into the fields (stored login, demo access, endpoint switch).
    void fieldsReplaced();

private:
    QCoro::Task<void> _logarComCredenciais(QString user, QString password);
    QCoro::Task<void> _showSnack(QString message);
    // False, with the failure logged, when the login could not be stored.
    QCoro::Task<bool> _saveLogin(QString user, QString password);
    QCoro::Task<void> _openScreenForConfiguredPos(GlobalData data);
    QCoro::Task<void> _checkForUpdate();
    void _setLoading(bool loading);
    PosText _text() const;

    QString _userText;
    QString _passwordText;
    std::unique_ptr<AppUpdateService> _updateService;
    std::unique_ptr<BiometricLoginService> _biometricService;
    std::unique_ptr<ClientIdentityService> _clientIdentity;
    CredentialStore _credentialStore;
    bool _demoChosen = false;
    bool _obscurePassword = true;
    bool _loading = false;
    bool _loaded = false;
    bool _biometricAvailable = false;
    bool _autoBiometricTried = false;
    QList<ApiConfiguration> _apis;
    std::optional<QString> _selectedApiId;

    QPointer<const QWidget> _view;

    DemoEndpoints _demoEndpoints = DemoEndpoints::builtIn();
    SessionScreenFactory _sessionScreen;
};
