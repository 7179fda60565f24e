/*
 * Keeps secrets as string members of one JSON object on disk. Nothing is cached: a read loads the
 * file afresh, and a change loads all records, alters one and saves the whole set.
 */
#include "file_secure_store.h"

#include "pos_error.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

FileSecureStore::FileSecureStore(QString path) : _path(std::move(path)) {}

QMap<QString, QString> FileSecureStore::values() const
{
    QFile file(_path);
    // A missing file is an empty store, but one that cannot be read or parsed throws. Taking it
    // for empty would let the next write replace its records with a single one.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw readFailure();
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        throw readFailure();
    QMap<QString, QString> out;
    const QJsonObject object = document.object();
    // A member that is not a string comes out as an empty one.
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), it.value().toString());
    return out;
}

void FileSecureStore::_save(const QMap<QString, QString> &values) const
{
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), it.value());
    QSaveFile file(_path);
    // The steps stop at the first failure. Without a successful commit the old file stays in
    // place.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        throw writeFailure();
}

QCoro::Task<std::optional<QString>> FileSecureStore::read(QString key)
{
    const QMap<QString, QString> stored = values();
    const auto it = stored.constFind(key);
    if (it == stored.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> FileSecureStore::write(QString key, QString value)
{
    if (value.toUtf8().size() > maxSecretBytes)
        throw writeFailure(); // as the Windows credential store refuses it
    QMap<QString, QString> stored = values();
    stored.insert(key, value);
    _save(stored);
    co_return;
}

QCoro::Task<void> FileSecureStore::remove(QString key)
{
    QMap<QString, QString> stored = values();
    // An absent key leaves the file untouched, and does not create one.
    if (stored.remove(key) > 0)
        _save(stored);
    co_return;
}
