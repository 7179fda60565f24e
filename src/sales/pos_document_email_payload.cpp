#include "pos_document_email_payload.h"

#include "field_names.h"
#include "pos_error.h"
#include "pos_number_rules.h"
#include "sales_xml.h"
#include "xml_tree.h"

#include <QRegularExpression>
#include <QStringList>

#include <limits>
#include <optional>

namespace {

constexpr int maxNestedDepth = 1; // the deepest level whose XML text is still followed

void elementsInOrder(const pugi::xml_node &node, std::vector<pugi::xml_node> &out)
{
    for (auto child = node.first_child(); child; child = child.next_sibling()) {
        if (XmlTree::isElement(child)) {
            out.push_back(child);
            elementsInOrder(child, out);
        }
    }
}

std::vector<pugi::xml_node> elementsInOrder(const pugi::xml_node &root)
{
    std::vector<pugi::xml_node> out;
    elementsInOrder(root, out);
    return out;
}

// The trimmed inner text of the first element whose local name is "Error" or "Erro"; "" when there is none or the
// reply is not XML.
QString _firstTextByName(const QString &reply)
{
    const auto doc = XmlTree::parse(reply);
    if (!doc)
        return {};
    for (const auto &element : elementsInOrder(*doc))
        if (XmlTree::localName(element) == QLatin1String("Error") || XmlTree::localName(element) == QLatin1String("Erro"))
            return XmlTree::innerText(element).trimmed();
    return {};
}

// The trimmed text of the row's first child that bears any of the names; the children's order decides.
QString _first(const pugi::xml_node &row, const QStringList &names)
{
    return firstField(row, names, {.order = FieldPick::Order::Row, .skipBlank = false});
}

bool _bool(const QString &text)
{
    const QString t = text.trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("sim");
}

PosDocumentEmailPayload::Fields readRow(const pugi::xml_node &row)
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

// The first payload row: an element with a "SmtpHost" child. The elements of this level are searched before the
// XML carried as text in its leaf elements.
std::optional<PosDocumentEmailPayload::Fields> _payloadRows(const pugi::xml_node &root, int depth)
{
    const auto elements = elementsInOrder(root);
    for (const auto &element : elements)
        for (const auto &child : XmlTree::childElements(element))
            if (XmlTree::localName(child) == QLatin1String("SmtpHost"))
                return readRow(element);
    if (depth > maxNestedDepth)
        return std::nullopt;
    for (const auto &element : elements) {
        if (XmlTree::hasElementChildren(element))
            continue;
        const QString text = XmlTree::innerText(element).trimmed();
        if (!text.contains(QLatin1String("<Table")) && !text.contains(QLatin1String("<NewDataSet")))
            continue;
        const auto nested = XmlTree::parse(text);
        if (!nested)
            continue;
        if (auto row = _payloadRows(*nested, depth + 1))
            return row;
    }
    return std::nullopt;
}

} // namespace

PosDocumentEmailPayload PosDocumentEmailPayload::fromSoapResponse(const QString &reply)
{
    const QString serverError = _firstTextByName(reply);
    if (!serverError.isEmpty())
        throw PosException(serverError);
    const auto doc = XmlTree::parseOrThrow(reply);
    const auto row = _payloadRows(*doc, 0);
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
