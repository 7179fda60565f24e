#include "pos_report_content.h"

#include "app_context.h"
#include "clock.h"
#include "pos_error.h"
#include "xml_tree.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>

namespace {

const QString faultReply = QStringLiteral("O servidor devolveu um erro SOAP.");

// One row from an element: each child element's trimmed local name and trimmed inner text. No child, no row.
// A row whose names are those of `previous`, in the same order, shares them with it: the rows of a report mostly
// all have the same fields, and a long report then holds each name once.
std::optional<PosReportRow> rowOf(const pugi::xml_node &element, const PosReportRow *previous)
{
    QStringList names;
    QList<QString> values;
    bool anyChild = false;
    for (const auto &child : XmlTree::childElements(element)) {
        anyChild = true;
        QString key = XmlTree::localName(child).trimmed();
        if (!key.isEmpty()) {
            names.append(std::move(key));
            values.append(XmlTree::innerText(child).trimmed());
        }
    }
    if (!anyChild)
        return std::nullopt;
    if (previous && previous->values.size() == names.size() && previous->values.keys() == names)
        return PosReportRow{PosSoapRow(previous->values, std::move(values))};
    PosReportRow row;
    row.values.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        row.values.set(names.at(i), values.at(i));
    return row;
}

// An element of two or more children, all leaves, one of them named with "total" or "documento".
bool isLeafRecord(const pugi::xml_node &element)
{
    const auto children = XmlTree::childElements(element);
    if (children.size() < 2)
        return false;
    bool named = false;
    for (const auto &child : children) {
        if (XmlTree::hasElementChildren(child))
            return false;
        const QString name = XmlTree::localName(child).toLower();
        named = named || name.contains(u"total") || name.contains(u"documento");
    }
    return named;
}

// The reply parsed as XmlTree::parseOrThrow does, from its UTF-16 text: the parser makes its UTF-8 copy at its
// exact size, where a UTF-8 copy of our own would reserve three bytes for every character of a long reply.
std::unique_ptr<pugi::xml_document> parseReport(const QString &reply)
{
    auto document = std::make_unique<pugi::xml_document>();
    const auto result = document->load_buffer(reply.utf16(), size_t(reply.size()) * sizeof(char16_t),
                                              pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf16);
    if (!result)
        throw FormatException(QStringLiteral("%1 (offset %2)")
                                  .arg(QString::fromUtf8(result.description()))
                                  .arg(qint64(result.offset)));
    if (!document->document_element())
        throw FormatException(QStringLiteral("No document element"));
    if (XmlTree::tooDeep(*document))
        throw FormatException(QStringLiteral("Resposta XML demasiado profunda"));
    return document;
}

using RowSource = std::function<std::vector<pugi::xml_node>(const std::vector<pugi::xml_node> &)>;

std::vector<pugi::xml_node> named(const std::vector<pugi::xml_node> &elements, const QString &name)
{
    std::vector<pugi::xml_node> out;
    for (const auto &element : elements)
        if (XmlTree::localName(element) == name)
            out.push_back(element);
    return out;
}

struct TokenRule
{
    QStringList equals;
    QStringList contains;
    const char *key;
};

QString localizedByRules(const QString &value, const PosText &texts, const QList<TokenRule> &rules)
{
    const QString cleaned = _clean(value);
    const QString token = _normalizeReportToken(cleaned);
    if (token.isEmpty())
        return cleaned;
    for (const TokenRule &rule : rules) {
        const bool hit = rule.equals.contains(token)
                         || std::any_of(rule.contains.begin(), rule.contains.end(),
                                        [&token](const QString &part) { return token.contains(part); });
        if (hit)
            return texts.ui(QString::fromLatin1(rule.key));
    }
    return cleaned;
}

} // namespace

namespace ReportTags {
const QStringList document = {"Descricao_Tipo_Documento", "Descricao", "Descrição", "Tipo_Documento", "Documento"};
const QStringList printDocument = {"Descricao_Tipo_Documento", "Descricao_Documento", "Descrição_Tipo_Documento",
                                   "Descricao", "Descrição", "Tipo_Documento", "TipoDocumento", "Documento"};
const QStringList payment = {"Descricao_Tipo_Pagamento", "Descricao_Pagamento", "TP",
                             "Tipo_Pagamento", "TipoPagamento", "Payment_Type"};
const QStringList printPayment = {"Descricao_Tipo_Pagamento", "Descricao_Pagamento", "Descrição_Tipo_Pagamento",
                                  "Descrição_Pagamento", "TP", "Tipo_Pagamento", "TipoPagamento", "Payment_Type"};
const QStringList category = {"Categoria", "Grupo", "Familia"};
const QStringList quantity = {"Qtd", "Qtd.", "Quantidade"};
const QStringList description = {"Descricao_Produto", "Descricao_Artigo", "Descricao", "Descrição"};
const QStringList reference = {"Referencia", "Referência"};
const QStringList total = {"Total", "Valor_Total"};
} // namespace ReportTags

QList<PosReportDefinition> _localizedReports(const PosText &texts)
{
    return {
        {QStringLiteral("1"), texts.ui(QStringLiteral("reportDocument"))},
        {QStringLiteral("2"), texts.ui(QStringLiteral("reportPayment"))},
        {QStringLiteral("3"), texts.ui(QStringLiteral("reportCategory"))},
        {QStringLiteral("4"), texts.ui(QStringLiteral("reportProduct"))},
    };
}

PosReportDefinition _reportDefinition(const QString &id, const PosText &texts)
{
    const QList<PosReportDefinition> reports = _localizedReports(texts);
    for (const PosReportDefinition &report : reports)
        if (report.id == id)
            return report;
    return reports.first();
}

QList<PosReportRow> _parseRows(const QString &reply)
{
    return _parseRows(reply, std::numeric_limits<qsizetype>::max()).rows;
}

_ReportRows _parseRows(const QString &reply, qsizetype limit)
{
    std::vector<pugi::xml_node> elements;
    {
        const auto document = parseReport(reply);
        elements = XmlTree::elementsInOrder(document->document_element());
        for (const auto &element : elements)
            if (XmlTree::localName(element) == u"Fault")
                throw FormatException(faultReply);

        const QList<RowSource> rules = {
            [](const auto &all) { return named(all, QStringLiteral("Empresa")); },
            [](const auto &all) { return named(all, QStringLiteral("Table")); },
            [](const auto &all) {
                std::vector<pugi::xml_node> out;
                for (const auto &message : named(all, QStringLiteral("Message"))) {
                    const auto children = XmlTree::childElements(message);
                    out.insert(out.end(), children.begin(), children.end());
                }
                return out;
            },
            [](const auto &all) {
                std::vector<pugi::xml_node> out;
                std::copy_if(all.begin(), all.end(), std::back_inserter(out), isLeafRecord);
                return out;
            },
        };
        for (const RowSource &rule : rules) {
            // The elements that give a row: those with a child element.
            std::vector<pugi::xml_node> found = rule(elements);
            std::erase_if(found, [](const pugi::xml_node &element) { return !XmlTree::hasElementChildren(element); });
            if (found.empty())
                continue;
            _ReportRows out;
            out.count = qsizetype(found.size());
            if (out.count > limit)
                return out;
            // Past this point only the rows' elements are needed.
            elements = {};
            out.rows.reserve(out.count);
            for (const auto &element : found)
                if (std::optional<PosReportRow> row = rowOf(element, out.rows.isEmpty() ? nullptr : &out.rows.last()))
                    out.rows.append(std::move(*row));
            return out;
        }
    }
    return {};
}

QString _clean(const QString &text)
{
    return text.simplified();
}

QString _reportValue(const PosReportRow &row, const QStringList &tags)
{
    for (const QString &tag : tags) {
        QString value = row.values.value(tag).trimmed();
        if (value.isEmpty()) {
            const QString lower = tag.toLower();
            for (const auto &[name, text] : row.values.entries()) {
                if (name.toLower() == lower && !text.trimmed().isEmpty()) {
                    value = text.trimmed();
                    break;
                }
            }
        }
        if (!value.isEmpty())
            return _clean(value);
    }
    return {};
}

QString _normalizeReportToken(const QString &text)
{
    static const QList<std::pair<QString, QChar>> plain = {
        {QStringLiteral("ÁÀÂÃÄ"), u'A'}, {QStringLiteral("ÉÈÊË"), u'E'}, {QStringLiteral("ÍÌÎÏ"), u'I'},
        {QStringLiteral("ÓÒÔÕÖ"), u'O'}, {QStringLiteral("ÚÙÛÜ"), u'U'}, {QStringLiteral("Ç"), u'C'},
    };
    QString token;
    for (QChar c : text.toUpper()) {
        for (const auto &[accented, letter] : plain)
            if (accented.contains(c))
                c = letter;
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            token.append(c);
    }
    return token;
}

QString _localizedDocumentText(const QString &value, const PosText &texts)
{
    // Top to bottom: "FATURARECIBO" and "FATURASIMPLIFICADA" are named before "FATURA" can match them.
    static const QList<TokenRule> rules = {
        {{"FS"}, {"FATURASIMPLIFICADA", "FACTURASIMPLIFICADA"}, "simplifiedInvoiceShort"},
        {{"NC"}, {"NOTACREDITO", "CREDITNOTE"}, "creditNoteShort"},
        {{"GT"}, {"GUIATRANSPORTE", "TRANSPORT"}, "transportGuideShort"},
        {{"GE"}, {"GUIAENTRADA", "ENTRY"}, "entryGuideShort"},
        {{"FR"}, {"FATURARECIBO", "FACTURARECIBO", "INVOICERECEIPT"}, "invoiceReceiptShort"},
        {{"FT", "FA", "FAC"}, {"FATURA", "FACTURA"}, "invoice"},
        {{"VB", "VD"}, {"VENDAAOBALCAO", "VENTAENMOSTRADOR", "COUNTERSALE"}, "counterSale"},
    };
    return localizedByRules(value, texts, rules);
}

QString _localizedPaymentText(const QString &value, const PosText &texts)
{
    static const QList<TokenRule> rules = {
        {{"NU", "NUM"}, {"NUMERARIO", "DINHEIRO", "EFECTIVO", "CASH"}, "cash"},
        {{"MB"}, {"MULTIBANCO", "DEBIT"}, "debitCard"},
        {{"VI"}, {"VISA", "CREDIT"}, "creditCard"},
        {{"CH"}, {"CHEQUE"}, "cheque"},
    };
    return localizedByRules(value, texts, rules);
}

QList<_ReportColumn> _reportColumns(const QString &id, const PosText &texts)
{
    using Kind = _ReportValueKind;
    const auto column = [&texts](const char *label, double flex, const QStringList &tags, Kind kind = Kind::normal) {
        return _ReportColumn{texts.ui(QString::fromLatin1(label)), flex, tags, kind};
    };
    if (id == u"2")
        return {column("documentType", 3, ReportTags::document, Kind::documentType),
                column("payment", 2, ReportTags::payment, Kind::paymentType), column("total", 1.3, ReportTags::total)};
    if (id == u"3")
        return {column("documentType", 2.4, ReportTags::document, Kind::documentType),
                column("category", 2.2, ReportTags::category), column("total", 1.2, ReportTags::total)};
    if (id == u"4")
        return {column("quantityShort", 1.1, ReportTags::quantity), column("description", 2.3, ReportTags::description),
                column("reference", 1.7, ReportTags::reference), column("total", 1.2, ReportTags::total)};
    return {column("documentType", 3, ReportTags::document, Kind::documentType), column("total", 1.3, ReportTags::total)};
}

QString _reportCompanyName(const QString &empresa, const QString &descricao)
{
    const QString name = descricao.trimmed();
    return name.isEmpty() ? empresa : name;
}

QString _nifEmpresa(const QString &empresa)
{
    return empresa.startsWith(QLatin1String("PT")) ? empresa.mid(2) : empresa;
}

QString _reportTimestamp(const QDateTime &local)
{
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime _reportNow()
{
    const Clock *clock = AppContext::instance().clock;
    return clock ? clock->localNow() : QDateTime::currentDateTime();
}
