#include "pos_soap_rows.h"

#include "pos_error.h"
#include "xml_tree.h"

#include <QByteArray>

#include <cstring>
#include <deque>
#include <string_view>

namespace {

// Replies of long tickets run to tens of megabytes, so the reader stays on the UTF-8 bytes of one buffer: every level
// is parsed in place, a document carried as the text of an element is parsed where the outer parse decoded it,
// names are compared without making strings and made QStrings once per document, and only the row values become
// QStrings of their own.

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

// The one text or CDATA child of an element that holds nothing else, or null. Its value lies in the parsed
// buffer, where it can be read, or parsed in its turn, without a copy.
pugi::xml_node soleText(const pugi::xml_node &element)
{
    const pugi::xml_node first = element.first_child();
    if (!first || first.next_sibling())
        return {};
    return first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata ? first : pugi::xml_node();
}

// A piece of text in a buffer that the reader may write into (the parser decodes in place).
struct Span
{
    char *data = nullptr;
    size_t size = 0;

    std::string_view view() const { return {data, size}; }
    bool startsWith(std::string_view prefix) const { return view().starts_with(prefix); }
};

// The span without the white space of QString::trimmed at both ends; false when a character outside ASCII lies at
// an end, where QString must decide what counts as white space.
bool trimAscii(Span &span)
{
    while (span.size > 0 && isAsciiSpace(*span.data)) {
        ++span.data;
        --span.size;
    }
    while (span.size > 0 && isAsciiSpace(span.data[span.size - 1]))
        --span.size;
    return span.size == 0 || (uchar(span.data[0]) < 0x80 && uchar(span.data[span.size - 1]) < 0x80);
}

// The text of a field, trimmed. The common case, one text and nothing else, is decoded once from the buffer.
QString fieldText(const pugi::xml_node &field)
{
    if (const pugi::xml_node text = soleText(field)) {
        Span span{const_cast<char *>(text.value()), std::strlen(text.value())};
        if (trimAscii(span))
            return span.size ? QString::fromUtf8(span.data, qsizetype(span.size)) : QString();
    }
    return XmlTree::innerText(field).trimmed();
}

// The element names of one document, each made a QString once and shared by every row that uses it.
class NameTable
{
public:
    const QString &of(std::string_view name)
    {
        for (const auto &[seen, text] : _names)
            if (seen == name)
                return text;
        _names.emplace_back(name, QString::fromUtf8(name.data(), qsizetype(name.size())));
        return _names.back().second;
    }

private:
    std::deque<std::pair<std::string_view, QString>> _names; // the views point into the parsed document
};

// Calls `visit` for the element and every element below it, in document order, without recursion (the depth was
// checked when the document was parsed).
template<typename Visit>
void forEachElement(const pugi::xml_node &root, Visit visit)
{
    if (!XmlTree::isElement(root))
        return;
    visit(root);
    for (pugi::xml_node node = root.first_child(); node && node != root;) {
        if (XmlTree::isElement(node))
            visit(node);
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            continue;
        }
        while (node != root && !node.next_sibling())
            node = node.parent();
        if (node == root)
            break;
        node = node.next_sibling();
    }
}

void parseInPlace(pugi::xml_document &doc, Span text)
{
    const auto result = doc.load_buffer_inplace(text.data, text.size,
                                                pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (!result)
        throw FormatException(QStringLiteral("%1 (offset %2)")
                                  .arg(QString::fromUtf8(result.description()))
                                  .arg(qint64(result.offset)));
    if (!doc.document_element())
        throw FormatException(QStringLiteral("No document element"));
    if (XmlTree::tooDeep(doc))
        throw FormatException(QStringLiteral("Resposta XML demasiado profunda"));
}

void readOwned(QByteArray text, int depth, QList<PosSoapRow> &rows);

// Reads the rows of the document in `text`, a span of a buffer that outlives the call and that the parser may
// write into: a document carried inside it is parsed where it lies, not copied out.
void readSpan(Span text, int depth, QList<PosSoapRow> &rows)
{
    if (depth > maxDepth)
        throw FormatException(QStringLiteral("Resposta SOAP demasiado aninhada."));

    if (!trimAscii(text)) { // rare: white space outside ASCII at an end
        readOwned(trimmedUtf8(QByteArray(text.data, qsizetype(text.size))), depth, rows);
        return;
    }

    // An escaped document: its text, decoded once, is the document.
    if (text.startsWith("&lt;")) {
        QByteArray wrapped = "<root>" + QByteArray(text.data, qsizetype(text.size)) + "</root>";
        pugi::xml_document wrapper;
        parseInPlace(wrapper, {wrapped.data(), size_t(wrapped.size())});
        readOwned(innerUtf8(wrapper.document_element()), depth + 1, rows);
        return;
    }

    const bool mentionsExpiry = text.view().find("POS_SESSION_EXPIRED") != std::string_view::npos;
    pugi::xml_document doc;
    parseInPlace(doc, text);
    const pugi::xml_node root = doc.document_element();

    forEachElement(root, [&](const pugi::xml_node &element) {
        if (localNameOf(element) == "Fault") {
            if (mentionsExpiry)
                throw FormatException(QStringLiteral("Sessão terminada. Volte a entrar no POS."));
            throw FormatException(QStringLiteral("O servidor devolveu um erro SOAP."));
        }
    });

    // A query result in XML form, possibly split over several elements.
    QByteArray joined;
    bool anyPart = false;
    forEachElement(root, [&](const pugi::xml_node &element) {
        if (isXmlPart(localNameOf(element)) && !XmlTree::hasElementChildren(element)) {
            anyPart = true;
            appendInnerUtf8(element, joined);
        }
    });
    if (anyPart) {
        joined = trimmedUtf8(std::move(joined));
        if (!joined.isEmpty()) // an empty result carries no rows
            readOwned(std::move(joined), depth + 1, rows);
    }

    NameTable names;
    qsizetype lastWidth = 0;
    forEachElement(root, [&](const pugi::xml_node &element) {
        PosSoapRow row;
        row.reserve(lastWidth);
        bool marked = false;
        bool hasChildElements = false;
        for (auto child = element.first_child(); child; child = child.next_sibling()) {
            if (!XmlTree::isElement(child))
                continue;
            hasChildElements = true;
            const std::string_view name = localNameOf(child);
            if (XmlTree::hasElementChildren(child) || isXmlPart(name))
                continue;
            row.set(names.of(name), fieldText(child));
            marked = marked || isRowMarker(name);
        }
        if (marked) {
            lastWidth = row.size();
            rows.append(std::move(row));
        }

        if (!hasChildElements && carriesDocument(localNameOf(element))) {
            // The usual carrier holds the document as one text: it is read where the parser left it.
            if (const pugi::xml_node text = soleText(element)) {
                Span inner{const_cast<char *>(text.value()), std::strlen(text.value())};
                Span probe = inner;
                if (trimAscii(probe)) {
                    if (probe.startsWith("<") || probe.startsWith("&lt;"))
                        readSpan(probe, depth + 1, rows);
                    return;
                }
            }
            QByteArray inner = trimmedUtf8(innerUtf8(element));
            if (inner.startsWith('<') || inner.startsWith("&lt;"))
                readOwned(std::move(inner), depth + 1, rows);
        }
    });
}

void readOwned(QByteArray text, int depth, QList<PosSoapRow> &rows)
{
    char *data = text.data(); // detaches: the parser writes into its buffer
    readSpan({data, size_t(text.size())}, depth, rows);
}

} // namespace

PosSoapRow::PosSoapRow(std::initializer_list<QPair<QString, QString>> entries)
{
    for (const auto &[name, value] : entries)
        set(name, value);
}

void PosSoapRow::reserve(qsizetype fields)
{
    _entries.reserve(fields);
}

namespace {
// Up to this many fields a row is searched in order; past it, through its index.
constexpr qsizetype kIndexedFrom = 16;
} // namespace

qsizetype PosSoapRow::_find(const QString &name) const
{
    if (!_index.isEmpty())
        return _index.value(name, -1);
    for (qsizetype i = 0; i < _entries.size(); ++i)
        if (_entries[i].first == name)
            return i;
    return -1;
}

void PosSoapRow::set(const QString &name, const QString &value)
{
    if (const qsizetype place = _find(name); place >= 0) {
        _entries[place].second = value;
        return;
    }
    _entries.append({name, value});
    if (!_index.isEmpty()) {
        _index.insert(name, _entries.size() - 1);
    } else if (_entries.size() > kIndexedFrom) {
        _index.reserve(_entries.size() * 2);
        for (qsizetype i = 0; i < _entries.size(); ++i)
            _index.insert(_entries[i].first, i);
    }
}

bool PosSoapRow::contains(const QString &name) const
{
    return _find(name) >= 0;
}

QString PosSoapRow::value(const QString &name, const QString &fallback) const
{
    const qsizetype place = _find(name);
    return place >= 0 ? _entries[place].second : fallback;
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
    readOwned(reply.toUtf8(), 0, rows);
    return rows;
}
