/*
 * Writes the requests that tax, pay and close a ticket. Each job puts its own elements together as
 * text, has `full` wrap them with action, version and query, and awaits _send. Checks that can
 * fail run before the send, so a request they reject never leaves. The close alone passes a time
 * limit, taken from a value that the whole process shares.
 */
#include "pos_service.h"

#include "pos_document_rules.h"
#include "pos_error.h"
#include "pos_service_job.h"

using namespace PosServiceJob;

namespace {

// Getter and setter reach the same static through this reference. It is set on first use, to
// closeTimeout turned into 120000 ms.
std::chrono::milliseconds &closeLimitValue()
{
    static std::chrono::milliseconds limit = PosService::closeTimeout;
    return limit;
}

} // namespace

std::chrono::milliseconds PosService::closeLimit()
{
    return closeLimitValue();
}

void PosService::setCloseLimit(std::chrono::milliseconds limit)
{
    // Applies to closes started afterwards; one already under way keeps the limit it was sent
    // with.
    closeLimitValue() = limit;
}

QCoro::Task<std::optional<QString>> PosService::posVat(GlobalData session, QString entity, QString table,
                                                       QString position, QString query, QString vatNumber)
{
    // Raises on a bad table number before anything is sent; as this is a coroutine, the caller
    // meets the exception when it awaits the task.
    const QString number = _formatMesa(table);
    // A blank position is sent as "00", never as an empty element.
    const QString place = position.trimmed().isEmpty() ? QStringLiteral("00") : position.trimmed();
    // Table is written unescaped because _formatMesa leaves nothing but digits; the other values
    // come from outside and are escaped.
    const QString elements = element(QStringLiteral("Table"), number) + escaped(QStringLiteral("Position"), place)
                             + escaped(QStringLiteral("VatNumber"), vatNumber.trimmed())
                             + escaped(QStringLiteral("Entity"), PosDocumentRules::ticketEntity(entity));
    co_return co_await PosService::_send(session, full(session, QStringLiteral("Pos.Vat"), QStringLiteral("2.0"),
                                          _xml(query.trimmed()), elements));
}

QCoro::Task<std::optional<QString>> PosService::clearTalaoPaymentsPOS(GlobalData session, QString ticket)
{
    // The ticket goes out twice, as the Query and as Talao, and is escaped for each.
    co_return co_await PosService::_send(session, full(session, QStringLiteral("POS.Payment.Clear"), QStringLiteral("1.0"),
                                          _xml(ticket), escaped(QStringLiteral("Talao"), ticket)));
}

QCoro::Task<std::optional<QString>> PosService::addTalaoPaymentPOS(GlobalData session, PosInvoicePaymentPart part,
                                                                   QString ticket)
{
    // The method's code travels as Payment_Type and its label as Method; the two are easy to swap.
    const QString elements = escaped(QStringLiteral("Talao"), ticket)
                             + escaped(QStringLiteral("Payment_Type"), part.methodCode)
                             + escaped(QStringLiteral("Amount"), part.amount.serverText())
                             + escaped(QStringLiteral("Method"), part.methodLabel);
    co_return co_await PosService::_send(session, full(session, QStringLiteral("POS.Payment.Add"), QStringLiteral("1.0"),
                                          _xml(ticket), elements));
}

QCoro::Task<std::optional<QString>> PosService::closePOS(GlobalData session, QString ticket, PosCloseRequest close)
{
    // Checked before the note's reference, so a close that lacks both a tax id and a reference
    // reports TAX_ID_REQUIRED.
    if (!PosDocumentRules::canIssue(close.documentType, close.taxId))
        throw FormatException(QStringLiteral("TAX_ID_REQUIRED"));
    PosDocumentRules::requireCreditNoteReference(close);
    const bool note = PosDocumentRules::isCreditNote(close.documentType);

    // Telefone is always sent, and always empty; the close request's other values are escaped one
    // by one.
    QString elements = escaped(QStringLiteral("Doc_Type"), close.documentType)
                       + escaped(QStringLiteral("Serie"), close.series)
                       + escaped(QStringLiteral("Payment_Type"), close.paymentType)
                       + escaped(QStringLiteral("Amount"), close.amount)
                       + escaped(QStringLiteral("Contribuinte"), close.taxId)
                       + escaped(QStringLiteral("Nome"), close.customerName)
                       + element(QStringLiteral("Telefone"), QString())
                       + escaped(QStringLiteral("Email"), close.email);
    // For any other document type the origin fields and the reason are left out, even when the
    // caller filled them in.
    if (note)
        elements += escaped(QStringLiteral("Original_Doc_Type"), close.originType.trimmed().toUpper())
                    + escaped(QStringLiteral("Serial"), close.originSeries)
                    + escaped(QStringLiteral("Number"), close.originNumber)
                    + escaped(QStringLiteral("Raison"), close.reason);
    // With the default limit the transport gets 120 + 5 = 125 seconds. The limit is read at this
    // moment, so the caller's own wait should use the same closeLimit().
    co_return co_await PosService::_send(session,
                            full(session, QStringLiteral("POS.Close"), QStringLiteral("1.0"), _xml(ticket), elements),
                            closeLimit() + closeLimitGrace);
}

QCoro::Task<std::optional<QString>> PosService::getIvaResumo(GlobalData session, QString query)
{
    // This job has no elements of its own. The query is escaped but not trimmed, unlike in posVat,
    // so outer spaces reach the server.
    co_return co_await PosService::_send(session, full(session, QStringLiteral("Pos.IVA"), QStringLiteral("1.0"), _xml(query), {}));
}
