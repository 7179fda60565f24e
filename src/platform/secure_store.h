#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// Secret texts protected by the operating system's per-user store. Values never reach a log.
class SecureStore
{
public:
    virtual ~SecureStore() = default;
    // None when nothing is stored under the key; throws when the store cannot be read.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Deleting a key that is not stored succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
};
