/*
 * Loads the session's document history and turns one entry back into a print-ready invoice.
 * _loadHistory fills the list, _filteredDocuments derives the visible part of it on demand, and
 * _openDocument hands an entry to _reopenDocument, which reads the ticket, then the tax summary,
 * and joins both with the entry's own row in _buildInvoice. The _loading and _opening flags keep a
 * reopening from overlapping a load or another reopening. Both flows test stillShown() after their
 * wait, before they touch a member, because the object may be gone by then.
 */
#include "pos_history_screen_state.h"

#include "backoffice_logging.h"
#include "backoffice_page_parts.h"
#include "field_names.h"
#include "pos_error.h"
#include "pos_invoice_builder.h"
#include "pos_reply_fields.h"
#include "pos_service.h"
#include "pos_soap_rows.h"
#include "pos_ticket.h"

#include <QSet>

namespace {

const QString listNoReply = QStringLiteral("Sem resposta em GetPOS 0.2");
// Ends in a blank because the ticket number is appended to it.
const QString ticketNoReply = QStringLiteral("Sem resposta ao buscar o talao ");
const QString ticketVersion = QStringLiteral("2.0");

namespace Names {
// What the entry's own row adds to the reopened document.
const QStringList netSubtotal = {"Valor_Liquido", "Valor_Incidencia", "Subtotal", "Valor_Subtotal"};
// In these lists the order is the priority: with both Valor_Impostos and IVA filled, _first gives
// Valor_Impostos.
const QStringList taxes = {"Valor_Impostos", "Valor_Imposto", "IVA"};
const QStringList discounts = {"Valor_Descontos", "Valor_Desconto", "Descontos"};
const QStringList serviceCharge = {"Taxa_Servico"};
// The entry's own unique id ("uNike") is not its origin.
const QStringList creditOrigin = {"Documento_Origem", "DocumentoOrigem", "Referencia_Documento",
                                  "ReferenciaDocumento"};
const QStringList creditReason = {"Motivo", "Raison", "Reason"};
const QStringList paymentType = {"Payment_Type", "Tipo_Pagamento", "TipoPagamento", "Forma_Pagamento",
                                 "FormaPagamento"};
const QStringList paidAmount = {"Valor_Pago", "ValorPago", "Pago", "Amount", "Payment_Amount", "Valor_Recebido",
                                "ValorRecebido"};

} // namespace Names

} // namespace

_PosHistoryScreenState::_PosHistoryScreenState(GlobalData data, PosText texts, QObject *parent)
    : QObject(parent), _data(std::move(data)), _texts(std::move(texts))
{
}

_PosHistoryScreenState::~_PosHistoryScreenState()
{
    // A QPointer to this object turns null only in ~QObject; until then this flag is what makes
    // stillShown() fail for a waiting flow.
    _shown = false;
}

// ---- Reading the replies.

QString _PosHistoryScreenState::_first(const PosSoapRow &row, const QStringList &names)
{
    return PosHistoryDocument::first(row, names);
}

QList<PosHistoryDocument> _PosHistoryScreenState::_parseHistory(const QString &reply)
{
    return PosHistoryDocument::fromReply(reply);
}

QList<LinhaPos> _PosHistoryScreenState::_parseLines(const QString &reply)
{
    return PosTicket::readLines(readPosSoapRows(reply), LinhaPosReading::document);
}

_PosHistoryScreenState::_TicketReading _PosHistoryScreenState::_readTicket(const QString &reply)
{
    // One reading of the reply serves both results, so lines and fiscal fields come from the same
    // parse.
    PosRowsAndFields read = readPosSoapRowsAndFields(reply);
    return {PosTicket::readLines(read.rows, LinhaPosReading::document),
            PosFiscalParser::fromFields(std::move(read.fields))};
}

QList<PosIvaSummary> _PosHistoryScreenState::_taxSummary(const QString &ticketReply,
                                                         const std::optional<QString> &ivaReply)
{
    // A summary reply without a tax row would reprint the document without its tax table: the ticket's own
    // summary serves then, as for a missing reply.
    if (ivaReply && !ivaReply->trimmed().isEmpty()) {
        // Only an unreadable format is absorbed here; another exception goes up to _openDocument
        // and fails the reopening.
        try {
            QList<PosIvaSummary> rows = PosIvaParser::parse(*ivaReply);
            if (!rows.isEmpty())
                return rows;
        } catch (const FormatException &unreadable) {
            qCDebug(lcBackoffice) << "tax summary reply unreadable:" << unreadable.message();
        }
    }
    // Nothing catches a failure of this last source, so a ticket reply the parser rejects fails
    // the reopening.
    return PosIvaParser::parse(ticketReply);
}

PosInvoice _PosHistoryScreenState::_buildInvoice(const PosHistoryDocument &document, const GlobalData &data,
                                                 const PosFiscalData &fiscal, const QList<PosIvaSummary> &taxes,
                                                 const QList<LinhaPos> &lines)
{
    const PosSoapRow &raw = document.raw();
    const QString origin = _first(raw, Names::creditOrigin);
    const QString reason = _first(raw, Names::creditReason);
    // Lines and fiscal fields come from the ticket read, while amounts, customer, table and
    // payment come from the history entry. Designated initializers must follow the order in which
    // the members are declared, so a new one has to go in at its declared place.
    return PosInvoiceBuilder::fromPedido({
        .clienteNif = document.customerVat(),
        .session = data,
        .descontos = Money::parse(_first(raw, Names::discounts)),
        .tipoDocumento = document.tipoDocumento(),
        .fiscal = fiscal,
        .impostos = Money::parse(_first(raw, Names::taxes)),
        .ivaResumo = taxes,
        .linhas = lines,
        .mesa = document.mesa(),
        .valorPago = Money::given(_first(raw, Names::paidAmount)),
        .formaPagamento = _first(raw, Names::paymentType),
        .valorLiquido = Money::parse(_first(raw, Names::netSubtotal)),
        .documentoId = document.talao().trimmed(),
        .taxaServico = Money::parse(_first(raw, Names::serviceCharge)),
        .valorTotal = Money::parse(document.valorTotal()),
        .clienteNome = document.customerName(),
        .creditReason = reason,
        .creditReference = origin,
    });
}

// ---- The search.

QString _PosHistoryScreenState::_normalizeSearch(const QString &text)
{
    QString normal = text.toLower();
    // simplified() has to come last, since the replacements can leave runs of blanks: "FT / 15"
    // becomes "ft", three blanks and "15", then "ft 15".
    normal.replace(u'/', u' ').replace(u'-', u' ').replace(u',', u'.');
    return normal.simplified();
}

void _PosHistoryScreenState::setSearch(const QString &text)
{
    // The same text again emits nothing, so a field that echoes a cleared search back causes no
    // second update.
    if (_search == text)
        return;
    _search = text;
    emit changed();
}

QList<PosHistoryDocument> _PosHistoryScreenState::_filteredDocuments() const
{
    const QString wanted = _normalizeSearch(_search);
    // A search made only of separators, such as "/-", is blank once normalized and lets the whole
    // list through.
    if (wanted.isEmpty())
        return _documents;
    QList<PosHistoryDocument> found;
    for (const PosHistoryDocument &document : _documents) {
        // The fields are joined by blanks and normalized like the search, so "12.5" finds a total
        // of "12,50", and a search may run from the end of one field into the next. The order of
        // this list decides which fields are neighbours.
        const QString haystack = QStringList{document.talao(),         document.tipoDocumento(), document.serie(),
                                             document.numeroDocumento(), document.displayNumber(), document.data(),
                                             document.valorTotal(),    document.customerName(),  document.customerVat(),
                                             document.mesa()}
                                     .join(u' ');
        if (_normalizeSearch(haystack).contains(wanted))
            found.append(document);
    }
    return found;
}

// ---- The flows.

QCoro::Task<void> _PosHistoryScreenState::_loadHistory()
{
    if (_opening)
        co_return; // the reopening's dialog is up: nothing else starts meanwhile
    // Lives in the coroutine's frame, so it can be tested after the wait even when this object has
    // been destroyed.
    QPointer<_PosHistoryScreenState> alive(this);
    const PosText texts = _texts;
    _loading = true;
    _error.reset();
    emit changed();

    try {
        auto request = PosService::getHistoricoUltimos50(_data);
        const std::optional<QString> reply = co_await request;
        if (!stillShown(alive))
            co_return;
        // A blank reply counts as a failure and ends in the catch below; a readable reply without
        // entries just gives an empty list.
        if (!reply || reply->trimmed().isEmpty())
            throw PosException(listNoReply);
        // Parsed into a local first: if this throws, the earlier documents and the search text are
        // both untouched.
        QList<PosHistoryDocument> documents = _parseHistory(*reply);
        _documents = std::move(documents);
        _search.clear();
        _loading = false;
        // Sent after _search is empty and _loading is off, so whoever listens already sees the
        // finished state.
        emit searchCleared();
    } catch (const std::exception &failure) {
        if (!stillShown(alive))
            co_return;
        _error = texts.message(failure); // the documents of the last load stay
        _loading = false;
    }
    emit changed();
}

// Static and with parameters by value: the copies live in the coroutine's frame across both waits,
// whatever happens to the state object or the caller's entry meanwhile.
QCoro::Task<PosInvoice> _PosHistoryScreenState::_reopenDocument(GlobalData data, PosHistoryDocument document)
{
    const QString talao = document.talao().trimmed();
    auto ticketRead = PosService::getTalaoCompleto(data, talao, ticketVersion);
    const std::optional<QString> ticket = co_await ticketRead;
    if (!ticket || ticket->trimmed().isEmpty())
        throw PosException(ticketNoReply + talao);
    const _TicketReading read = _readTicket(*ticket);

    // Asked for only once the ticket has been read. A missing or blank summary does not fail the
    // reopening, because _taxSummary falls back to the ticket.
    auto summaryRead = PosService::getIvaResumo(data, talao);
    const std::optional<QString> summary = co_await summaryRead;
    const QList<PosIvaSummary> taxes = _taxSummary(*ticket, summary);
    co_return _buildInvoice(document, data, read.fiscal, taxes, read.lines);
}

QCoro::Task<void> _PosHistoryScreenState::_openDocument(PosHistoryDocument document)
{
    const QString talao = document.talao().trimmed();
    if (talao.isEmpty()) {
        backofficeSnack(_texts.ui(QStringLiteral("historyTicketMissing")));
        co_return;
    }
    // A second tap during a reopening is dropped, and so is a tap while the list is being
    // replaced.
    if (_opening || _loading)
        co_return;
    QPointer<_PosHistoryScreenState> alive(this);
    const PosText texts = _texts;
    const GlobalData data = _data;
    // Set before the first wait, so a further call that arrives meanwhile meets the guard above.
    _opening = true;
    emit changed();

    try {
        auto reopen = _reopenDocument(data, document);
        const PosInvoice invoice = co_await reopen;
        if (!stillShown(alive))
            co_return;
        // The flag falls and changed() goes out before documentReady, so opening() is already
        // false when the invoice is handed over.
        _opening = false;
        emit changed();
        emit documentReady(invoice);
    } catch (const std::exception &failure) {
        if (!stillShown(alive))
            co_return;
        // Cleared on failure too; otherwise the guards would refuse every later load and
        // reopening.
        _opening = false;
        emit changed();
        backofficeSnack(
            texts.ui(QStringLiteral("historyOpenFailed"), {{QStringLiteral("error"), texts.message(failure)}}));
    }
}
