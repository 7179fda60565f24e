#pragma once

#include <QCoroTask>
#include <QString>

// Recognition of a reply that says the server session has expired.
namespace PosSessionReply {
// True when the server's own status in the reply says, in any letter case and with or without accents, that the
// session is expired, ended or invalid, or carries the code POS_SESSION_EXPIRED: a SOAP fault, a status, error or
// message element (also inside XML carried as text, and in a row that reports the outcome), a result that is a
// message, or a reply that is one text. The same words in the data of a row (an article, a customer, a note) do not.
bool responseHasExpiredSession(const QString &text);
// The text in lower case with accented vowels folded to their plain letter.
QString _normalize(const QString &text);
} // namespace PosSessionReply

// The one notice of an expired session and the return to the login screen. Any number of replies that meet
// the expiry at once wait on the same notice.
class PosSessionNavigation
{
public:
    // Shows the notice (once for every caller waiting at the same time), then shows the login alone.
    static QCoro::Task<void> warnAndReturnToLogin();
    // Whether a notice is being shown now.
    static bool isWarningPending();

private:
    static QCoro::Task<void> _showWarning();
};
