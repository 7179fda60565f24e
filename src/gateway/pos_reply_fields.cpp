#include "pos_reply_fields.h"

#include "pos_error.h"
#include "xml_tree.h"

#include <QRegularExpression>

#include <functional>

namespace {
constexpr int maxFieldDepth = 2;

pugi::xml_parse_result load(pugi::xml_document &doc, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default | pugi::parse_ws_pcdata_single,
                           pugi::encoding_utf8);
}

void walk(const pugi::xml_node &node, const std::function<void(const pugi::xml_node &)> &visit)
{
    for (auto child = node.first_child(); child; child = child.next_sibling()) {
        if (!XmlTree::isElement(child))
            continue;
        visit(child);
        walk(child, visit);
    }
}
} // namespace

PosReplyFields::PosReplyFields(std::initializer_list<Entry> entries)
{
    for (const auto &[name, text] : entries)
        set(name, text);
}

std::optional<QString> PosReplyFields::find(const QString &name) const
{
    const auto at = _index.constFind(name);
    if (at == _index.constEnd())
        return std::nullopt;
    return _entries.at(*at).second;
}

void PosReplyFields::set(const QString &name, const QString &text)
{
    const auto at = _index.constFind(name);
    if (at != _index.constEnd()) {
        _entries[*at].second = text;
        return;
    }
    _index.insert(name, _entries.size());
    _entries.append({name, text});
}

bool PosReplyFields::isZeroLike(const QString &text)
{
    QString t = text.toUpper();
    t.remove(QStringLiteral("ATCUD"));
    t.remove(u':');
    t = t.trimmed();
    if (t.isEmpty())
        return true;
    t.replace(u',', u'.');
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    if (!decimal.match(t).hasMatch())
        return false;
    bool ok = false;
    const double value = t.toDouble(&ok);
    return ok && value == 0.0;
}

void PosReplyFields::_store(const QString &name, const QString &text)
{
    const auto old = find(name);
    if (!old || old->trimmed().isEmpty() || (isZeroLike(*old) && !isZeroLike(text)))
        set(name, text);
}

void PosReplyFields::_collect(const QString &text, int depth, bool nested)
{
    if (depth > maxFieldDepth || text.trimmed().isEmpty())
        return;
    pugi::xml_document doc;
    const auto result = load(doc, text);
    if (!result || !doc.document_element()) {
        if (nested)
            return;
        throw FormatException(QStringLiteral("Resposta XML inválida: %1").arg(QString::fromUtf8(result.description())));
    }
    walk(doc, [&](const pugi::xml_node &element) {
        const QString name = XmlTree::localName(element).trimmed();
        const QString inner = XmlTree::innerText(element).trimmed();
        if (!XmlTree::hasElementChildren(element) && !name.isEmpty() && !inner.isEmpty())
            _store(name, inner);
        if (inner.startsWith(u'<') && inner.contains(u'>'))
            _collect(inner, depth + 1, true);
    });
}

PosReplyFields PosReplyFields::parse(const QString &reply)
{
    PosReplyFields fields;
    fields._collect(reply, 0, false);
    return fields;
}
