#include "pos_document_email_payload.h"

#include "field_names.h"
#include "pos_error.h"
#include "pos_number_rules.h"
#include "pos_soap_rows.h"
#include "xml_tree.h"

#include <QRegularExpression>
#include <QStringList>

#include <limits>
#include <optional>

namespace {

constexpr int maxNestedDepth = 1; // the deepest level whose XML text is still followed

// The trimmed inner text of the first element whose local name is "Error" or "Erro"; "" when there is none or the
// reply is not XML.
QString _firstTextByName(const QString &reply)
{
    const auto doc = XmlTree::parse(reply);
    if (!doc)
        return {};
    for (const auto &element : XmlTree::elementsInOrder(*doc))
        if (XmlTree::localName(element) == QLatin1String("Error") || XmlTree::localName(element) == QLatin1String("Erro"))
            return XmlTree::innerText(element).trimmed();
    return {};
}

// The payload rows: every element with a "SmtpHost" child (a leaf or not), each child a field of all the text inside
// it, a repeated name keeping its first text; those of the reply, else of the first XML that a leaf carries as text
// holding a Table or NewDataSet element (several top elements allowed), followed down to maxNestedDepth levels and
// searched one level further. Carried text that does not read is passed over.
const PosRowRules &payloadRowRules()
{
    static const PosRowRules rules = [] {
        PosRowRules r = PosRowRules::companyDocuments();
        r.rowElements = PosRowRules::RowElements::anyWithElements;
        r.keepRow = [](const QString &, const PosSoapRow &row) { return row.contains(QStringLiteral("SmtpHost")); };
        r.fieldValues = PosRowRules::FieldValues::first;
        r.carriers = PosRowRules::Carriers::holdingLeaf;
        r.carriedHolds = {QStringLiteral("<Table"), QStringLiteral("<NewDataSet")};
        r.levels = maxNestedDepth + 2;
        r.failures = PosRowRules::Failures::parser;
        r.parsedUntrimmed = true; // a parser failure tells its place in the reply as it came
        return r;
    }();
    return rules;
}

// The trimmed text of the row's first child that bears any of the names; the children's order decides.
QString _first(const PosSoapRow &row, const QStringList &names)
{
    return firstField(row, names, {.order = FieldPick::Order::Row, .skipBlank = false});
}

bool _bool(const QString &text)
{
    const QString t = text.trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("sim");
}

PosDocumentEmailPayload::Fields readRow(const PosSoapRow &row)
{
    PosDocumentEmailPayload::Fields f;
    f.smtpHost = _first(row, {"SmtpHost", "Host", "Site"});
    const auto port = PosNumberRules::readWholeNumber(_first(row, {"SmtpPort", "Port", "Accao"}));
    if (port && *port >= std::numeric_limits<int>::min() && *port <= std::numeric_limits<int>::max())
        f.smtpPort = int(*port);
    f.smtpUser = _first(row, {"SmtpUser", "User"});
    f.smtpPassword = _first(row, {"SmtpPassword", "Password"});
    f.fromEmail = _first(row, {"FromEmail", "E_Mail", "Email"});
    f.smtpSecure = _bool(_first(row, {"SmtpSecure", "Secure"}));
    f.smtpSecurity = _first(row, {"SmtpSecurity", "Caminho"});
    f.documentXml = _first(row, {"DocumentXml", "SAF", "Xml"});
    f.documentType = _first(row, {"DocumentType", "Tipo_Documento"});
    f.documentSeries = _first(row, {"DocumentSeries", "Serie"});
    f.documentNumber = _first(row, {"DocumentNumber", "Numero_Documento"});
    f.documentLabel = _first(row, {"DocumentLabel", "Documento"});
    f.companyName = _first(row, {"CompanyName", "Empresa_Nome", "Descricao"});
    return f;
}

// The first payload row, read by the reply row reader; none when the reply holds none. A reply that is not
// well-formed XML fails with the parser's error.
std::optional<PosDocumentEmailPayload::Fields> _payloadRows(const QString &reply)
{
    const QList<PosSoapRow> rows = readPosSoapRows(reply, payloadRowRules());
    if (rows.isEmpty())
        return std::nullopt;
    return readRow(rows.first());
}

} // namespace

PosDocumentEmailPayload PosDocumentEmailPayload::fromSoapResponse(const QString &reply)
{
    const QString serverError = _firstTextByName(reply);
    if (!serverError.isEmpty())
        throw PosException(serverError);
    const auto row = _payloadRows(reply);
    if (!row)
        throw PosException(QStringLiteral("O servidor não devolveu os dados de envio."));
    PosDocumentEmailPayload payload(*row);
    payload._validate();
    return payload;
}

void PosDocumentEmailPayload::_validate() const
{
    const std::pair<const QString *, const char *> required[] = {
        {&_f.smtpHost, "Falta o servidor SMTP."},       {&_f.smtpUser, "Falta o utilizador SMTP."},
        {&_f.smtpPassword, "Falta a senha SMTP."},      {&_f.fromEmail, "Falta o email do remetente."},
        {&_f.documentXml, "Falta o XML do documento."},
    };
    for (const auto &[field, message] : required)
        if (field->isEmpty())
            throw PosException(QString::fromUtf8(message));
}

QString PosDocumentEmailPayload::subject() const
{
    QString label = _f.documentLabel.trimmed();
    if (label.isEmpty()) {
        QStringList parts;
        for (const QString *part : {&_f.documentType, &_f.documentSeries, &_f.documentNumber})
            if (!part->trimmed().isEmpty())
                parts.append(*part);
        label = parts.join(QLatin1Char(' '));
    }
    if (label.isEmpty())
        return _f.companyName;
    if (!_f.companyName.isEmpty())
        return label + QStringLiteral(" - ") + _f.companyName;
    return label;
}

QString PosDocumentEmailPayload::_safeName(const QString &text)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]+"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString name = text;
    name.replace(unsafe, QStringLiteral("_"));
    name.replace(underscores, QStringLiteral("_"));
    if (name.startsWith(QLatin1Char('_')))
        name.remove(0, 1);
    if (name.endsWith(QLatin1Char('_')))
        name.chop(1);
    return name;
}

QString PosDocumentEmailPayload::xmlFileName() const
{
    const QString base = _safeName(_f.documentLabel.isEmpty() ? subject() : _f.documentLabel);
    return (base.isEmpty() ? QStringLiteral("documento") : base) + QStringLiteral(".xml");
}
