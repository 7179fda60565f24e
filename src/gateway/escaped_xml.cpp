/*
 * Follows XML that is carried inside XML. A reader tests whether a text holds a document, undoes a
 * level of escaping where needed, parses the result, then walks its elements or joins its "XML_"
 * leaves. The nodes handed out are handles into the parsed document, so its owner must outlive
 * them.
 */
#include "escaped_xml.h"

#include "pos_error.h"
#include "xml_tree.h"

namespace EscapedXml {

namespace {

// Pre-order walk: an element goes in before its descendants, with one level of recursion for each
// level of nesting.
void collect(const pugi::xml_node &node, std::vector<pugi::xml_node> &out)
{
    for (auto child = node.first_child(); child; child = child.next_sibling()) {
        if (!XmlTree::isElement(child))
            continue;
        out.push_back(child);
        collect(child, out);
    }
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
    const auto doc = parseOrFail(QStringLiteral("<r>") + escaped + QStringLiteral("</r>"));
    return XmlTree::innerText(doc->document_element());
}

std::unique_ptr<pugi::xml_document> parseOrFail(const QString &text)
{
    auto doc = std::make_unique<pugi::xml_document>();
    const QByteArray utf8 = text.toUtf8();
    // Without the second flag, an element holding only blanks would lose its text; blanks between
    // sibling elements are still dropped.
    const auto result = doc->load_buffer(utf8.constData(), size_t(utf8.size()),
                                         pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (!result)
        throw FormatException(QStringLiteral("Resposta XML inválida: %1").arg(QString::fromUtf8(result.description())));
    if (!doc->document_element())
        throw FormatException(QStringLiteral("Resposta XML inválida: sem elementos"));
    // Checked before the document is handed out, because collect recurses into it.
    if (XmlTree::tooDeep(*doc))
        throw FormatException(QStringLiteral("Resposta XML inválida: demasiado profunda"));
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
    std::optional<QString> joined;
    for (const auto &element : all) {
        if (!isXmlLeaf(element))
            continue;
        // An empty leaf still makes the result present, so "" differs from none.
        joined = joined.value_or(QString()) + XmlTree::innerText(element);
    }
    return joined;
}

} // namespace EscapedXml
