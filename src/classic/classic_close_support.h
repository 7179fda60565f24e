#pragma once

#include "linha_pos.h"
#include "pos_error.h"
#include "pos_invoice.h"
#include "pos_money.h"
#include "pos_reply_refusal.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class _ClassicWorkspaceState;

// What the close of a ticket and the settling of closes whose outcome was not seen share.
namespace ClassicCloseSupport {

// The names of the attempt's description in the close-attempt store's record.
namespace Attempt {
inline const QString table = QStringLiteral("table");
inline const QString documentType = QStringLiteral("documentType");
inline const QString total = QStringLiteral("total");
inline const QString amount = QStringLiteral("amount");
inline const QString paymentCode = QStringLiteral("paymentCode");
inline const QString taxId = QStringLiteral("taxId");
inline const QString sentAt = QStringLiteral("sentAt"); // local time, yyyy-MM-ddTHH:mm:ss
} // namespace Attempt

// An amount the fiscal fields do not give.
inline const QString noTax = QStringLiteral("0");

// The sum of the line totals, as the preview of a partial close counts it.
Money linesTotal(const QList<LinhaPos> &lines);
// A close reply that refuses the close, under the close's rule.
std::optional<PosRefusal> closeRefusal(const QString &reply);
// The reply of Pos.Vat or of a tender that the server did not take: absent or blank, or refused by the jobs' rule.
std::optional<PosRefusal> jobRefusal(const std::optional<QString> &reply);
// The step after a close that has nothing to confirm on the table.
QCoro::Task<void> nothingAfterClose();

// Reads the ticket into the workspace; false when the workspace is gone, before or after.
QCoro::Task<bool> reread(QPointer<_ClassicWorkspaceState> state);
// The preview of an issued document over the workspace; ends when the operator closes it.
QCoro::Task<void> openPreview(_ClassicWorkspaceState &state, PosInvoice invoice, QString notice);
// After a full close: the workspace shows no ticket.
void clearTicket(_ClassicWorkspaceState &state);

} // namespace ClassicCloseSupport
