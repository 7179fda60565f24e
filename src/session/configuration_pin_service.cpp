/*
 * Sets, checks and removes the PIN, and slows down guessing with a timed lock. verify() looks at
 * the lock first, then at the stored digest, and only then touches the failure count; setting,
 * disabling or entering the right PIN clears both count and lock. The object holds no state of its
 * own, so copies are interchangeable and the application context must be set up before the first
 * call.
 */
#include "configuration_pin_service.h"

#include "app_context.h"
#include "clock.h"
#include "pos_error.h"
#include "secure_store.h"
#include "settings_store.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

using namespace std::chrono;

QString toText(ConfigurationPinStatus status)
{
    switch (status) {
    case ConfigurationPinStatus::valid:
        return QStringLiteral("ConfigurationPinStatus.valid");
    case ConfigurationPinStatus::invalid:
        return QStringLiteral("ConfigurationPinStatus.invalid");
    case ConfigurationPinStatus::locked:
        return QStringLiteral("ConfigurationPinStatus.locked");
    case ConfigurationPinStatus::notConfigured:
        return QStringLiteral("ConfigurationPinStatus.notConfigured");
    }
    return {};
}

namespace {
qint64 nowMilliseconds()
{
    return duration_cast<milliseconds>(AppContext::instance().clock->sinceEpoch()).count();
}

QCoro::Task<QString> readSecret(QString key)
{
    // A missing entry becomes an empty text, which verify() treats as not configured.
    const auto value = co_await AppContext::instance().secureStore->read(std::move(key));
    co_return value.value_or(QString());
}
} // namespace

QCoro::Task<bool> ConfigurationPinService::isEnabled()
{
    auto *secure = AppContext::instance().secureStore;
    auto hashRead = secure->tryRead(QString::fromLatin1(hashKey));
    const SecureStore::Reading hash = co_await hashRead;
    auto saltRead = secure->tryRead(QString::fromLatin1(saltKey));
    const SecureStore::Reading salt = co_await saltRead;
    // Where no store answers at all, no PIN can have been stored: the configuration has none. A store that is there
    // and refuses may hold one.
    if (hash.unavailable || salt.unavailable)
        co_return false;
    if (hash.unreadable || salt.unreadable)
        throw SecureStore::readFailure();
    // One entry is enough here, whereas verify() needs both and answers notConfigured for half a
    // pair.
    co_return !hash.value.value_or(QString()).isEmpty() || !salt.value.value_or(QString()).isEmpty();
}

bool ConfigurationPinService::isValidPin(const QString &pin)
{
    if (pin.size() != 4)
        return false;
    // A plain range test, because QChar::isDigit() would also accept the digits of other scripts.
    for (const QChar c : pin)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QCoro::Task<void> ConfigurationPinService::setPin(QString pin)
{
    // Checked before anything is written, so a rejected PIN leaves the stored one as it was.
    if (!isValidPin(pin))
        throw FormatException(QStringLiteral("O PIN deve ter exatamente 4 dígitos."));
    auto *secure = AppContext::instance().secureStore;
    const QString salt = _newSalt();
    const QString hash = _hash(pin, salt);
    co_await secure->write(QString::fromLatin1(saltKey), salt);
    co_await secure->write(QString::fromLatin1(hashKey), hash);
    // A new PIN starts with no wrong tries and no lock carried over from the old one.
    co_await _clearFailures();
}

QCoro::Task<ConfigurationPinResult> ConfigurationPinService::verify(QString pin)
{
    auto *settings = AppContext::instance().settings;
    // Read once, so the lock test and a new deadline rest on the same moment.
    const qint64 now = nowMilliseconds();

    const qint64 lockUntil = (co_await settings->getInt(QString::fromLatin1(lockUntilKey))).value_or(0);
    // During the lock the PIN is not looked at: even the right one is refused, and a try neither
    // counts nor extends the lock.
    if (lockUntil > now)
        co_return ConfigurationPinResult{ConfigurationPinStatus::locked, milliseconds(lockUntil - now)};
    if (lockUntil > 0)
        co_await _clearFailures(settings);

    const QString hash = co_await readSecret(QString::fromLatin1(hashKey));
    const QString salt = co_await readSecret(QString::fromLatin1(saltKey));
    // Nothing is counted as a failure when there is no PIN to compare with.
    if (hash.isEmpty() || salt.isEmpty())
        co_return ConfigurationPinResult{ConfigurationPinStatus::notConfigured, {}};

    if (_constantTimeEquals(_hash(pin, salt), hash)) {
        co_await _clearFailures(settings);
        co_return ConfigurationPinResult{ConfigurationPinStatus::valid, {}};
    }

    // The count includes this try: wrong tries one to four store 1 to 4 and answer invalid, and
    // the fifth starts the lock.
    const qint64 failures = (co_await settings->getInt(QString::fromLatin1(failedKey))).value_or(0) + 1;
    if (failures < maxFailures) {
        co_await settings->setValue(QString::fromLatin1(failedKey), failures);
        co_return ConfigurationPinResult{ConfigurationPinStatus::invalid, {}};
    }
    // The count restarts, so five more tries are allowed once the lock ends. With now at 1000000
    // the deadline is 1030000, and a call at 1010000 is told 20000 ms remain.
    co_await settings->setValue(QString::fromLatin1(failedKey), qint64(0));
    co_await settings->setValue(QString::fromLatin1(lockUntilKey), qint64(now + lockDuration.count()));
    co_return ConfigurationPinResult{ConfigurationPinStatus::locked, lockDuration};
}

QCoro::Task<void> ConfigurationPinService::disable()
{
    auto *secure = AppContext::instance().secureStore;
    co_await secure->remove(QString::fromLatin1(hashKey));
    co_await secure->remove(QString::fromLatin1(saltKey));
    co_await _clearFailures();
}

// Without an argument the application's settings store is used; verify() passes the one it already
// holds.
QCoro::Task<void> ConfigurationPinService::_clearFailures(SettingsStore *preferences)
{
    auto *settings = preferences ? preferences : AppContext::instance().settings;
    co_await settings->remove(QString::fromLatin1(failedKey));
    co_await settings->remove(QString::fromLatin1(lockUntilKey));
}

QString ConfigurationPinService::_hash(const QString &pin, const QString &salt)
{
    // The salt "abc" and PIN "1234" are digested as "abc:1234". Changing this form would make
    // every stored digest fail to match.
    const QByteArray input = (salt + u':' + pin).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

bool ConfigurationPinService::_constantTimeEquals(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of all positions instead of stopping at the first, so the time
    // taken does not show how much matched. Only a different length returns early.
    char16_t combined = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        combined |= char16_t(a.at(i).unicode() ^ b.at(i).unicode());
    return combined == 0;
}

QString ConfigurationPinService::_newSalt()
{
    std::array<quint32, 3> words{};
    // Three 32-bit words make the 12 bytes, which encode to 16 Base64 characters without padding.
    // That alphabet has no colon, so the separator in _hash() stays unambiguous.
    static_assert(sizeof(words) == saltBytes);
    QRandomGenerator::system()->generate(words.begin(), words.end());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), saltBytes);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}
