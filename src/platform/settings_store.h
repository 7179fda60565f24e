#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// The plain persistent key-value settings store. Every access is awaited; a failed write throws.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    // The stored value, or an invalid QVariant when the key is not stored.
    virtual QCoro::Task<QVariant> value(QString key) = 0;
    virtual QCoro::Task<void> setValue(QString key, QVariant value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;

    // Typed reads: none when the key is absent or holds another kind of value.
    QCoro::Task<std::optional<QString>> getString(QString key);
    QCoro::Task<std::optional<bool>> getBool(QString key);
    QCoro::Task<std::optional<qint64>> getInt(QString key);
    QCoro::Task<std::optional<QStringList>> getStringList(QString key);
};

// Production store on QSettings (INI format in the per-user configuration folder, or the given file).
class QSettingsStore final : public SettingsStore
{
public:
    explicit QSettingsStore(QString filePath = {});
    QCoro::Task<QVariant> value(QString key) override;
    QCoro::Task<void> setValue(QString key, QVariant value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString _filePath;
};
