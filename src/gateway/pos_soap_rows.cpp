#include "pos_soap_rows.h"

#include "pos_error.h"
#include "xml_tree.h"

namespace {

constexpr int maxDepth = 8;

bool isRowMarker(const QString &name)
{
    return name == u"Referencia" || name == u"Talao" || name == u"Tipo_Documento" || name == u"Numero_Documento";
}

bool isXmlPart(const QString &localName)
{
    return localName.startsWith(QLatin1String("XML_"));
}

bool carriesDocument(const QString &localName)
{
    return localName.endsWith(QLatin1String("Result")) || localName == u"string" || localName == u"return";
}

void readAt(const QString &text, int depth, QList<PosSoapRow> &rows)
{
    if (depth > maxDepth)
        throw FormatException(QStringLiteral("Resposta SOAP demasiado aninhada."));

    // An escaped document: its text, decoded once, is the document.
    if (QStringView(text).trimmed().startsWith(QLatin1String("&lt;"))) {
        const auto wrapper = XmlTree::parseOrThrow(QStringLiteral("<root>") + text + QStringLiteral("</root>"));
        readAt(XmlTree::innerText(wrapper->document_element()), depth + 1, rows);
        return;
    }

    const auto doc = XmlTree::parseOrThrow(text);
    const auto elements = XmlTree::elementsInOrder(doc->document_element());

    for (const auto &element : elements) {
        if (XmlTree::localName(element) == u"Fault") {
            if (text.contains(QLatin1String("POS_SESSION_EXPIRED")))
                throw FormatException(QStringLiteral("Sessão terminada. Volte a entrar no POS."));
            throw FormatException(QStringLiteral("O servidor devolveu um erro SOAP."));
        }
    }

    // A query result in XML form, possibly split over several elements.
    QString joined;
    bool anyPart = false;
    for (const auto &element : elements) {
        if (isXmlPart(XmlTree::localName(element)) && !XmlTree::hasElementChildren(element)) {
            anyPart = true;
            joined += XmlTree::innerText(element);
        }
    }
    if (anyPart && !joined.trimmed().isEmpty()) // an empty result carries no rows
        readAt(joined, depth + 1, rows);

    for (const auto &element : elements) {
        PosSoapRow row;
        bool marked = false;
        for (const auto &child : XmlTree::childElements(element)) {
            const QString name = XmlTree::localName(child);
            if (XmlTree::hasElementChildren(child) || isXmlPart(name))
                continue;
            row.set(name, XmlTree::innerText(child).trimmed());
            marked = marked || isRowMarker(name);
        }
        if (marked)
            rows.append(row);

        if (!XmlTree::hasElementChildren(element) && carriesDocument(XmlTree::localName(element))) {
            const QString inner = XmlTree::innerText(element).trimmed();
            if (inner.startsWith(u'<') || inner.startsWith(QLatin1String("&lt;")))
                readAt(inner, depth + 1, rows);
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
    readAt(reply, 0, rows);
    return rows;
}
