#pragma once

// A secure store kept in one JSON file, for tests whose stored records must outlive a process (a program killed
// and started again on the same records, as the operating system's store would keep them). Every write replaces
// the file whole through a rename, so a process killed at any moment leaves either the old records or the new ones.
// Not protected in any way: test data only. Refuses a secret longer than SecureStore::maxSecretBytes of UTF-8, as the
// Windows credential store does.

#include "secure_store.h"

#include <QMap>
#include <QString>

class FileSecureStore final : public SecureStore
{
public:
    explicit FileSecureStore(QString path);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // Every record in the file now (empty when there is no file).
    QMap<QString, QString> values() const;

private:
    void _save(const QMap<QString, QString> &values) const;

    QString _path;
};
