/*
 * Turns the exceptions of a store's own read into a result that the caller can test, and builds
 * the errors for failed reads and writes.
 */
#include "secure_store.h"

QCoro::Task<SecureStore::Reading> SecureStore::tryRead(QString key)
{
    try {
        auto reading = read(std::move(key));
        std::optional<QString> value = co_await reading; // not inside the braces: GCC 12 destroys a copy of it twice there
        co_return Reading{std::move(value), false, false};
    } catch (const SecureStoreError &failure) {
        co_return Reading{std::nullopt, true, failure.unavailable()};
    } catch (const StateError &) {
        // Another StateError does not tell whether a store exists, so unavailable stays false.
        // This handler must come after the one for SecureStoreError, a derived class it would also
        // catch.
        co_return Reading{std::nullopt, true, false};
    }
}

SecureStoreError SecureStore::readFailure(bool unavailable)
{
    return SecureStoreError(QStringLiteral("Não foi possível ler o armazenamento seguro."), unavailable);
}

SecureStoreError SecureStore::writeFailure(bool unavailable)
{
    return SecureStoreError(QStringLiteral("Não foi possível gravar no armazenamento seguro."), unavailable);
}
