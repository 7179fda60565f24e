#include "vendor_records.h"

#include "field_names.h"
#include "pos_reply_refusal.h"
#include "pos_soap_rows.h"
#include "xml_tree.h"

namespace {
// XML carried as text inside a reply is followed this many levels deep (the reply is level 0).
constexpr int maxNesting = 3;

// The rows of a reply: its Table elements (with child elements or without), else its Empresa elements with child
// elements, each child a field of all the text inside it (a repeated name keeping its first text), of the first
// document that has any: the reply, or XML carried as the text of a leaf that holds a Table or Empresa element,
// followed down to maxNesting levels of it; carried text that does not read is passed over.
const PosRowRules &vendorRows()
{
    static const PosRowRules rules = [] {
        PosRowRules r = PosRowRules::companyDocuments();
        r.rowElements = PosRowRules::RowElements::named;
        r.rowNames = {QStringLiteral("Table"), QStringLiteral("Empresa")};
        r.emptyRowNames = {QStringLiteral("Table")};
        r.rowNamesInTurn = true;
        r.namedNeedsLeaf = false;
        r.fieldValues = PosRowRules::FieldValues::first;
        r.carriers = PosRowRules::Carriers::markupLeaf;
        r.carriedHolds = {QStringLiteral("<Table"), QStringLiteral("<Empresa")};
        r.levels = maxNesting + 1;
        r.failures = PosRowRules::Failures::parser;
        return r;
    }();
    return rules;
}

// The first element named one of `names` in the document, else in the XML that its leaf elements carry as
// text (job results come escaped inside the SOAP reply), as deep as rows are followed.
QString firstValueIn(const pugi::xml_document &document, const QStringList &names, int depth)
{
    const auto elements = XmlTree::elementsInOrder(document);
    for (const auto &element : elements) {
        const QString local = XmlTree::localName(element);
        for (const auto &candidate : names)
            if (local.compare(candidate, Qt::CaseInsensitive) == 0)
                return XmlTree::innerText(element).trimmed();
    }
    if (depth >= maxNesting)
        return {};
    for (const auto &element : elements) {
        if (XmlTree::hasElementChildren(element))
            continue;
        const QString text = XmlTree::innerText(element).trimmed();
        if (!text.startsWith(u'<'))
            continue;
        if (const auto inner = XmlTree::parse(text)) {
            const QString value = firstValueIn(*inner, names, depth + 1);
            if (!value.isEmpty())
                return value;
        }
    }
    return {};
}
} // namespace

namespace VendorReplies {
QList<VendorRow> _rows(const QString &reply)
{
    QList<VendorRow> rows;
    for (const PosSoapRow &row : readPosSoapRows(reply, vendorRows())) {
        VendorRow fields;
        fields.reserve(row.size());
        for (const auto &[name, value] : row.entries())
            fields.append({name, value});
        rows.append(std::move(fields));
    }
    return rows;
}

QString _first(const VendorRow &row, const QStringList &names)
{
    return firstField(row, names, vendorFieldPick);
}

bool _isFault(const QString &reply)
{
    return PosReplyRefusal::of(PosReplyRefusal::Rule::sellerJob, reply).has_value();
}

std::optional<QString> _refusal(const QString &reply)
{
    const auto refusal = PosReplyRefusal::of(PosReplyRefusal::Rule::writeStatus, reply);
    return refusal ? std::optional<QString>(refusal->reason) : std::nullopt;
}

QString _firstResponseValue(const QString &reply, const QStringList &names)
{
    const auto document = XmlTree::parse(reply);
    return document ? firstValueIn(*document, names, 0) : QString();
}
} // namespace VendorReplies

_VendorAddress _VendorAddress::fromRow(const VendorRow &row)
{
    using VendorReplies::_first;
    return {_first(row, {"Codigo_Morada", "AddressCode", "Codigo"}), _first(row, {"Address", "Morada", "Descricao"})};
}

QString VendorReplies::refusalReason(const std::optional<QString> &reply)
{
    return reply ? _refusal(*reply).value_or(QString()) : QString();
}

QString VendorReplies::withReason(const QString &failure, const QString &reason)
{
    return reason.isEmpty() ? failure : failure + u' ' + reason;
}
