/*
 * Keeps a separate login for each server by building the storage keys from a prefix and a digest
 * of the server's address. Both reads find the active scope, run the migration and then fetch the
 * scoped value, so a read can also write and delete entries. Reads turn exceptions into an empty
 * text, while writing lets them through.
 */
#include "credential_store.h"

#include "app_config.h"
#include "app_context.h"
#include "build_constants.h"
#include "secure_store.h"
#include "session_logging.h"
#include "settings_store.h"
#include "shared_functions.h"

#include <QCryptographicHash>

namespace {
QString key(const char *prefix, const QString &scope)
{
    return QString::fromLatin1(prefix) + scope;
}

QString defaultServerAddress()
{
    return QStringLiteral("https://") + QString::fromLatin1(BuildConstants::defaultServerHost)
        + QString::fromLatin1(ApiConfiguration::servicePath);
}
} // namespace

QString CredentialStore::scopeForEndpoint(const QString &address)
{
    // Addresses that normalise to the same form share one login. Those that do not normalise all
    // share a single scope too.
    const auto uri = SharedFunctions::normalizeApiUri(address);
    const QString text = uri ? uri->toString() : QStringLiteral("null");
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QCoro::Task<QString> CredentialStore::_scope()
{
    // Loaded on each call, so a changed endpoint counts from the next read or write on.
    const auto config = co_await ConfigService().load();
    co_return scopeForEndpoint(config ? config->apiUrl() : defaultServerAddress());
}

QCoro::Task<bool> CredentialStore::_migrate(QString scope, SettingsStore *settings)
{
    auto *secure = AppContext::instance().secureStore;
    auto legacyRead = secure->tryRead(QString::fromLatin1(legacySecurePassword));
    const SecureStore::Reading legacy = co_await legacyRead;
    // Leaves before anything is changed, so the next read can try again.
    if (legacy.unreadable)
        co_return false;
    QString oldPassword = legacy.value.value_or(QString());
    // The secure store's old password wins; the one in the settings is used only when that is
    // empty.
    if (oldPassword.isEmpty())
        oldPassword = (co_await settings->getString(QString::fromLatin1(legacyPassword))).value_or(QString());
    const QString oldUsername = (co_await settings->getString(QString::fromLatin1(legacyUsername))).value_or(QString());

    // An old user name without a password is not moved, but it is still removed below.
    if (!oldPassword.isEmpty()) {
        auto scopedRead = secure->tryRead(key(passwordPrefix, scope));
        const SecureStore::Reading scoped = co_await scopedRead;
        if (scoped.unreadable)
            co_return false;
        // A password already stored for this endpoint is kept, and the old pair is then dropped.
        if (scoped.value.value_or(QString()).isEmpty()) {
            co_await secure->write(key(passwordPrefix, scope), oldPassword);
            co_await settings->setValue(key(usernamePrefix, scope), oldUsername);
            qCDebug(lcSession) << "moved the stored login of an earlier version into the active endpoint";
        }
    }
    // Comes after the writes: if one of them throws, the old entries are still there.
    co_await _removeLegacy(settings);
    co_return true;
}

QCoro::Task<void> CredentialStore::_removeLegacy(SettingsStore *settings)
{
    co_await AppContext::instance().secureStore->remove(QString::fromLatin1(legacySecurePassword));
    co_await settings->remove(QString::fromLatin1(legacyPassword));
    co_await settings->remove(QString::fromLatin1(legacyUsername));
}

QCoro::Task<QString> CredentialStore::readUsername(SettingsStore *settings)
{
    try {
        const QString scope = co_await _scope();
        auto migration = _migrate(scope, settings);
        // When the migration answers false, control falls through to the same empty answer as an
        // exception.
        if (co_await migration)
            co_return (co_await settings->getString(key(usernamePrefix, scope))).value_or(QString());
    } catch (const std::exception &) {
        // answered as an unreadable store is, below
    }
    qCDebug(lcSession) << "stored user name could not be read";
    co_return QString();
}

QCoro::Task<QString> CredentialStore::readPassword(SettingsStore *settings)
{
    try {
        const QString scope = co_await _scope();
        auto migration = _migrate(scope, settings);
        if (co_await migration) {
            auto passwordRead = AppContext::instance().secureStore->tryRead(key(passwordPrefix, scope));
            const SecureStore::Reading password = co_await passwordRead;
            if (!password.unreadable)
                co_return password.value.value_or(QString());
        }
    } catch (const std::exception &) {
        // answered as an unreadable store is, below
    }
    qCDebug(lcSession) << "stored password could not be read";
    co_return QString();
}

QCoro::Task<void> CredentialStore::writeCredentials(QString username, QString password)
{
    const QString scope = co_await _scope();
    auto *settings = AppContext::instance().settings;
    // Written first, so a secure store that refuses throws before the user name is changed.
    co_await AppContext::instance().secureStore->write(key(passwordPrefix, scope), password);
    co_await settings->setValue(key(usernamePrefix, scope), username);
    // Without this, storing an empty password would let the next read's migration bring the old
    // one back.
    co_await _removeLegacy(settings);
}
