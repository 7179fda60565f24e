/*
 * Sends one POS.Entry request for a table and accepts a reply only when it confirms that very
 * request. The public operations meet in _request, which draws a ComId, normalises the table,
 * builds the envelope, sends it with at most one repeat and gives the reply to parseResponse
 * together with the same ComId, table and operation. Bad arguments raise before anything is sent;
 * a bad reply raises a FormatException with its PosFailure. No state outlives a call, so the lines
 * of a result are those of its own reply.
 */
#include "pos_temporary_service.h"

#include "pos_error.h"
#include "pos_number_rules.h"
#include "pos_service.h"
#include "pos_soap_rows.h"
#include "pos_xml_text.h"

#include <utility>

namespace {

constexpr int entryMaxDepth = 6;
// The upper limit for adding or removing a line; buildEnvelope refuses anything outside 1 to this
// number.
constexpr int maxQuantity = 999999;

// The operation words are sent in the request and also compared with Entry_Operation in the reply,
// letter for letter.
const QString readOperation = QStringLiteral("Read");
const QString insertOperation = QStringLiteral("Insert");
const QString commitOperation = QStringLiteral("Commit");
const QString clearCommand = QStringLiteral("R");
const QString addCommand = QStringLiteral("I");
const QString removeCommand = QStringLiteral("E");

const QString noConfirmation = QStringLiteral("Sem confirmação da entrada pelo servidor.");
const QString tooDeep = QStringLiteral("Resposta POS.Entry demasiado aninhada.");
const QString entryFault = QStringLiteral("O Soap_Mob devolveu um erro na entrada.");
const QString notOneEntry = QStringLiteral("O servidor não confirmou o contrato POS.Entry.");
const QString notThisRequest = QStringLiteral("A confirmação POS.Entry não corresponde ao pedido.");
const QString noLines = QStringLiteral("Resposta POS.Entry sem lista de linhas.");
const QString badLine = QStringLiteral("Resposta POS.Entry contém uma linha inválida.");

// How a reply of POS.Entry is read: its PosEntry elements, wherever they lie (XML carried as the text of any leaf,
// escaped or not, or split over XML_ leaves, six documents down), each a row of its direct children (the first of a
// repeated name), carrying the lines of its first Lines child; a fault anywhere, or anything that does not parse,
// fails the whole reply.
const PosRowRules &entryRules()
{
    static const PosRowRules rules = [] {
        PosRowRules r;
        r.rowElements = PosRowRules::RowElements::named;
        r.rowNames = {QStringLiteral("PosEntry")};
        r.emptyRowNames = r.rowNames; // an empty PosEntry is still a confirmation, to be counted and refused
        r.namedNeedsLeaf = false;
        r.fieldValues = PosRowRules::FieldValues::first;
        r.xmlParts = PosRowRules::XmlParts::leavesAsFields;
        r.carriers = PosRowRules::Carriers::anyLeaf;
        // The reply itself takes one level, so six nested documents make seven.
        r.levels = entryMaxDepth + 1;
        r.deeper = PosRowRules::Deeper::fails;
        r.allTopElements = true;
        r.failures = PosRowRules::Failures::repository;
        r.parsedUntrimmed = true;
        r.faultText = entryFault;
        r.tooNestedText = tooDeep;
        // parseResponse gets its lines through this pair of names; without it the entry would hold
        // no child rows to read.
        r.childRows = {QStringLiteral("Lines"), QStringLiteral("Line")};
        return r;
    }();
    return rules;
}

// The map orders the fields by name, so their order within the line is lost; the order of the
// lines themselves is kept by the caller's list.
PosTemporaryResult::Row lineOf(const PosSoapRow &row)
{
    PosTemporaryResult::Row line;
    for (const auto &[name, value] : row.entries())
        line.insert(name, value);
    return line;
}

using PosXmlText::element;

// The values are matched to RequestOptions by position. Discount comes before price there, and
// both are text, so swapping the two fields in the struct would still build and exchange them in
// the request.
PosTemporaryService::RequestOptions insertOptions(QString command, int quantity, QString referencia,
                                                  PosLinePricing pricing)
{
    return {std::move(command), std::move(pricing.discount), std::move(pricing.price), quantity, std::move(referencia)};
}

} // namespace

QList<LinhaPos> PosTemporaryResult::lines() const
{
    QList<LinhaPos> out;
    out.reserve(_rows.size());
    for (const Row &row : _rows) {
        // The fallback stands in only for an absent field: a Quantidade that is present but empty
        // stays "", it does not become "0".
        const auto text = [&row](const char *name, const QString &absent = QString()) {
            return row.value(QString::fromLatin1(name), absent);
        };
        const QString zero = QStringLiteral("0");
        out.append(LinhaPos({
            .numeroLinha = text("Numero_Linha"),
            .numeroLinhaDocumento = text("Numero_Linha_Documento"),
            .referencia = text("Referencia"),
            .descricao = text("Descricao"),
            .quantidade = text("Quantidade", zero),
            .valor = text("Valor", zero),
            .valorLinhaTotal = text("Valor_Linha_Total", zero),
            .percentagemImposto = text("Percentagem_Imposto"),
            .flavours = text("Flavours"),
            .lei = text("Lei"),
        }));
    }
    return out;
}

// The table must be in this form before it is sent and compared: "007" becomes "7", and
// parseResponse expects "7" back.
QString PosTemporaryService::normalizeTable(const QString &text)
{
    return PosNumberRules::normalizeTable(text);
}

// The table, price, discount and position are written as given, so the caller normalises the table
// first.
QString PosTemporaryService::buildEnvelope(const QString &comId, const QString &command, const GlobalData &session,
                                           const QString &discount, const QString &table, const QString &operation,
                                           const QString &position, const QString &price, int quantity,
                                           const QString &referencia)
{
    // The operation is checked first because the two checks below apply to Insert alone; Read and
    // Commit do not use the command they are given.
    if (operation != readOperation && operation != insertOperation && operation != commitOperation)
        throw ArgumentError(QStringLiteral("operation"));
    if (operation == insertOperation && command != addCommand && command != removeCommand && command != clearCommand)
        throw ArgumentError(QStringLiteral("command"));
    // Clearing is exempt from the range because it concerns the whole entry: quantity 0 passes
    // with "R" but raises with "I" or "E".
    if (operation == insertOperation && command != clearCommand && (quantity < 1 || quantity > maxQuantity))
        throw ArgumentError(QStringLiteral("quantity"));

    // Read and Commit still carry every element, with the command fixed to "I" and an empty
    // reference. The quantity gets three decimals as text, so 3 is sent as "3.000", and RequestId
    // repeats the ComId that also goes to the envelope.
    const bool lineOperation = operation == insertOperation;
    const QString elements = element("Empresa", session.empresa()) + element("User", session.utilizador())
                             + element("Table", table) + element("Command", lineOperation ? command : addCommand)
                             + element("Reference", lineOperation ? referencia.trimmed() : QString())
                             + element("Quantity", QString::number(quantity) + QStringLiteral(".000"))
                             + element("Price", price) + element("Discount", discount)
                             + element("Position", position) + element("RequestId", comId);
    return PosService::entryEnvelope(session, comId, operation, elements);
}

// The request text already contains its ComId, so both attempts carry the same one.
QCoro::Task<std::optional<QString>> PosTemporaryService::postWithSingleRetry(QString request,
                                                                             PosSingleRetry::Sender sender)
{
    co_return co_await PosSingleRetry::postWithSingleRetry(std::move(request), std::move(sender));
}

// The checks run from the outside in: is there a reply, is there one entry, does it answer this
// request, does it have lines, is each line complete. The first that fails decides the PosFailure
// the caller sees.
PosTemporaryResult PosTemporaryService::parseResponse(const QString &reply, const QString &comId, const QString &table,
                                                      const QString &operation)
{
    // _request turns a missing reply into an empty text, so both cases end here as noReply.
    if (reply.trimmed().isEmpty())
        throw FormatException(noConfirmation, PosFailure::noReply);
    const QList<PosSoapRow> entries = readPosSoapRows(reply, entryRules());
    // None and several are refused alike, since with two entries it would be open which one is the
    // confirmation.
    if (entries.size() != 1)
        throw FormatException(notOneEntry, PosFailure::unconfirmed);
    const PosSoapRow &entry = entries.first();
    const auto field = [&](const char *name) { return entry.value(QString::fromLatin1(name)); };
    // The comparison is exact. The ComId ties the reply to this request, so a confirmation meant
    // for another one is not taken for it even when table and operation agree.
    if (field("Entry_Contract") != u"1" || field("Status") != u"OK" || field("ComId") != comId.trimmed()
        || field("Entry_Operation") != operation.trimmed() || field("Table") != table.trimmed())
        throw FormatException(notThisRequest, PosFailure::mismatched);
    // Asked separately from the number of lines, so that an entry without a list is refused and
    // not read as an empty one.
    if (!entry.holdsChildRows())
        throw FormatException(noLines, PosFailure::malformed);
    QList<PosTemporaryResult::Row> lines;
    lines.reserve(entry.childRows().size());
    for (const PosSoapRow &row : entry.childRows()) {
        // One incomplete line refuses the whole reply; the caller never gets a shortened list.
        if (row.value(QStringLiteral("Referencia")).isEmpty() || row.value(QStringLiteral("Numero_Linha_Documento")).isEmpty())
            throw FormatException(badLine, PosFailure::malformed);
        lines.append(lineOf(row));
    }
    return PosTemporaryResult(operation, std::move(lines));
}

QCoro::Task<PosTemporaryResult> PosTemporaryService::_request(GlobalData session, QString mesa, QString operation,
                                                              QString position, RequestOptions options)
{
    // Drawn once per request: the repeat and the check of the reply both depend on this same
    // value.
    const QString comId = PosService::newComId(session);
    const QString table = normalizeTable(mesa);
    const QString request = buildEnvelope(comId, options.command, session, options.discount, table, operation,
                                          position, options.price, options.quantity, options.referencia);
    // The sender and the task are made before the wait: nothing temporary lives inside the co_await.
    PosSingleRetry::Sender sender = [session](QString text) { return PosService::_send(session, std::move(text)); };
    // The sender holds its own copy of the session, so a second attempt finds it intact.
    auto sending = postWithSingleRetry(request, std::move(sender));
    const std::optional<QString> reply = co_await std::move(sending);
    co_return parseResponse(reply.value_or(QString()), comId, table, operation);
}

// These hand on the task of _request: default values never enter a coroutine frame of their own.
QCoro::Task<PosTemporaryResult> PosTemporaryService::_request(GlobalData session, QString mesa, QString operation,
                                                              QString position)
{
    return _request(std::move(session), std::move(mesa), std::move(operation), std::move(position), RequestOptions());
}

QCoro::Task<PosTemporaryResult> PosTemporaryService::readTemporary(GlobalData session, QString mesa, QString position)
{
    // The default options apply, so the request carries quantity "1.000" and price and discount
    // "0".
    return _request(std::move(session), std::move(mesa), readOperation, std::move(position));
}

QCoro::Task<PosTemporaryResult> PosTemporaryService::insertTemporary(QString command, GlobalData session, QString mesa,
                                                                     QString position, int quantity, QString referencia,
                                                                     PosLinePricing pricing)
{
    // The command and quantity are checked inside the task, so an ArgumentError reaches the caller
    // when it awaits the task, not from this call.
    return _request(std::move(session), std::move(mesa), insertOperation, std::move(position),
                    insertOptions(std::move(command), quantity, std::move(referencia), std::move(pricing)));
}

QCoro::Task<PosTemporaryResult> PosTemporaryService::commitTemporary(GlobalData session, QString mesa, QString position)
{
    return _request(std::move(session), std::move(mesa), commitOperation, std::move(position));
}
