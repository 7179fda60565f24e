#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>

class SettingsStore;

enum class ConfigurationPinStatus { valid, invalid, locked, notConfigured };

// "ConfigurationPinStatus.valid" and so on.
QString toText(ConfigurationPinStatus status);

struct ConfigurationPinResult
{
    ConfigurationPinStatus status = ConfigurationPinStatus::invalid;
    // The rest of the lock for `locked`, zero otherwise.
    std::chrono::milliseconds remaining{0};
};

// The four-digit PIN that locks the configuration screen: a salted digest in the secure store, the count of
// consecutive wrong PINs and the end of the lock in the settings store. The PIN itself is never stored,
// logged or sent anywhere.
class ConfigurationPinService
{
public:
    static constexpr auto saltKey = "pos.config.pin.salt.v1";
    static constexpr auto hashKey = "pos.config.pin.hash.v1";
    static constexpr auto failedKey = "pos.config.pin.failed.v1";
    static constexpr auto lockUntilKey = "pos.config.pin.lock_until.v1";
    static constexpr int maxFailures = 5;
    static constexpr std::chrono::milliseconds lockDuration{30000};
    static constexpr int saltBytes = 12;

    // True when a digest or a salt is stored; false where no secure store answers on this computer (nothing can be
    // stored there). A store that is there and cannot be read raises SecureStoreError.
    QCoro::Task<bool> isEnabled();
    // Exactly four characters, each 0-9.
    static bool isValidPin(const QString &pin);
    // Throws FormatException for a PIN that is not valid, SecureStoreError when the secure store does not take it.
    QCoro::Task<void> setPin(QString pin);
    // SecureStoreError when the secure store cannot be read.
    QCoro::Task<ConfigurationPinResult> verify(QString pin);
    QCoro::Task<void> disable();

    static QString _hash(const QString &pin, const QString &salt);
    static bool _constantTimeEquals(const QString &a, const QString &b);

private:
    QCoro::Task<void> _clearFailures(SettingsStore *preferences = nullptr);
    static QString _newSalt();
};
