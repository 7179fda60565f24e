#include "pos_reply_fields.h"

#include "plain_reply_scan.h"
#include "pos_error.h"
#include "reader_memory.h"
#include "xml_tree.h"

#include <QRegularExpression>

#include <optional>

#include <vector>

namespace {
constexpr int maxFieldDepth = 2;

pugi::xml_parse_result load(pugi::xml_document &doc, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default | pugi::parse_ws_pcdata_single,
                           pugi::encoding_utf8);
}

struct Element
{
    QString name;  // local name, trimmed
    QString inner; // inner text (XmlTree::innerText), trimmed
    bool leaf = true;
};

// The elements below `root` in document order, walked without recursion. Each inner text is built once from
// its children's (shared, not copied, where an element only wraps another), so that a deep chain of wrappers
// costs no more than its size.
std::vector<Element> elementsOf(const pugi::xml_node &root)
{
    std::vector<pugi::xml_node> nodes;
    for (pugi::xml_node node = root.first_child(); node;) {
        const bool element = XmlTree::isElement(node);
        if (element)
            nodes.push_back(node);
        if (element && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != root && !node.next_sibling())
            node = node.parent();
        node = node && node != root ? node.next_sibling() : pugi::xml_node();
    }
    QHash<const void *, size_t> indexOf;
    indexOf.reserve(qsizetype(nodes.size()));
    for (size_t i = 0; i < nodes.size(); ++i)
        indexOf.insert(nodes[i].internal_object(), i);

    std::vector<QString> texts(nodes.size());
    std::vector<Element> out(nodes.size());
    for (size_t i = nodes.size(); i-- > 0;) {
        QString text;
        int pieces = 0;
        for (auto child = nodes[i].first_child(); child; child = child.next_sibling()) {
            QString piece;
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
                piece = QString::fromUtf8(child.value());
            else if (XmlTree::isElement(child)) {
                piece = texts[indexOf.value(child.internal_object())];
                out[i].leaf = false;
            }
            if (piece.isEmpty())
                continue;
            if (pieces++ == 0)
                text = piece;
            else
                text += piece;
        }
        out[i].name = XmlTree::localName(nodes[i]).trimmed();
        out[i].inner = text.trimmed();
        texts[i] = std::move(text);
    }
    return out;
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

namespace {

// What the zero-like test answers at once, without its copies and its expression, for the texts a reply mostly
// holds: a text with an ASCII character that neither a number nor "ATCUD" nor ":" may hold is none (upper-casing,
// the removals and the trimming leave that character in place, and no number holds it); a plain number (optional
// sign, up to fifteen digits with an optional decimal point or comma between digits) is zero-like when its digits
// are all 0. Anything else, none.
std::optional<bool> plainZeroLike(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80)
            return std::nullopt;
        const bool mayStay = (u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || u == u'.' || u == u',' || u == u':'
            || u == u' ' || (u >= u'\t' && u <= u'\r') || QStringView(u"aAtTcCuUdDeE").contains(c);
        if (!mayStay)
            return false;
    }
    qsizetype at = 0;
    const qsizetype size = text.size();
    if (at < size && (text[at] == u'+' || text[at] == u'-'))
        ++at;
    int digits = 0;
    bool zero = true;
    bool separator = false;
    bool digitBefore = false;
    for (; at < size; ++at) {
        const char16_t u = text[at].unicode();
        if (u >= u'0' && u <= u'9') {
            zero = zero && u == u'0';
            digitBefore = true;
            ++digits;
        } else if ((u == u'.' || u == u',') && !separator && digitBefore && at + 1 < size) {
            separator = true;
            digitBefore = false;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || digits > 15 || !digitBefore)
        return std::nullopt;
    return zero;
}

} // namespace

bool PosReplyFields::isZeroLike(const QString &text)
{
    if (const std::optional<bool> plain = plainZeroLike(text))
        return *plain;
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

void PosReplyFields::store(const QString &name, const QString &text)
{
    const auto old = find(name);
    if (!old || old->trimmed().isEmpty() || (isZeroLike(*old) && !isZeroLike(text)))
        set(name, text);
}

void PosReplyFields::_collect(const QString &text, int depth, bool nested, QHash<QString, int> &seen)
{
    if (depth > maxFieldDepth || text.trimmed().isEmpty())
        return;
    if (nested) {
        const auto at = seen.constFind(text);
        if (at != seen.constEnd() && *at <= depth)
            return;
        seen.insert(text, depth);
    }
    pugi::xml_document doc;
    const auto result = load(doc, text);
    if (!result || !doc.document_element()) {
        if (nested)
            return;
        throw FormatException(QStringLiteral("Resposta XML inválida: %1").arg(QString::fromUtf8(result.description())));
    }
    if (XmlTree::tooDeep(doc)) {
        if (nested)
            return;
        throw FormatException(QStringLiteral("Resposta XML inválida: demasiado profunda"));
    }
    for (const Element &element : elementsOf(doc)) {
        if (element.leaf && !element.name.isEmpty() && !element.inner.isEmpty())
            store(element.name, element.inner);
        if (element.inner.startsWith(u'<') && element.inner.contains(u'>'))
            _collect(element.inner, depth + 1, true, seen);
    }
}

PosReplyFields PosReplyFields::parse(const QString &reply)
{
    PosReplyFields fields;
    QHash<QString, int> seen;
    fields._collect(reply, 0, false, seen);
    return fields;
}

PosRowsAndFields readPosSoapRowsAndFields(const QString &reply, const PosRowRules &rules)
{
    PosRowsAndFields read;
    if (std::optional<QList<PosSoapRow>> rows = PlainReplyScan::rows(reply, rules, read.fields)) {
        read.rows = std::move(*rows);
        ReaderMemory::settle(); // as after any read of rows
        return read;
    }
    read.rows = readPosSoapRows(reply, rules);
    read.fields = PosReplyFields::parse(reply);
    return read;
}
