#pragma once

#include "pos_error.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// A secure store that could not be read or written. `unavailable`: no store answers on this computer at all (no
// secret service on the session bus, or no session bus), so nothing can have been stored in it; otherwise a store is
// there and refused (a locked or denied key ring, a secret too large for it).
class SecureStoreError : public StateError
{
public:
    explicit SecureStoreError(QString message, bool unavailable = false)
        : StateError(std::move(message)), _unavailable(unavailable)
    {
    }
    bool unavailable() const noexcept { return _unavailable; }

private:
    bool _unavailable;
};

// Secret texts protected by the operating system's per-user store. Values never reach a log.
class SecureStore
{
public:
    // The largest secret, in bytes of UTF-8, that every platform's store takes (the Windows credential store refuses
    // more). Records that can grow past it are kept through SecureRecordStore.
    static constexpr qsizetype maxSecretBytes = 2560;

    virtual ~SecureStore() = default;
    // None when nothing is stored under the key; throws SecureStoreError when the store cannot be read.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Throws SecureStoreError when the store cannot take the value.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Deleting a key that is not stored succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;

    // What a read found: the value (none when nothing is stored under the key), or that the store could not be
    // read at all, and whether that is because no store answers on this computer.
    struct Reading
    {
        std::optional<QString> value;
        bool unreadable = false;
        bool unavailable = false;
    };
    // `read` for a caller that goes on without the value when the store cannot be read (the login form, on a
    // machine without a secret service): that answer comes back as `unreadable` rather than as an exception. A
    // store that can tell without throwing says so here; this one turns `read`'s failure into it.
    virtual QCoro::Task<Reading> tryRead(QString key);

    // The failures of the stores, in their words.
    static SecureStoreError readFailure(bool unavailable = false);
    static SecureStoreError writeFailure(bool unavailable = false);
};
