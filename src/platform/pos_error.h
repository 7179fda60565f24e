#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <utility>

// Why a call to the server failed, beside the text the operator is shown. Code decides on this, never on the text.
enum class PosFailure {
    other,       // not the server's answer: a check of ours, a value refused before sending, a time-out, ...
    noReply,     // no reply came, or a blank one
    fault,       // the reply is a SOAP fault, or reports an exception of the server
    refused,     // the server answered and refused the operation: a status, a result or an error word says so
    unconfirmed, // the reply does not hold the confirmation the request asks for
    mismatched,  // the reply's confirmation answers another request (ComId, operation, table) or not with OK
    malformed,   // the reply cannot be read, or breaks the shape its operation gives it
};

// The few failure types of the program. Each carries a Portuguese message for the operator and, when a server
// call failed, why it did; its text form (`toString`) puts the kind prefix before the message, as
// PosText::message expects to strip it.
class PosError : public std::exception
{
public:
    explicit PosError(QString message, PosFailure failure = PosFailure::other);
    const QString &message() const noexcept { return _message; }
    PosFailure failure() const noexcept { return _failure; }
    // "<kind>: <message>", or the message alone for kinds without a prefix.
    virtual QString toString() const;
    const char *what() const noexcept override;

protected:
    virtual QString kindPrefix() const { return QStringLiteral("Exception"); }

private:
    QString _message;
    PosFailure _failure;
    mutable QByteArray _what;
};

// A plain failure with a Portuguese message ("Exception: ...").
class PosException : public PosError
{
public:
    using PosError::PosError;
};

// Data that cannot be read or a reply that breaks its contract ("FormatException: ...").
class FormatException : public PosError
{
public:
    using PosError::PosError;

protected:
    QString kindPrefix() const override { return QStringLiteral("FormatException"); }
};

// A value given by the caller that is not acceptable ("Invalid argument(s): ...").
class ArgumentError : public PosError
{
public:
    using PosError::PosError;
    // A failure that names the argument and holds the value refused; the text form stays the message's.
    ArgumentError(QString message, QString name, QString value)
        : PosError(std::move(message)), _name(std::move(name)), _value(std::move(value))
    {
    }
    const QString &name() const noexcept { return _name; }
    const QString &invalidValue() const noexcept { return _value; }

protected:
    QString kindPrefix() const override { return QStringLiteral("Invalid argument(s)"); }

private:
    QString _name;
    QString _value;
};

// An operation asked for in a state that does not allow it ("Bad state: ...").
class StateError : public PosError
{
public:
    using PosError::PosError;

protected:
    QString kindPrefix() const override { return QStringLiteral("Bad state"); }
};

// The server session has expired; the transport raises it once the operator has been told and the login is shown
// alone. It is on purpose neither a std::exception nor a PosError: no handler of an operation's failure (a catch of
// std::exception or of PosError) takes it, so it ends every flow that was waiting on the server, up to the top of
// its coroutine (see detach). Only `catch (...)` sees it; code that keeps a failure to rethrow it later passes it
// on with `rethrowSessionExpiry`.
class PosSessionExpiredException final
{
public:
    explicit PosSessionExpiredException(QString message = QStringLiteral("POS_SESSION_EXPIRED"));
    const QString &message() const noexcept { return _message; }
    QString toString() const { return _message; }

private:
    QString _message;
};

// A partial close whose earlier attempt for the same ticket is still unresolved.
class PosCloseUncertainException : public PosError
{
public:
    using PosError::PosError;
    QString toString() const override { return message(); }
};

// The text form of any failure caught as std::exception (our types give their toString).
QString errorText(const std::exception &error);
QString errorText(const PosSessionExpiredException &error);
QString errorText(const std::exception_ptr &error);

// Whether `error` holds the end of the session.
bool isSessionExpiry(const std::exception_ptr &error);
// Rethrows `error` when it holds the end of the session: for code that caught everything (`catch (...)`) to look
// at the failure later, so that the expiry still ends the flow.
void rethrowSessionExpiry(const std::exception_ptr &error);
