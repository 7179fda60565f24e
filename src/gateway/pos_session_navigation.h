#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringView>

// Recognition of a reply that says the server session has expired.
namespace PosSessionReply {
// True when the reply carries the code POS_SESSION_EXPIRED anywhere (in any letter case), or when the server's own
// word in it says, in any letter case and with or without accents, that the session is expired, ended or invalid: a
// SOAP fault, a status, result, error code, message or answer element (also inside XML carried as text, and in a
// row that reports the outcome), a description beside an error status, a result that is a message, a reply that is
// one text, or an error page of a refused session (401). The same words in the data of a row (an article, a
// customer, a note) do not.
bool responseHasExpiredSession(const QString &text);

// Which of the markers a text holds: the code, the words.
struct Markers
{
    bool code = false;
    bool words = false;
};

// responseHasExpiredSession for a reply whose text comes in parts: the look for the markers is made on each part as
// it comes, so that little of it is left once the reply is whole.
class ExpiryCheck
{
public:
    // The text has grown at its end; what it held before is unchanged.
    void grown(QStringView text);
    // responseHasExpiredSession(text) for the whole text, which begins with each text told to grown.
    bool expired(const QString &text);

private:
    qsizetype _looked = 0; // the places before this have been looked at
    Markers _found;
};

// The text in lower case with accented vowels folded to their plain letter.
QString _normalize(const QString &text);
} // namespace PosSessionReply

// The one end of an expired session for any number of replies that meet the expiry at once: the first starts the
// program's end of the session (AppContext's `sessionEnd`: the notice, then the login alone), and every one of them
// waits until it is done before it raises the expiry to its caller.
class PosSessionNavigation
{
public:
    // Starts the end of the session, or joins the one under way, and ends once it is done.
    static QCoro::Task<void> warnAndReturnToLogin();
    // Whether the end of a session is under way now.
    static bool isWarningPending();

private:
    static QCoro::Task<void> _showWarning();
};
