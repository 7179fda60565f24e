#include "secure_store.h"

#include "pos_error.h"

QCoro::Task<SecureStore::Reading> SecureStore::tryRead(QString key)
{
    try {
        auto reading = read(std::move(key));
        std::optional<QString> value = co_await reading; // not inside the braces: GCC 12 destroys a copy of it twice there
        co_return Reading{std::move(value), false};
    } catch (const StateError &) {
        co_return Reading{std::nullopt, true};
    }
}
