/*
 * Resolves element and attribute names to a namespace and a local part on a pugixml tree. split
 * cuts off the prefix, resolve looks it up from the element through its ancestors, and the public
 * functions build on the two. A lookup has three outcomes that callers must keep apart: a URI, an
 * empty string for no namespace, and none for an undeclared prefix.
 */
#include "xml_namespaces.h"

#include <cstring>

namespace XmlNamespaces {
namespace {

struct SplitName
{
    QString prefix; // "" when the name has none
    QString local;
};

// Cuts at the first colon: "soap:Body" gives "soap" and "Body".
SplitName split(const char *name)
{
    const char *colon = std::strchr(name, ':');
    if (!colon)
        return {QString(), QString::fromUtf8(name)};
    return {QString::fromUtf8(name, colon - name), QString::fromUtf8(colon + 1)};
}

// The URI bound to the prefix ("" for the default namespace) in the scope of the element.
std::optional<QString> resolve(const pugi::xml_node &element, const QString &prefix)
{
    // This prefix is bound by the XML standard itself and needs no declaration.
    if (prefix == u"xml")
        return QString::fromLatin1(xmlNamespace);
    const QByteArray declaration = prefix.isEmpty() ? QByteArray("xmlns") : ("xmlns:" + prefix.toUtf8());
    // The walk ends above the root element, at the document node, which is not an element.
    for (auto node = element; node && node.type() == pugi::node_element; node = node.parent()) {
        if (const auto attr = node.attribute(declaration.constData())) {
            const QString uri = QString::fromUtf8(attr.value());
            // xmlns:p="" is not a declaration in XML 1.0; only the default namespace can be undeclared.
            if (uri.isEmpty() && !prefix.isEmpty())
                return std::nullopt;
            return uri;
        }
    }
    if (prefix.isEmpty())
        return QString();
    return std::nullopt;
}

} // namespace

std::optional<QString> namespaceOf(const pugi::xml_node &element)
{
    if (element.type() != pugi::node_element)
        return std::nullopt;
    return resolve(element, split(element.name()).prefix);
}

QString localName(const pugi::xml_node &element)
{
    return split(element.name()).local;
}

bool is(const pugi::xml_node &element, const QString &ns, const QString &local)
{
    if (element.type() != pugi::node_element)
        return false;
    const auto name = split(element.name());
    // The cheap comparison comes first, so the ancestors are walked only when the local name
    // matches.
    if (name.local != local)
        return false;
    const auto uri = resolve(element, name.prefix);
    // An undeclared prefix matches nothing, not even an empty ns.
    return uri && *uri == ns;
}

pugi::xml_node child(const pugi::xml_node &parent, const QString &ns, const QString &local)
{
    for (auto node = parent.first_child(); node; node = node.next_sibling())
        if (is(node, ns, local))
            return node;
    return {};
}

std::optional<QString> attribute(const pugi::xml_node &element, const QString &ns, const QString &local)
{
    for (auto attr = element.first_attribute(); attr; attr = attr.next_attribute()) {
        const auto name = split(attr.name());
        // pugixml lists namespace declarations among the attributes; without this test xmlns:p
        // could be returned as an attribute named p.
        if (name.local != local || name.prefix == u"xmlns" || (name.prefix.isEmpty() && name.local == u"xmlns"))
            continue;
        // An attribute without a prefix must not go through resolve, which would give it the
        // default namespace of the element.
        const std::optional<QString> uri = name.prefix.isEmpty() ? std::optional<QString>(QString())
                                                                 : resolve(element, name.prefix);
        if (uri && *uri == ns)
            return QString::fromUtf8(attr.value());
    }
    return std::nullopt;
}

} // namespace XmlNamespaces
