#include "pos_soap_rows.h"

#include "pos_error.h"
#include "xml_tree.h"

#include <QByteArray>

#include <memory>
#include <string_view>

namespace {

// Replies of long tickets run to tens of megabytes, so the reader stays on the UTF-8 bytes: every level is parsed in
// place, names are compared without making strings, and only the row values become QStrings.

constexpr int maxDepth = 8;

std::string_view localNameOf(const pugi::xml_node &node)
{
    const std::string_view name = node.name();
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool isRowMarker(std::string_view name)
{
    return name == "Referencia" || name == "Talao" || name == "Tipo_Documento" || name == "Numero_Documento";
}

bool isXmlPart(std::string_view localName)
{
    return localName.starts_with("XML_");
}

bool carriesDocument(std::string_view localName)
{
    return localName.ends_with("Result") || localName == "string" || localName == "return";
}

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The text with the white space of QString::trimmed removed at both ends, as UTF-8.
QByteArray trimmedUtf8(QByteArray text)
{
    qsizetype from = 0;
    while (from < text.size() && isAsciiSpace(text.at(from)))
        ++from;
    qsizetype to = text.size();
    while (to > from && isAsciiSpace(text.at(to - 1)))
        --to;
    const bool unicodeSpaceMayRemain = (from < to && (uchar(text.at(from)) >= 0x80 || uchar(text.at(to - 1)) >= 0x80));
    if (unicodeSpaceMayRemain) // rare: let QString decide what counts as white space
        return QString::fromUtf8(text).trimmed().toUtf8();
    if (from == 0 && to == text.size())
        return text;
    return text.mid(from, to - from);
}

// The concatenated text and CDATA content of the element and all its descendants, as UTF-8.
void appendInnerUtf8(const pugi::xml_node &node, QByteArray &out)
{
    for (auto child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out.append(child.value());
        else if (child.type() == pugi::node_element)
            appendInnerUtf8(child, out);
    }
}

QByteArray innerUtf8(const pugi::xml_node &node)
{
    QByteArray out;
    appendInnerUtf8(node, out);
    return out;
}

// A document parsed in place: the buffer is the document's storage and lives as long as it.
struct ParsedText
{
    QByteArray buffer;
    pugi::xml_document doc;
};

std::unique_ptr<ParsedText> parseInPlace(QByteArray utf8)
{
    auto parsed = std::make_unique<ParsedText>();
    parsed->buffer = std::move(utf8);
    char *data = parsed->buffer.data(); // detaches: the parser writes into its buffer
    const auto result = parsed->doc.load_buffer_inplace(data, size_t(parsed->buffer.size()),
                                                        pugi::parse_default | pugi::parse_ws_pcdata_single,
                                                        pugi::encoding_utf8);
    if (!result)
        throw FormatException(QStringLiteral("%1 (offset %2)")
                                  .arg(QString::fromUtf8(result.description()))
                                  .arg(qint64(result.offset)));
    if (!parsed->doc.document_element())
        throw FormatException(QStringLiteral("No document element"));
    if (XmlTree::tooDeep(parsed->doc))
        throw FormatException(QStringLiteral("Resposta XML demasiado profunda"));
    return parsed;
}

void readAt(QByteArray text, int depth, QList<PosSoapRow> &rows)
{
    if (depth > maxDepth)
        throw FormatException(QStringLiteral("Resposta SOAP demasiado aninhada."));

    text = trimmedUtf8(std::move(text));

    // An escaped document: its text, decoded once, is the document.
    if (text.startsWith("&lt;")) {
        const auto wrapper = parseInPlace("<root>" + text + "</root>");
        text.clear();
        readAt(innerUtf8(wrapper->doc.document_element()), depth + 1, rows);
        return;
    }

    const bool mentionsExpiry = text.contains("POS_SESSION_EXPIRED");
    const auto parsed = parseInPlace(std::move(text));
    const auto elements = XmlTree::elementsInOrder(parsed->doc.document_element());

    for (const auto &element : elements) {
        if (localNameOf(element) == "Fault") {
            if (mentionsExpiry)
                throw FormatException(QStringLiteral("Sessão terminada. Volte a entrar no POS."));
            throw FormatException(QStringLiteral("O servidor devolveu um erro SOAP."));
        }
    }

    // A query result in XML form, possibly split over several elements.
    QByteArray joined;
    bool anyPart = false;
    for (const auto &element : elements) {
        if (isXmlPart(localNameOf(element)) && !XmlTree::hasElementChildren(element)) {
            anyPart = true;
            appendInnerUtf8(element, joined);
        }
    }
    if (anyPart) {
        joined = trimmedUtf8(std::move(joined));
        if (!joined.isEmpty()) // an empty result carries no rows
            readAt(std::move(joined), depth + 1, rows);
    }

    for (const auto &element : elements) {
        PosSoapRow row;
        bool marked = false;
        bool hasChildElements = false;
        for (auto child = element.first_child(); child; child = child.next_sibling()) {
            if (!XmlTree::isElement(child))
                continue;
            hasChildElements = true;
            const std::string_view name = localNameOf(child);
            if (XmlTree::hasElementChildren(child) || isXmlPart(name))
                continue;
            row.set(QString::fromUtf8(name.data(), qsizetype(name.size())), XmlTree::innerText(child).trimmed());
            marked = marked || isRowMarker(name);
        }
        if (marked)
            rows.append(row);

        if (!hasChildElements && carriesDocument(localNameOf(element))) {
            QByteArray inner = trimmedUtf8(innerUtf8(element));
            if (inner.startsWith('<') || inner.startsWith("&lt;"))
                readAt(std::move(inner), depth + 1, rows);
        }
    }
}

} // namespace

PosSoapRow::PosSoapRow(std::initializer_list<QPair<QString, QString>> entries)
{
    for (const auto &[name, value] : entries)
        set(name, value);
}

void PosSoapRow::set(const QString &name, const QString &value)
{
    for (auto &entry : _entries) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    _entries.append({name, value});
}

bool PosSoapRow::contains(const QString &name) const
{
    for (const auto &entry : _entries)
        if (entry.first == name)
            return true;
    return false;
}

QString PosSoapRow::value(const QString &name, const QString &fallback) const
{
    for (const auto &entry : _entries)
        if (entry.first == name)
            return entry.second;
    return fallback;
}

QStringList PosSoapRow::keys() const
{
    QStringList out;
    for (const auto &entry : _entries)
        out << entry.first;
    return out;
}

QList<PosSoapRow> readPosSoapRows(const QString &reply)
{
    QList<PosSoapRow> rows;
    readAt(reply.toUtf8(), 0, rows);
    return rows;
}
