/*
 * Builds the text forms of failures and tells the end of the session apart from the rest. What an
 * exception_ptr holds can only be seen by rethrowing it, so the functions that take one rethrow it
 * inside a try and go by the type they catch.
 */
#include "pos_error.h"

PosError::PosError(QString message, PosFailure failure) : _message(std::move(message)), _failure(failure) {}

QString PosError::toString() const
{
    return kindPrefix() + QStringLiteral(": ") + _message;
}

const char *PosError::what() const noexcept
{
    // The pointer returned must outlive the call, so the UTF-8 text is made on first use and kept
    // in the object.
    if (_what.isEmpty())
        _what = toString().toUtf8();
    return _what.constData();
}

PosSessionExpiredException::PosSessionExpiredException(QString message) : _message(std::move(message)) {}

QString errorText(const std::exception &error)
{
    if (auto pos = dynamic_cast<const PosError *>(&error))
        return pos->toString();
    return QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr &error)
{
    // Rethrowing a null pointer is undefined behaviour; no failure gives an empty text.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (const PosSessionExpiredException &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

QString errorText(const PosSessionExpiredException &error)
{
    return error.toString();
}

bool isSessionExpiry(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const PosSessionExpiredException &) {
        return true;
    } catch (...) {
        return false;
    }
}

void rethrowSessionExpiry(const std::exception_ptr &error)
{
    if (isSessionExpiry(error))
        std::rethrow_exception(error);
}
