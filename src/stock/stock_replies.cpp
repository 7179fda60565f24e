#include "stock_replies.h"

#include "entity_search_response.h"
#include "pos_error.h"
#include "pos_soap_rows.h"
#include "xml_tree.h"

#include <QRegularExpression>

#include <pugixml.hpp>

namespace {
const QString embeddedTableName = QStringLiteral("XML_F52E2B61-18A1-11d1-B105-00805F49916B");

// The product rows of a reply: its Table elements (every one, with fields or without), each child a field of all the
// text inside it, a repeated name keeping its first text; when it has none, those of the XML held as text by its
// embeddedTableName elements that hold a Table element, each read on its own; a held text that does not read is
// passed over.
const PosRowRules &productRows()
{
    static const PosRowRules rules = [] {
        PosRowRules r;
        r.rowElements = PosRowRules::RowElements::named;
        r.rowNames = {QStringLiteral("Table")};
        r.emptyRowNames = r.rowNames;
        r.namedNeedsLeaf = false;
        r.fieldValues = PosRowRules::FieldValues::first;
        r.xmlParts = PosRowRules::XmlParts::ordinary;
        r.carriers = PosRowRules::Carriers::named;
        r.carrierNames = {embeddedTableName};
        r.carriedHolds = {QStringLiteral("<Table>")};
        r.carriedWithoutRows = true;
        r.levels = 2;
        r.deeper = PosRowRules::Deeper::givesNothing;
        r.faultsFail = false;
        r.allTopElements = true;
        r.escapedDocuments = false;
        r.failures = PosRowRules::Failures::parser;
        return r;
    }();
    return rules;
}

// The first of several names whose text is not empty.
QString field(const PosSoapRow &row, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (QString text = row.value(QString::fromLatin1(name)); !text.isEmpty())
            return text;
    return {};
}

QString localName(const pugi::xml_node &node)
{
    const QString name = QString::fromUtf8(node.name());
    const auto colon = name.lastIndexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

bool parse(pugi::xml_document &document, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return document.load_buffer(utf8.constData(), size_t(utf8.size())) && !XmlTree::tooDeep(document);
}

bool anyFault(const pugi::xml_node &node)
{
    for (const auto &child : node.children()) {
        if (child.type() == pugi::node_element && (localName(child) == u"Fault" || anyFault(child)))
            return true;
    }
    return false;
}

bool isSupplierCode(const QString &code)
{
    static const QRegularExpression whole(QStringLiteral("^\\+?0*[1-9][0-9]*$"));
    return whole.match(code).hasMatch();
}
} // namespace

QString stockDisplayName(const ProdutoPos &product)
{
    const QString name = QString(product.descricao()).replace(u'_', u' ').trimmed();
    return name.isEmpty() ? product.referencia().trimmed() : name;
}

QList<ProdutoPos> readStockProducts(const QString &reply, PosStockMode mode)
{
    QList<PosSoapRow> rows;
    try {
        rows = readPosSoapRows(reply, productRows());
    } catch (const FormatException &) {
        throw FormatException(QStringLiteral("A resposta dos artigos não é XML."));
    }

    QList<ProdutoPos> products;
    for (const auto &row : rows) {
        ProdutoPos product({.referencia = field(row, {"Referencia", "Reference", "Produto"}),
                            .descricao = field(row, {"Descricao", "Description"}),
                            .precoVenda = field(row, {"Preco_Venda"}),
                            .unidade = field(row, {"Unidade", "Type"}),
                            .stock = field(row, {"Stock", "stock", "TemStock", "Tem_Stock"})});
        if (product.referencia().isEmpty() && product.descricao().isEmpty())
            continue;
        if (mode == PosStockMode::inventory && !product.hasStockEnabled())
            continue;
        products.append(product);
        if (products.size() >= stockMaxProducts)
            break;
    }
    return products;
}

std::optional<QList<PosEntitySearchResult>> readSuppliers(const std::optional<QString> &reply)
{
    if (!reply || reply->trimmed().isEmpty())
        return std::nullopt;
    pugi::xml_document document;
    if (!parse(document, *reply) || anyFault(document))
        return std::nullopt;
    // A name met more than once in a row gives all its texts, joined.
    QList<PosSoapRow> rows;
    try {
        rows = entitySearchRows(*reply, PosRowRules::FieldValues::joined);
    } catch (const PosError &) {
        return std::nullopt;
    }
    QList<PosEntitySearchResult> suppliers;
    QHash<QString, qsizetype> places;
    for (const PosSoapRow &row : rows) {
        const QString code = row.value(QStringLiteral("Entidade"));
        if (!isSupplierCode(code))
            continue;
        const PosEntitySearchResult supplier(code, row.value(QStringLiteral("Nome")),
                                             row.value(QStringLiteral("Contribuinte")), QString());
        if (const auto place = places.constFind(code); place != places.constEnd()) {
            suppliers[*place] = supplier;
        } else {
            places.insert(code, suppliers.size());
            suppliers.append(supplier);
        }
    }
    return suppliers;
}
