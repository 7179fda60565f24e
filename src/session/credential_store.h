#pragma once

#include <QCoroTask>
#include <QString>

class SettingsStore;

// The operator's last user name and password for each endpoint: the user name in the settings store, the
// password in the secure store, both under a scope taken from the active endpoint's address. An unscoped
// pair left by an earlier version is moved into the active scope on every read.
class CredentialStore
{
public:
    static constexpr auto usernamePrefix = "pos.auth.username.";
    static constexpr auto passwordPrefix = "pos.auth.password.";
    static constexpr auto legacySecurePassword = "pos.auth.password.v1";
    static constexpr auto legacyPassword = "password";
    static constexpr auto legacyUsername = "username";

    // The stored values of the active endpoint, or empty texts; never fail.
    QCoro::Task<QString> readUsername(SettingsStore *settings);
    QCoro::Task<QString> readPassword(SettingsStore *settings);
    // Stores both for the active endpoint; failures reach the caller.
    QCoro::Task<void> writeCredentials(QString username, QString password);

    // The scope of an endpoint address: the lower-case hexadecimal SHA-256 of its normalised form, or of
    // "null" when it does not normalise.
    static QString scopeForEndpoint(const QString &address);
    // The scope of the active endpoint (the default server when nothing is configured).
    QCoro::Task<QString> _scope();
    // Moves the unscoped pair into `scope`; false, with nothing moved, when the secure store cannot be read. The
    // reads answer that without an exception, so the login form's reads on a machine without a secret service do
    // not unwind.
    QCoro::Task<bool> _migrate(QString scope, SettingsStore *settings);

private:
    QCoro::Task<void> _removeLegacy(SettingsStore *settings);
};
