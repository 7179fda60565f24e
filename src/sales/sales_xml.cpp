#include "sales_xml.h"

#include "pos_error.h"
#include "xml_tree.h"

namespace SalesXml {

std::unique_ptr<pugi::xml_document> parseOrThrow(const QString &text)
{
    if (auto doc = XmlTree::parse(text))
        return doc;
    // Parse once more only to name the fault.
    pugi::xml_document probe;
    const QByteArray utf8 = text.toUtf8();
    const auto result = probe.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default,
                                          pugi::encoding_utf8);
    const QString reason = result ? QStringLiteral("No document element")
                                  : QString::fromUtf8(result.description());
    throw FormatException(QStringLiteral("Resposta XML inválida: %1").arg(reason));
}

QString trimmedLocalName(const pugi::xml_node &node)
{
    return XmlTree::localName(node).trimmed();
}

QString trimmedInnerText(const pugi::xml_node &node)
{
    return XmlTree::innerText(node).trimmed();
}

bool looksLikeXml(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char('<')) && trimmed.contains(QLatin1Char('>'));
}

} // namespace SalesXml
