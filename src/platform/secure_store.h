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

    // What a read found: the value (none when nothing is stored under the key), or that the store could not be
    // read at all.
    struct Reading
    {
        std::optional<QString> value;
        bool unreadable = false;
    };
    // `read` for a caller that goes on without the value when the store cannot be read (the login form, on a
    // machine without a secret service): that answer comes back as `unreadable` rather than as an exception. A
    // store that can tell without throwing says so here; this one turns `read`'s failure into it.
    virtual QCoro::Task<Reading> tryRead(QString key);
};
