#pragma once

#include "global_data.h"
#include "secure_record_store.h"

#include "pos_error.h"

#include <QCoroTask>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>


// The pending close of a ticket belongs to another request than the one now asked for (the ticket changed since,
// or another close was chosen). Same text as every uncertain close; the workspace looks for the document of that
// attempt when it meets this one.
class PosCloseAttemptMismatch : public PosCloseUncertainException
{
public:
    using PosCloseUncertainException::PosCloseUncertainException;
};

// Keeps a close that issues a fiscal document from being issued twice. Before a close request leaves, the store
// records in the secure store, per endpoint, company and ticket, a fingerprint of the request and the ComId chosen
// for it, and later the accepted reply. Until the close is confirmed, the ticket's close can only be repeated as
// the same request with the same ComId (an accepted reply is given back without sending); any other close request
// for it raises PosCloseUncertainException. Records outlive the program and the login.
//
// The fingerprint covers the request without its ComId and without the session token (both change between
// attempts that are the same close: a new login gives a new token), followed by the caller's request context.
class PosCloseAttemptStore
{
public:
    // The request for a ComId and a session token. The store builds it once with both empty for the fingerprint,
    // then with the record's ComId and the session's token for sending.
    using BuildBody = std::function<QString(const QString &comId, const QString &sessionToken)>;
    using NewComId = std::function<QString()>;
    // Sends the request; the reply text, or none when none came.
    using Post = std::function<QCoro::Task<std::optional<QString>>(QString request)>;
    // Whether the reply is a valid acknowledgement of the request with that ComId.
    using IsAccepted = std::function<bool(const QString &reply, const QString &comId)>;

    // What the record of a pending close holds: the ComId of its request, the accepted reply once there is one,
    // and the caller's description of the attempt (what it asked to issue), by which the issued document can be
    // recognised later without the reply.
    struct Pending
    {
        QString comId;
        std::optional<QString> response;
        QMap<QString, QString> attempt;
    };

    // The record key prefix in the secure store; the key goes on with a SHA-256 digest in lower-case hexadecimal.
    static constexpr auto keyPrefix = "pos.close.pending.";

    // Over the application's secure store, or over `store`.
    PosCloseAttemptStore();
    explicit PosCloseAttemptStore(SecureStore &store);

    // The reply to the close of `ticketKey`, sent now or given back from the record. Raises
    // PosCloseUncertainException when a close of the same key is under way in this process, when the record
    // belongs to another request, and when the server gave no reply. Failures of `buildBody`, of `post` and of the
    // secure store reach the caller; a failure of `post` leaves the record as written before sending. The store
    // object must outlive the send.
    // `attempt` is kept in a new record beside the fingerprint (it does not enter it). A record of another request
    // raises PosCloseAttemptMismatch.
    QCoro::Task<QString> send(GlobalData session, QString ticketKey, QString requestContext, BuildBody buildBody,
                              NewComId newComId, Post post, IsAccepted isAccepted,
                              QMap<QString, QString> attempt = {});

    // The pending close of `ticketKey`, or none. A stored value that is not a record raises FormatException.
    QCoro::Task<std::optional<Pending>> pending(GlobalData session, QString ticketKey);

    // Forgets the close of `ticketKey`, whatever its state: the ticket is free for another close.
    QCoro::Task<void> confirm(GlobalData session, QString ticketKey);

    // The record key of the ticket: the endpoint the transport posts to (the session's override, else the configured
    // service address, as SharedFunctions::normalizeApiUri writes it, with the host's trailing dot, https's own port
    // and the letter case of the path folded away; else the session's `caminho`), "|", the company code, "|", the
    // ticket key, hashed.
    static QCoro::Task<QString> _key(GlobalData session, QString ticketKey);
    // The endpoint text of the key.
    static QCoro::Task<QString> _endpoint(GlobalData session);

    // The failure of a close that cannot be sent now.
    static QString uncertainMessage();

private:
    // The record key, and the key the same record had before the endpoint's spellings were folded together (the
    // same key for the usual spelling).
    struct Keys
    {
        QString key;
        QString earlier;
    };
    static QCoro::Task<Keys> _keys(GlobalData session, QString ticketKey);
    // The record stored under the key, or under the earlier key (then moved to the key).
    QCoro::Task<std::optional<QString>> _read(Keys keys);

    // Keys whose send is under way in this process.
    static QSet<QString> _running;

    // Each record within the platform's largest secret, in pieces where it is longer.
    SecureRecordStore _store;
};
