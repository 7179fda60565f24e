/*
 * Reads and writes XML that may arrive packed as escaped text. One half parses a text, takes off
 * one level of escaping or joins the text of chosen leaves; the other half escapes values for
 * output. Parsing goes through parseOrFail, so unescapeOnce fails like a direct parse, with a
 * FormatException.
 */
#include "escaped_xml.h"

#include "pos_error.h"
#include "xml_tree.h"

namespace EscapedXml {

namespace {
const QString malformed = QStringLiteral("A resposta do servidor não é XML válido.");

// Depth first, each element before its own children, so the list is in document order; the
// starting node is left out.
void collect(const pugi::xml_node &node, std::vector<pugi::xml_node> &out)
{
    for (auto child = node.first_child(); child; child = child.next_sibling()) {
        if (!XmlTree::isElement(child))
            continue;
        out.push_back(child);
        collect(child, out);
    }
}

bool isControl(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7f && c <= 0x9f);
}
} // namespace

bool isEscapedXml(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return QStringView(text).mid(i).startsWith(u"&lt;");
}

bool startsLikeXml(const QString &trimmed)
{
    return trimmed.startsWith(u'<') || trimmed.startsWith(u"&lt;");
}

QString unescapeOnce(const QString &escaped)
{
    // The wrapper gives the parser a single root, and parsing resolves one level of entities:
    // "&amp;lt;" comes back as "&lt;".
    const auto doc = parseOrFail(QStringLiteral("<r>") + escaped + QStringLiteral("</r>"));
    return XmlTree::innerText(doc->document_element());
}

std::unique_ptr<pugi::xml_document> parseOrFail(const QString &text)
{
    auto doc = XmlTree::parse(text);
    if (!doc)
        throw FormatException(malformed);
    return doc;
}

std::vector<pugi::xml_node> elements(const pugi::xml_document &doc)
{
    std::vector<pugi::xml_node> out;
    collect(doc, out);
    return out;
}

bool isXmlLeaf(const pugi::xml_node &element)
{
    return XmlTree::localName(element).startsWith(u"XML_") && !XmlTree::hasElementChildren(element);
}

std::optional<QString> joinedXmlLeaves(const std::vector<pugi::xml_node> &all)
{
    // Stays none when no leaf matches, while a matching leaf without text gives an empty string.
    std::optional<QString> joined;
    for (const auto &element : all) {
        if (!isXmlLeaf(element))
            continue;
        joined = joined.value_or(QString()) + XmlTree::innerText(element);
    }
    return joined;
}

QString text(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value.at(i).unicode();
        // A ">" is escaped only where it would complete "]]>", so "a>b" stays as it is.
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>' && i >= 2 && value.at(i - 1) == u']' && value.at(i - 2) == u']')
            out += QStringLiteral("&gt;");
        else if (isControl(c))
            out += QStringLiteral("&#x") + QString::number(uint(c), 16).toUpper() + u';';
        else
            out += QChar(c);
    }
    return out;
}

QString attribute(const QString &value)
{
    // The quotes come last: text() run after them would turn "&quot;" into "&amp;quot;".
    return text(value).replace(u'"', QStringLiteral("&quot;"));
}

} // namespace EscapedXml
