/*
 * Turns a SOAP report reply into rows and supplies what is needed to show them: report names,
 * columns, cell values and localized type names. _parseRows reads the reply under one fixed set of
 * row rules; _reportColumns then gives each column its tags, and _reportValue looks these up in a
 * row. Document and payment values can go on to the _localized...Text functions, which reduce them
 * to a plain token and match it against ordered rules. Apart from constant tables there is no
 * shared state, and only _reportNow reads something outside its arguments.
 */
#include "pos_report_content.h"

#include "app_context.h"
#include "clock.h"
#include "pos_soap_rows.h"

#include <algorithm>
#include <limits>

namespace {

const QString faultReply = QStringLiteral("O servidor devolveu um erro SOAP.");

// The rows of a report: the Empresa elements, else the Table elements, else the child elements of the Message
// elements, else the elements of two or more children, all leaves, one of which is named with "total" or "documento"
// in any case; each an element with child elements, every child a field of all the text inside it, a later equal name
// taking the earlier's place. Only the reply itself is read (no text in it is read as XML); a fault fails.
const PosRowRules &reportRowRules()
{
    // Built on the first call and shared afterwards, so it must stay the same for every report.
    static const PosRowRules rules = [] {
        PosRowRules r;
        r.rowElements = PosRowRules::RowElements::named;
        r.rowNames = {QStringLiteral("Empresa"), QStringLiteral("Table")};
        r.rowParentNames = {QStringLiteral("Message")};
        r.leafRecordNames = {QStringLiteral("total"), QStringLiteral("documento")};
        // The names are tried in turn, so Table elements count only when the reply has no Empresa
        // rows.
        r.rowNamesInTurn = true;
        r.namedNeedsLeaf = false;
        r.xmlParts = PosRowRules::XmlParts::ordinary;
        r.carriers = PosRowRules::Carriers::named; // with no name: nothing carries a document
        r.levels = 1;
        r.deeper = PosRowRules::Deeper::givesNothing;
        r.escapedDocuments = false;
        r.failures = PosRowRules::Failures::parser;
        r.parsedUntrimmed = true; // a parser failure tells its place in the reply as it came
        r.faultText = faultReply;
        return r;
    }();
    return rules;
}

// One localization rule: a token hits when it equals an entry of the first list or contains an
// entry of the second. Short codes belong in the first, since "NU" as a part would also hit
// "MENU". Entries must be written as _normalizeReportToken leaves text: capitals A to Z and
// digits, without accents or blanks.
struct TokenRule
{
    QStringList equals;
    QStringList contains;
    const char *key;
};

// Gives the text of the first rule that hits. A value that no rule knows, or one without a letter
// or digit such as "-", comes back as sent with its white space tidied, so unknown types stay
// readable.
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
// The order of each tag list is its priority in _reportValue: a row with Descricao_Tipo_Documento
// "Fatura" and Tipo_Documento "FT" gives "Fatura".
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

// An unknown id gives the first report, the document one; _reportColumns falls back to the same
// report, so title and columns still agree.
PosReportDefinition _reportDefinition(const QString &id, const PosText &texts)
{
    const QList<PosReportDefinition> reports = _localizedReports(texts);
    for (const PosReportDefinition &report : reports)
        if (report.id == id)
            return report;
    return reports.first();
}

// Sets no practical limit, so every row is kept. A SOAP fault still fails, as in the limited form.
QList<PosReportRow> _parseRows(const QString &reply)
{
    return _parseRows(reply, std::numeric_limits<qsizetype>::max()).rows;
}

_ReportRows _parseRows(const QString &reply, qsizetype limit)
{
    QList<PosSoapRow> rows = readPosSoapRows(reply, reportRowRules());
    _ReportRows out;
    // Counted before the limit is applied, so the caller can tell how many rows were left out: 120
    // rows with a limit of 100 give a count of 120 and 100 rows.
    out.count = rows.size();
    const qsizetype kept = std::min(out.count, limit);
    out.rows.reserve(kept);
    // The kept rows are moved out of the local list, which is not read again afterwards.
    for (qsizetype r = 0; r < kept; ++r)
        out.rows.append(PosReportRow{std::move(rows[r])});
    return out;
}

QString _reportLeftOutLine(qsizetype leftOut, const PosText &texts)
{
    return texts.ui(QStringLiteral("reportRowsLeftOut"), {{QStringLiteral("count"), QString::number(leftOut)},
                                                         {QStringLiteral("max"), QString::number(maxShownReportRows)}});
}

QString _clean(const QString &text)
{
    return text.simplified();
}

// Gives the first tag that has a value, or an empty string when none has. Each tag is tried by its
// exact name and then in any case before the next tag gets its turn, so the order of the tags
// outweighs the order of the fields in the row.
QString _reportValue(const PosReportRow &row, const QStringList &tags)
{
    for (const QString &tag : tags) {
        QString value = row.values.value(tag).trimmed();
        // A blank exact match does not end the search: with "Total" blank and "TOTAL" holding "5",
        // the tag "Total" gives "5".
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

// Reduces a text to a key for comparison: "Fatura-Recibo" becomes "FATURARECIBO" and "Numerário"
// becomes "NUMERARIO".
QString _normalizeReportToken(const QString &text)
{
    static const QList<std::pair<QString, QChar>> plain = {
        {QStringLiteral("ÁÀÂÃÄ"), u'A'}, {QStringLiteral("ÉÈÊË"), u'E'}, {QStringLiteral("ÍÌÎÏ"), u'I'},
        {QStringLiteral("ÓÒÔÕÖ"), u'O'}, {QStringLiteral("ÚÙÛÜ"), u'U'}, {QStringLiteral("Ç"), u'C'},
    };
    QString token;
    // Capitals come first, because the table and the range check below know capital letters only.
    for (QChar c : text.toUpper()) {
        for (const auto &[accented, letter] : plain)
            if (accented.contains(c))
                c = letter;
        // Whatever is still outside A to Z and 0 to 9 is dropped, including accented letters the
        // table lacks, such as "Ñ".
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

// "Numerário" becomes "NUMERARIO" and hits the cash rule by its long form, while a bare "NU" hits
// it by equality. As with documents, the first rule that hits decides.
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

// Only the document and payment type columns carry a kind of their own; the others stay normal.
// The labels are text keys, resolved here in the language of the given texts.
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
    // Serves report "1" and any id not handled above.
    return {column("documentType", 3, ReportTags::document, Kind::documentType), column("total", 1.3, ReportTags::total)};
}

QString _reportCompanyName(const QString &empresa, const QString &descricao)
{
    const QString name = descricao.trimmed();
    // The description is trimmed, but the fallback is returned exactly as given.
    return name.isEmpty() ? empresa : name;
}

QString _nifEmpresa(const QString &empresa)
{
    // Only a leading capital "PT" is cut: "PT500" gives "500", while "pt500" and "500" stay as
    // they are.
    return empresa.startsWith(QLatin1String("PT")) ? empresa.mid(2) : empresa;
}

QString _reportTimestamp(const QDateTime &local)
{
    // Writes the date and time as the value holds them, without converting the time zone; the
    // caller must pass local time.
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime _reportNow()
{
    const Clock *clock = AppContext::instance().clock;
    // The application's clock takes precedence, which lets the time be set from outside; without
    // one the system time is used.
    return clock ? clock->localNow() : QDateTime::currentDateTime();
}
