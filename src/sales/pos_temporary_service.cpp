#include "pos_temporary_service.h"

#include "escaped_xml.h"
#include "pos_error.h"
#include "pos_number_rules.h"
#include "pos_service.h"
#include "pos_xml_text.h"
#include "xml_tree.h"

#include <utility>

namespace {

using namespace EscapedXml;

constexpr int entryMaxDepth = 6;
constexpr int maxQuantity = 999999;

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

// What the check needs of one PosEntry element, read while its document is alive.
struct EntryCopy
{
    QMap<QString, QString> fields; // direct children without children of their own: local name to trimmed text
    bool hasLines = false;
    QList<PosTemporaryResult::Row> lines;
};

EntryCopy copyEntry(const pugi::xml_node &entry)
{
    EntryCopy out;
    for (const auto &child : XmlTree::childElements(entry)) {
        const QString name = XmlTree::localName(child);
        if (!out.fields.contains(name))
            out.fields.insert(name, XmlTree::innerText(child).trimmed());
    }
    const auto lines = XmlTree::firstChild(entry, QStringLiteral("Lines"));
    out.hasLines = bool(lines);
    for (const auto &line : XmlTree::childElements(lines)) {
        if (XmlTree::localName(line) != u"Line")
            continue;
        PosTemporaryResult::Row row;
        for (const auto &field : XmlTree::childElements(line))
            row.insert(XmlTree::localName(field), XmlTree::innerText(field).trimmed());
        out.lines.append(row);
    }
    return out;
}

void collectEntries(const QString &text, int depth, QList<EntryCopy> &out)
{
    if (depth > entryMaxDepth)
        throw FormatException(tooDeep, PosFailure::malformed);
    if (isEscapedXml(text)) {
        collectEntries(unescapeOnce(text), depth + 1, out);
        return;
    }
    const auto doc = parseOrFail(text);
    const auto all = elements(*doc);
    for (const auto &element : all)
        if (XmlTree::localName(element) == u"Fault")
            throw FormatException(entryFault, PosFailure::fault);
    for (const auto &element : all)
        if (XmlTree::localName(element) == u"PosEntry")
            out.append(copyEntry(element));
    if (const auto joined = joinedXmlLeaves(all))
        collectEntries(*joined, depth + 1, out);
    for (const auto &element : all) {
        if (isXmlLeaf(element) || XmlTree::hasElementChildren(element))
            continue;
        const QString inner = XmlTree::innerText(element).trimmed();
        if (startsLikeXml(inner))
            collectEntries(inner, depth + 1, out);
    }
}

using PosXmlText::element;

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

QString PosTemporaryService::normalizeTable(const QString &text)
{
    return PosNumberRules::normalizeTable(text);
}

QString PosTemporaryService::buildEnvelope(const QString &comId, const QString &command, const GlobalData &session,
                                           const QString &discount, const QString &table, const QString &operation,
                                           const QString &position, const QString &price, int quantity,
                                           const QString &referencia)
{
    if (operation != readOperation && operation != insertOperation && operation != commitOperation)
        throw ArgumentError(QStringLiteral("operation"));
    if (operation == insertOperation && command != addCommand && command != removeCommand && command != clearCommand)
        throw ArgumentError(QStringLiteral("command"));
    if (operation == insertOperation && command != clearCommand && (quantity < 1 || quantity > maxQuantity))
        throw ArgumentError(QStringLiteral("quantity"));

    const bool lineOperation = operation == insertOperation;
    const QString elements = element("Empresa", session.empresa()) + element("User", session.utilizador())
                             + element("Table", table) + element("Command", lineOperation ? command : addCommand)
                             + element("Reference", lineOperation ? referencia.trimmed() : QString())
                             + element("Quantity", QString::number(quantity) + QStringLiteral(".000"))
                             + element("Price", price) + element("Discount", discount)
                             + element("Position", position) + element("RequestId", comId);
    return PosService::entryEnvelope(session, comId, operation, elements);
}

QCoro::Task<std::optional<QString>> PosTemporaryService::postWithSingleRetry(QString request,
                                                                             PosSingleRetry::Sender sender)
{
    co_return co_await PosSingleRetry::postWithSingleRetry(std::move(request), std::move(sender));
}

PosTemporaryResult PosTemporaryService::parseResponse(const QString &reply, const QString &comId, const QString &table,
                                                      const QString &operation)
{
    if (reply.trimmed().isEmpty())
        throw FormatException(noConfirmation, PosFailure::noReply);
    QList<EntryCopy> entries;
    collectEntries(reply, 0, entries);
    if (entries.size() != 1)
        throw FormatException(notOneEntry, PosFailure::unconfirmed);
    const EntryCopy &entry = entries.first();
    const auto field = [&](const char *name) { return entry.fields.value(QString::fromLatin1(name)); };
    if (field("Entry_Contract") != u"1" || field("Status") != u"OK" || field("ComId") != comId.trimmed()
        || field("Entry_Operation") != operation.trimmed() || field("Table") != table.trimmed())
        throw FormatException(notThisRequest, PosFailure::mismatched);
    if (!entry.hasLines)
        throw FormatException(noLines, PosFailure::malformed);
    for (const auto &line : entry.lines)
        if (line.value(QStringLiteral("Referencia")).isEmpty() || line.value(QStringLiteral("Numero_Linha_Documento")).isEmpty())
            throw FormatException(badLine, PosFailure::malformed);
    return PosTemporaryResult(operation, entry.lines);
}

QCoro::Task<PosTemporaryResult> PosTemporaryService::_request(GlobalData session, QString mesa, QString operation,
                                                              QString position, RequestOptions options)
{
    const QString comId = PosService::newComId(session);
    const QString table = normalizeTable(mesa);
    const QString request = buildEnvelope(comId, options.command, session, options.discount, table, operation,
                                          position, options.price, options.quantity, options.referencia);
    // The sender and the task are made before the wait: nothing temporary lives inside the co_await.
    PosSingleRetry::Sender sender = [session](QString text) { return PosService::_send(session, std::move(text)); };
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
    return _request(std::move(session), std::move(mesa), readOperation, std::move(position));
}

QCoro::Task<PosTemporaryResult> PosTemporaryService::insertTemporary(QString command, GlobalData session, QString mesa,
                                                                     QString position, int quantity, QString referencia,
                                                                     PosLinePricing pricing)
{
    return _request(std::move(session), std::move(mesa), insertOperation, std::move(position),
                    insertOptions(std::move(command), quantity, std::move(referencia), std::move(pricing)));
}

QCoro::Task<PosTemporaryResult> PosTemporaryService::commitTemporary(GlobalData session, QString mesa, QString position)
{
    return _request(std::move(session), std::move(mesa), commitOperation, std::move(position));
}
