#include "pos_reply_fields.h"

#include "pos_error.h"
#include "xml_tree.h"

#include <QRegularExpression>

#include <cstring>
#include <string_view>
#include <unordered_map>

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
    QString name;  // local name, trimmed (of a leaf)
    QString inner; // inner text (XmlTree::innerText), trimmed: of a leaf, and of an element whose text is a document
    bool leaf = true;
};

// How an inner text begins once trimmed: with nothing, with "<", or with anything else.
enum class Lead : char { nothing, markup, other };

// How a piece of text (UTF-8) begins once trimmed as QString trims it.
Lead leadOf(const char *piece)
{
    for (const char *at = piece; *at; ++at) {
        const uchar c = uchar(*at);
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            continue;
        if (c < 0x80)
            return c == '<' ? Lead::markup : Lead::other;
        // Rare: QString decides what else is white space.
        for (const QChar character : QString::fromUtf8(at))
            if (!character.isSpace())
                return character == u'<' ? Lead::markup : Lead::other;
        return Lead::nothing;
    }
    return Lead::nothing;
}

// The leaves below `root` in document order, each with its name and text, and the elements whose text (trimmed)
// begins with "<" and holds ">", each with that text; walked without recursion. Only those texts are built: how an
// element's text begins and whether it holds a ">" is known from its children's without building it. The text of
// such an element is built from its children's (shared, not copied, where an element only wraps another), so that a
// deep chain of wrappers costs no more than its size.
std::vector<Element> elementsOf(const pugi::xml_node &root)
{
    // The elements in document order, each with the place of the element it lies in (-1 at the top).
    std::vector<pugi::xml_node> nodes;
    std::vector<qsizetype> parents;
    std::vector<qsizetype> open;
    for (pugi::xml_node node = root.first_child(); node;) {
        const bool element = XmlTree::isElement(node);
        if (element) {
            parents.push_back(open.empty() ? -1 : open.back());
            nodes.push_back(node);
        }
        if (element && node.first_child()) {
            open.push_back(qsizetype(nodes.size()) - 1);
            node = node.first_child();
            continue;
        }
        while (node && node != root && !node.next_sibling()) {
            node = node.parent();
            if (node != root)
                open.pop_back();
        }
        node = node && node != root ? node.next_sibling() : pugi::xml_node();
    }

    // From the last element to the first, so that an element's children are known before it: where each element's
    // subtree ends (an element's first element child follows it, each next one follows the subtree before it), how
    // its text begins, whether it holds a ">", whether it is a leaf.
    const size_t count = nodes.size();
    std::vector<size_t> ends(count);
    std::vector<Lead> leads(count, Lead::nothing);
    std::vector<char> holdsClose(count, 0);
    std::vector<char> leaves(count, 1);
    for (size_t i = count; i-- > 0;) {
        size_t next = i + 1;
        for (auto child = nodes[i].first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                const char *piece = child.value();
                if (leads[i] == Lead::nothing)
                    leads[i] = leadOf(piece);
                holdsClose[i] = holdsClose[i] || std::strchr(piece, '>');
            } else if (XmlTree::isElement(child)) {
                leaves[i] = 0;
                if (leads[i] == Lead::nothing)
                    leads[i] = leads[next];
                holdsClose[i] = holdsClose[i] || holdsClose[next];
                next = ends[next];
            }
        }
        ends[i] = next;
    }

    // The texts needed: those of the elements that carry a document, and of everything inside them.
    std::vector<char> needed(count, 0);
    for (size_t i = 0; i < count; ++i)
        needed[i] = (leads[i] == Lead::markup && holdsClose[i]) || (parents[i] >= 0 && needed[size_t(parents[i])]);

    // The leaves of a table repeat a few names: each name as written is made a QString once.
    std::unordered_map<std::string_view, QString> names;
    const auto nameOf = [&names](const pugi::xml_node &node) -> const QString & {
        const std::string_view written = node.name();
        auto found = names.find(written);
        if (found == names.end())
            found = names.emplace(written, XmlTree::localName(node).trimmed()).first;
        return found->second;
    };
    std::vector<QString> texts(count);
    std::vector<Element> out;
    out.reserve(count);
    std::vector<size_t> outAt(count, size_t(-1));
    for (size_t i = count; i-- > 0;) {
        const bool carries = leads[i] == Lead::markup && holdsClose[i];
        if (!needed[i] && !leaves[i])
            continue;
        QString text;
        int pieces = 0;
        size_t next = i + 1;
        for (auto child = nodes[i].first_child(); child; child = child.next_sibling()) {
            QString piece;
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                piece = QString::fromUtf8(child.value());
            } else if (XmlTree::isElement(child)) {
                piece = texts[next]; // needed, as everything inside a needed element is
                next = ends[next];
            }
            if (piece.isEmpty())
                continue;
            if (pieces++ == 0)
                text = piece;
            else
                text += piece;
        }
        if (leaves[i] || carries) {
            Element element;
            element.leaf = leaves[i];
            if (element.leaf)
                element.name = nameOf(nodes[i]);
            element.inner = text.trimmed();
            outAt[i] = out.size();
            out.push_back(std::move(element));
        }
        if (needed[i])
            texts[i] = std::move(text);
    }
    // In document order.
    std::vector<Element> ordered;
    ordered.reserve(out.size());
    for (size_t i = 0; i < count; ++i)
        if (outAt[i] != size_t(-1))
            ordered.push_back(std::move(out[outAt[i]]));
    return ordered;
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
    const auto at = _index.constFind(name);
    if (at == _index.constEnd()) {
        _index.insert(name, _entries.size());
        _entries.append({name, text});
        return;
    }
    QString &old = _entries[*at].second;
    if (old.trimmed().isEmpty() || (isZeroLike(old) && !isZeroLike(text)))
        old = text;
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
    read.rows = readPosSoapRows(reply, rules);
    read.fields = PosReplyFields::parse(reply);
    return read;
}
