/*
 * Turns reply text into a pugixml tree and offers the searches run on it. Both parse functions
 * refuse a tree that tooDeep rejects, which bounds the recursion of appendInnerUtf8,
 * firstDescendant, collect and collectAll. The nodes returned are handles into the document, so
 * the unique_ptr that owns it must outlive them. Local names are compared exactly, case included.
 */
#include "xml_tree.h"

#include "pos_error.h"

#include <cstring>
#include <optional>

namespace XmlTree {

bool tooDeep(const pugi::xml_node &root)
{
    // Zero at the children of `root`, one more for each level entered, whatever kind of node is
    // found there.
    int depth = 0;
    for (pugi::xml_node node = root.first_child(); node;) {
        if (node.first_child()) {
            if (++depth > maxDepth)
                return true;
            node = node.first_child();
            continue;
        }
        // Climbs from a finished branch to the nearest ancestor that has a next sibling. The test
        // against `root` comes first, so the walk never moves on to siblings of `root` itself.
        while (node != root && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        // Back at `root` everything has been visited, and the null node ends the loop.
        node = node == root ? pugi::xml_node() : node.next_sibling();
    }
    return false;
}

std::unique_ptr<pugi::xml_document> parse(const QString &text)
{
    auto doc = std::make_unique<pugi::xml_document>();
    const QByteArray utf8 = text.toUtf8();
    // load_buffer copies the bytes, so `utf8` may go away while the document lives on.
    // parse_ws_pcdata_single keeps blank text only where it is the sole child: the space in <a>
    // </a> survives, the indentation between elements does not.
    const auto result = doc->load_buffer(utf8.constData(), size_t(utf8.size()),
                                         pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (!result || !doc->document_element() || tooDeep(*doc))
        return nullptr;
    return doc;
}

std::unique_ptr<pugi::xml_document> parseOrThrow(const QString &text)
{
    auto doc = std::make_unique<pugi::xml_document>();
    const QByteArray utf8 = text.toUtf8();
    const auto result = doc->load_buffer(utf8.constData(), size_t(utf8.size()),
                                         pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    // Tested before the tree is looked at, since pugixml can leave a partly built tree after an
    // error. The offset counts bytes of the UTF-8 form, not characters of `text`: an "ã" ahead of
    // the error counts as two.
    if (!result)
        throw FormatException(QStringLiteral("%1 (offset %2)")
                                  .arg(QString::fromUtf8(result.description()))
                                  .arg(qint64(result.offset)));
    if (!doc->document_element())
        throw FormatException(QStringLiteral("No document element"));
    if (tooDeep(*doc))
        throw FormatException(QStringLiteral("Resposta XML demasiado profunda"));
    return doc;
}

QString name(const pugi::xml_node &node)
{
    return QString::fromUtf8(node.name());
}

QString localName(const pugi::xml_node &node)
{
    const char *n = node.name();
    const char *colon = std::strrchr(n, ':');
    return QString::fromUtf8(colon ? colon + 1 : n);
}

bool hasLocalName(const pugi::xml_node &node, const QString &local)
{
    // The type test keeps out text nodes, whose name is empty and would otherwise match an empty
    // `local`.
    return isElement(node) && localName(node) == local;
}

void appendInnerUtf8(const pugi::xml_node &node, QByteArray &out)
{
    // Gathers raw UTF-8 so that innerText decodes once at the end, instead of once per piece.
    // Nodes other than text, CDATA and elements add nothing.
    for (auto child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out.append(child.value());
        else if (child.type() == pugi::node_element)
            appendInnerUtf8(child, out);
    }
}

QString innerText(const pugi::xml_node &node)
{
    // The common case, one text and nothing else, needs no buffer of its own.
    const auto first = node.first_child();
    if (!first)
        return QString();
    if (!first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata))
        return QString::fromUtf8(first.value());
    QByteArray out;
    appendInnerUtf8(node, out);
    return QString::fromUtf8(out);
}

bool hasElementChildren(const pugi::xml_node &node)
{
    for (auto child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            return true;
    return false;
}

pugi::xml_node firstChild(const pugi::xml_node &node, const QString &local)
{
    for (auto child = node.first_child(); child; child = child.next_sibling())
        if (hasLocalName(child, local))
            return child;
    return {};
}

pugi::xml_node firstDescendant(const pugi::xml_node &node, const QString &local)
{
    for (auto child = node.first_child(); child; child = child.next_sibling()) {
        // A child is tested before its own subtree, and that subtree before the next sibling: in
        // <r><a><x/></a><x/></r> the x inside a is found. The starting node is not tested.
        if (hasLocalName(child, local))
            return child;
        if (auto found = firstDescendant(child, local))
            return found;
    }
    return {};
}

namespace {
void collect(const pugi::xml_node &node, const QString &local, std::vector<pugi::xml_node> &out)
{
    for (auto child = node.first_child(); child; child = child.next_sibling()) {
        if (hasLocalName(child, local))
            out.push_back(child);
        // Goes on below a match as well, so <x><x/></x> yields both, the outer one first.
        collect(child, local, out);
    }
}
} // namespace

std::vector<pugi::xml_node> descendants(const pugi::xml_node &node, const QString &local)
{
    std::vector<pugi::xml_node> out;
    collect(node, local, out);
    return out;
}

namespace {
void collectAll(const pugi::xml_node &node, std::vector<pugi::xml_node> &out)
{
    for (auto child = node.first_child(); child; child = child.next_sibling()) {
        if (isElement(child)) {
            out.push_back(child);
            collectAll(child, out);
        }
    }
}
} // namespace

std::vector<pugi::xml_node> elementsInOrder(const pugi::xml_node &node)
{
    std::vector<pugi::xml_node> out;
    // A document node is not an element and is left out; its list starts with the document
    // element.
    if (isElement(node))
        out.push_back(node);
    collectAll(node, out);
    return out;
}

std::vector<pugi::xml_node> childElements(const pugi::xml_node &node)
{
    std::vector<pugi::xml_node> out;
    for (auto child = node.first_child(); child; child = child.next_sibling())
        if (isElement(child))
            out.push_back(child);
    return out;
}

std::optional<QString> attribute(const pugi::xml_node &node, const QString &local)
{
    for (auto attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
        const char *n = attr.name();
        const char *colon = std::strrchr(n, ':');
        // The first match in written order wins: xsi:type="a" type="b" gives "a" for "type". An
        // attribute present with an empty value gives an empty string, not nullopt.
        if (QString::fromUtf8(colon ? colon + 1 : n) == local)
            return QString::fromUtf8(attr.value());
    }
    return std::nullopt;
}

} // namespace XmlTree
