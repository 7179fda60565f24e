/*
 * Writes the POS.PartialClose request and reads its acknowledgement. buildSoapEnvelope first
 * checks the lines and the note's origin, then joins the document fields, the lines and the
 * payments into one text of elements, which PosService wraps with the session token and ComId.
 * parseAck goes the other way: it accepts a reply only when its status, ComId and two tickets
 * pass, and tells the failures apart by their PosFailure. The ComId ties the two together, so
 * parseAck must get the one the request was built with.
 */
#include "pos_partial_close_contract.h"

#include "pos_document_rules.h"

#include "field_names.h"
#include "pos_error.h"
#include "pos_fiscal_data.h"
#include "pos_service.h"
#include "pos_xml_text.h"

#include <QSet>


namespace {
constexpr int quantityDecimals = 3;

// Escapes the value, so a customer name with "&" or "<" cannot break the request. Pass plain text
// only: markup given as a value would be escaped as well, which is why the nested elements below
// are joined by hand.
QString element(const QString &name, const QString &value)
{
    return PosXmlText::element(name, value, PosXmlText::Escaping::markup);
}

// Three decimals with a decimal point ("2.000").
QString requestQuantity(Quantity quantity)
{
    // A quantity of 2 is held as 2000000 millionths and is written "2.000".
    return PosDecimal::writeMillionths(quantity.millionths(), quantityDecimals, u'.');
}

QString lineElement(const PosPartialCloseLine &line)
{
    return QStringLiteral("<Linha>") + element(QStringLiteral("Numero_Linha"), line.numeroLinha())
           + element(QStringLiteral("Numero_Linha_Documento"), line.numeroLinhaDocumento())
           + element(QStringLiteral("Reference"), line.referencia())
           + element(QStringLiteral("Quantity"), requestQuantity(line.quantity())) + QStringLiteral("</Linha>");
}

// The amount may come with a decimal comma: "12,50" is sent as "12.50". The replacement works on a
// copy, since replace changes the string in place.
QString tenderElement(const QString &paymentType, const QString &amount)
{
    return QStringLiteral("<Pagamento>") + element(QStringLiteral("Payment_Type"), paymentType)
           + element(QStringLiteral("Amount"), QString(amount).replace(u',', u'.')) + QStringLiteral("</Pagamento>");
}

// Stops at the first line that fails and hands its Numero_Linha_Documento to the error, so the
// caller can tell which line it was.
void checkLines(const QList<PosPartialCloseLine> &lines)
{
    if (lines.isEmpty())
        throw ArgumentError(QStringLiteral("POS.PartialClose exige pelo menos uma linha."));
    for (const auto &line : lines) {
        if (!PosPartialCloseContract::acceptsLine(line))
            throw ArgumentError(
                QStringLiteral("Cada linha parcial exige Numero_Linha, Numero_Linha_Documento e quantidade positiva."),
                QStringLiteral("Numero_Linha_Documento"), line.numeroLinhaDocumento());
    }
}
} // namespace

// The reference may be empty; only the two line numbers and the quantity decide. The numbers are
// trimmed for this test alone and are sent as they stand.
bool PosPartialCloseContract::acceptsLine(const PosPartialCloseLine &line)
{
    return !line.numeroLinha().trimmed().isEmpty() && !line.numeroLinhaDocumento().trimmed().isEmpty()
           && line.quantity().isPositive();
}

QString PosPartialCloseContract::buildSoapEnvelope(const QString &sessionToken, const QString &comId,
                                                   const QString &ticket, const QString &table,
                                                   const PosCloseRequest &close,
                                                   const QList<PosPartialCloseLine> &lines,
                                                   const QList<PosInvoicePaymentPart> &tenders)
{
    // Both checks come before any text is built. With a bad line and a bad note origin together,
    // the line error is the one raised.
    checkLines(lines);
    PosDocumentRules::requireCreditNoteReference(close);
    const bool note = _isCreditNote(close.documentType);

    QString elements = element(QStringLiteral("Table"), table) + element(QStringLiteral("Talao"), ticket)
                       + element(QStringLiteral("Doc_Type"), close.documentType)
                       + element(QStringLiteral("Serie"), close.series)
                       + element(QStringLiteral("Payment_Type"), close.paymentType)
                       + element(QStringLiteral("Amount"), close.amount)
                       + element(QStringLiteral("Contribuinte"), close.taxId)
                       + element(QStringLiteral("Nome"), close.customerName)
                       + element(QStringLiteral("Telefone"), QString())
                       + element(QStringLiteral("Email"), close.email);
    // Only notes carry the origin elements. The origin type is normalised on the way out, so " vb
    // " is sent as "VB".
    if (note)
        elements += element(QStringLiteral("Original_Doc_Type"), close.originType.trimmed().toUpper())
                    + element(QStringLiteral("Serial"), close.originSeries)
                    + element(QStringLiteral("Number"), close.originNumber)
                    + element(QStringLiteral("Raison"), close.reason);

    elements += QStringLiteral("<Linhas>");
    for (const auto &line : lines)
        elements += lineElement(line);
    elements += QStringLiteral("</Linhas><Pagamentos>");
    // Guarantees at least one Pagamento. The loop below does nothing in this case, so the close's
    // own payment is never added to real tenders.
    if (tenders.isEmpty())
        elements += tenderElement(close.paymentType, close.amount);
    for (const auto &tender : tenders)
        elements += tenderElement(tender.methodCode, tender.amount.serverText());
    elements += QStringLiteral("</Pagamentos>");

    return PosService::partialCloseEnvelope(sessionToken, comId, ticket, elements);
}

PosPartialCloseAck PosPartialCloseContract::parseAck(const QString &reply, const QString &comId)
{
    const QString trimmed = reply.trimmed();
    if (trimmed.isEmpty())
        throw FormatException(QStringLiteral("POS.PartialClose sem resposta."), PosFailure::noReply);
    // Whatever the parser throws becomes a FormatException, so callers that catch only that type
    // also handle a reply that cannot be read.
    PosReplyFields fields;
    try {
        fields = PosFiscalParser::parseFields(trimmed);
    } catch (const std::exception &) {
        throw FormatException(QStringLiteral("Resposta POS.PartialClose inválida."), PosFailure::malformed);
    }

    // The case of the status does not matter: "ok" passes. A missing status is unconfirmed, while
    // another value such as "erro" is refused and quoted as "ERRO".
    const QString status = _first(fields, {QStringLiteral("Status")}).toUpper();
    if (status != u"OK")
        throw status.isEmpty()
            ? FormatException(QStringLiteral("POS.PartialClose sem Status=OK."), PosFailure::unconfirmed)
            : FormatException(QStringLiteral("POS.PartialClose retornou %1.").arg(status), PosFailure::refused);
    // Compared exactly, case included. It comes after the status, so a refusal is reported as a
    // refusal even when its ComId differs.
    if (_first(fields, {QStringLiteral("ComId"), QStringLiteral("CommandId")}) != comId)
        throw FormatException(QStringLiteral("ComId da resposta POS.PartialClose não corresponde ao pedido."),
                              PosFailure::mismatched);
    const QString issued = _first(fields, {QStringLiteral("Talao_Emitido"), QStringLiteral("TalaoEmitido"),
                                           QStringLiteral("Novo_Talao"), QStringLiteral("NovoTalao")});
    if (issued.isEmpty())
        throw FormatException(QStringLiteral("Resposta POS.PartialClose sem Talao_Emitido."), PosFailure::unconfirmed);
    // The remaining ticket must be present but is not kept as a field; a caller that needs it has
    // to read it from the raw reply.
    if (_first(fields, {QStringLiteral("Talao_Restante"), QStringLiteral("TalaoRestante")}).isEmpty())
        throw FormatException(QStringLiteral("Resposta POS.PartialClose sem Talao_Restante."), PosFailure::unconfirmed);
    return PosPartialCloseAck(issued, reply);
}

bool PosPartialCloseContract::_isCreditNote(const QString &documentType)
{
    return PosDocumentRules::isCreditNote(documentType);
}

// The reply's order decides, not the order of the names: if Novo_Talao stands before Talao_Emitido
// and both have text, Novo_Talao is taken.
QString PosPartialCloseContract::_first(const PosReplyFields &fields, const QStringList &names)
{
    return firstField(fields, names, {.order = FieldPick::Order::Row, .match = FieldPick::Match::Loose});
}

QString PosPartialCloseContract::_normalize(const QString &name)
{
    return normalizeFieldName(name);
}
