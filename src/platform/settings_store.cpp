/*
 * Gives typed reads on top of one untyped read, and keeps the values in an INI file through
 * QSettings. Each typed getter awaits the virtual value method and answers none when the key is
 * absent; the conversions do not throw. The QSettings store opens a new settings object for each
 * call and holds only the file path in between. Its writes and removals sync before they end, so a
 * failure reaches the caller as StateError.
 */
#include "settings_store.h"

#include "pos_error.h"

#include <QSettings>
#include <QStandardPaths>

QCoro::Task<std::optional<QString>> SettingsStore::getString(QString key)
{
    const QVariant v = co_await value(std::move(key));
    // Lists are refused, but other kinds are turned into text: a stored boolean true comes back as
    // "true".
    if (!v.isValid() || v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList)
        co_return std::nullopt;
    co_return v.toString();
}

QCoro::Task<std::optional<bool>> SettingsStore::getBool(QString key)
{
    const QVariant v = co_await value(std::move(key));
    if (!v.isValid())
        co_return std::nullopt;
    if (v.typeId() == QMetaType::Bool)
        co_return v.toBool();
    // An INI file gives a saved boolean back as text. " TRUE " and "1" are true, while "yes" or
    // "2" gives none instead of false.
    const QString text = v.toString().trimmed().toLower();
    if (text == u"true" || text == u"1")
        co_return true;
    if (text == u"false" || text == u"0")
        co_return false;
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> SettingsStore::getInt(QString key)
{
    const QVariant v = co_await value(std::move(key));
    if (!v.isValid())
        co_return std::nullopt;
    bool ok = false;
    // Parsing goes through text, so the number 42 and the text " 42 " both give 42. "4.5", an
    // empty text or a number beyond 64 bits gives none.
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        co_return std::nullopt;
    co_return n;
}

QCoro::Task<std::optional<QStringList>> SettingsStore::getStringList(QString key)
{
    const QVariant v = co_await value(std::move(key));
    if (!v.isValid())
        co_return std::nullopt;
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList)
        co_return v.toStringList();
    // QSettings reads a one-element list back as a plain text.
    co_return QStringList{v.toString()};
}

namespace {
std::unique_ptr<QSettings> openSettings(const QString &filePath)
{
    // An empty path selects the per-user file, also in INI format, so Windows does not use the
    // registry.
    if (!filePath.isEmpty())
        return std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Veltaro"),
                                       QStringLiteral("Veltaro"));
}
} // namespace

QSettingsStore::QSettingsStore(QString filePath) : _filePath(std::move(filePath)) {}

QCoro::Task<QVariant> QSettingsStore::value(QString key)
{
    co_return openSettings(_filePath)->value(key);
}

QCoro::Task<void> QSettingsStore::setValue(QString key, QVariant value)
{
    auto settings = openSettings(_filePath);
    settings->setValue(key, value);
    // QSettings holds changes in memory; without this sync the status below could not report a
    // failed write.
    settings->sync();
    if (settings->status() != QSettings::NoError || !settings->isWritable())
        throw StateError(QStringLiteral("Não foi possível gravar as definições."));
    co_return;
}

QCoro::Task<void> QSettingsStore::remove(QString key)
{
    auto settings = openSettings(_filePath);
    // QSettings also removes the keys below this one: removing "a" takes "a/b" with it. An absent
    // key is no error.
    settings->remove(key);
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw StateError(QStringLiteral("Não foi possível gravar as definições."));
    co_return;
}
