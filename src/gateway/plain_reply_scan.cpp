#include "plain_reply_scan.h"

#include "recent_results.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELTARO_SSE2 1
#endif

namespace {

using Text = std::u16string_view;

// The names the tree reader treats apart, by local name.
bool mayCarryDocument(QStringView local)
{
    return local.endsWith(u"Result") || local == u"string" || local == u"return";
}

bool isXmlSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool isNameStart(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool isNameChar(char16_t c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

QStringView localOf(QStringView name)
{
    const qsizetype colon = name.lastIndexOf(u':');
    return colon < 0 ? name : name.sliced(colon + 1);
}

// Whether the n characters at a and at b are the same; inline, for the short texts of names and fields.
bool sameChars(const char16_t *a, const char16_t *b, size_t n)
{
    for (; n >= 4; n -= 4, a += 4, b += 4) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        if (x != y)
            return false;
    }
    for (; n > 0; --n)
        if (*a++ != *b++)
            return false;
    return true;
}

// A field's text where it lies in the reply.
struct Chars
{
    const char16_t *data = nullptr;
    size_t size = 0;

    bool operator==(const Chars &other) const { return size == other.size && sameChars(data, other.data, size); }
};

// Envelopes nest a handful of elements; a longer chain is left to the tree reader and its depth checks.
constexpr size_t longestChain = 16;

class Scan
{
public:
    Scan(QStringView text, const PosRowRules &rules)
        : _p(text.utf16()), _end(text.utf16() + text.size()), _rules(rules),
          _named(rules.rowElements == PosRowRules::RowElements::named),
          _anyLeafCarries(rules.carriers != PosRowRules::Carriers::resultElements)
    {
        // Room for the names of a usual table, so that meeting them does not grow these one by one.
        constexpr size_t usualNames = 32;
        _names.reserve(usualNames);
        _stamps.reserve(usualNames);
        _recent.reserve(usualNames);
        _leafAt.reserve(usualNames);
    }

    // The reply's flat table is gathered as well, into `fields` once the whole reply is read.
    void gatherFields(PosReplyFields &fields) { _fields = &fields; }
    // The names met are gathered as well, into `names` once the whole reply is read.
    void gatherNames(PlainReplyScan::Names &names) { _met = &names; }

    // The whole reply: an optional XML declaration, then elements each holding one element, down to the one that
    // holds the table as escaped text.
    bool reply(QList<PosSoapRow> &rows)
    {
        _skipSpace();
        if (_at(u"<?xml") && _end - _p > 5 && isXmlSpace(_p[5]) && !_declaration())
            return false;
        _skipSpace();
        std::vector<QStringView> open;
        const char16_t *content = nullptr; // where the text of the element holding the table begins
        for (;;) {
            QStringView name;
            if (!_take(u"<") || (name = _name(true)).isEmpty())
                return false;
            const QStringView local = localOf(name);
            if (local.isEmpty() || local == u"Fault" || local.startsWith(u"XML_") || _isRowName(local)
                || !_attributes() || !_take(u">"))
                return false;
            open.push_back(name);
            content = _p;
            if (open.size() > longestChain)
                return false;
            _skipSpace();
            if (_at(u"&")) {
                if (!_anyLeafCarries && !mayCarryDocument(local))
                    return false;
                if (_isMarker(local)) // it would make a row of the element around it
                    return false;
                break;
            }
            if (!_at(u"<") || _end - _p < 2 || !isNameStart(_p[1]))
                return false;
        }
        if (!_table(rows))
            return false;
        const char16_t *contentEnd = _p;
        for (auto name = open.rbegin(); name != open.rend(); ++name) {
            _skipSpace();
            if (!_take(u"</") || !_takeName(*name))
                return false;
            _skipSpace();
            if (!_take(u">"))
                return false;
        }
        _skipSpace();
        if (_p != _end)
            return false;
        if (_met) {
            for (const QStringView name : open)
                _element(localOf(name));
            PlainReplyScan::Names met{std::move(_elements), {}};
            met.fields.reserve(qsizetype(_names.size()));
            for (const Name &name : _names)
                met.fields.append(name.text);
            *_met = std::move(met);
        }
        // Only the element that holds the table is a leaf of the envelope. It comes after the table's leaves when
        // an element encloses it: the tree reading meets the table first as the text of the enclosing element.
        return !_fields || _finishFields(localOf(open.back()), content, contentEnd, open.size() == 1);
    }

private:
    // A literal's text at the cursor. Its length is the array's, known where it is written: a literal made a Text at
    // run time is measured character by character, on every tag of every row.
    template<size_t N>
    bool _at(const char16_t (&s)[N]) const
    {
        constexpr size_t n = N - 1;
        return size_t(_end - _p) >= n && sameChars(_p, s, n);
    }

    template<size_t N>
    bool _take(const char16_t (&s)[N])
    {
        if (!_at(s))
            return false;
        _p += N - 1;
        return true;
    }

    void _skipSpace()
    {
        while (_p != _end && isXmlSpace(*_p))
            ++_p;
    }

    // A name at the cursor; empty when there is none. Names in the table take no prefix.
    QStringView _name(bool prefixed)
    {
        const char16_t *start = _p;
        if (_p == _end || !(isNameStart(*_p) || (prefixed && *_p == u':')))
            return {};
        while (_p != _end && (isNameChar(*_p) || (prefixed && *_p == u':')))
            ++_p;
        return QStringView(start, _p);
    }

    // That name at the cursor, not followed by more of a name.
    bool _takeName(QStringView name)
    {
        const qsizetype n = name.size();
        if (_end - _p <= n || !sameChars(_p, name.utf16(), size_t(n))
            || isNameChar(_p[n]) || _p[n] == u':')
            return false;
        _p += n;
        return true;
    }

    // "<?xml" and white space are behind; the rest of the declaration, which the tree reader skips.
    bool _declaration()
    {
        for (_p += 6; _p != _end; ++_p) {
            if (*_p == u'<' || *_p == u'&' || *_p == u'\0')
                return false;
            if (_take(u"?>"))
                return true;
        }
        return false;
    }

    // The attributes of an envelope element, which the tree reader does not read: each one only checked to be
    // plain.
    bool _attributes()
    {
        while (_p != _end && isXmlSpace(*_p)) {
            _skipSpace();
            if (_p == _end || !isNameStart(*_p))
                return true;
            _name(true);
            _skipSpace();
            if (!_take(u"="))
                return false;
            _skipSpace();
            if (_p == _end || (*_p != u'"' && *_p != u'\''))
                return false;
            const char16_t quote = *_p++;
            while (_p != _end && *_p != quote) {
                if (*_p == u'<' || *_p == u'&' || *_p == u'\0')
                    return false;
                ++_p;
            }
            if (_p == _end)
                return false;
            ++_p;
        }
        return true;
    }

    // The markup of the escaped table: "&lt;" for its "<", "&gt;" or ">" for its ">". White space may come before
    // the ">" of a tag ("<Lei />"), as servers write it.
    bool _takeTagEnd()
    {
        _skipSpace();
        return _takeClose();
    }

    bool _takeClose()
    {
        if (_p != _end && *_p == u'>') {
            ++_p;
            return true;
        }
        return _take(u"&gt;");
    }

    // White space between the table's elements, raw or as a character reference (servers write line ends so).
    void _skipTableSpace()
    {
        if (_p != _end && *_p == u'&' && (_end - _p < 2 || _p[1] != u'#')) // mostly the next tag, at once
            return;
        for (;;) {
            _skipSpace();
            if (!_takeSpaceReference())
                return;
        }
    }

    bool _takeSpaceReference()
    {
        if (!_at(u"&#"))
            return false;
        const char16_t *at = _p + 2;
        const bool hex = at != _end && *at == u'x';
        if (hex)
            ++at;
        unsigned code = 0;
        int digits = 0;
        for (; at != _end && *at != u';' && digits < 4; ++at, ++digits) {
            const char16_t c = *at;
            if (c >= u'0' && c <= u'9')
                code = code * (hex ? 16 : 10) + unsigned(c - u'0');
            else if (hex && ((c | 0x20) >= u'a' && (c | 0x20) <= u'f'))
                code = code * 16 + unsigned((c | 0x20) - u'a' + 10);
            else
                return false;
        }
        if (digits == 0 || at == _end || *at != u';' || !isXmlSpace(char16_t(code)))
            return false;
        _p = at + 1;
        return true;
    }

    // "&lt;", a name and the end of the tag.
    bool _startTag(QStringView &name)
    {
        return _take(u"&lt;") && !(name = _name(false)).isEmpty() && _takeTagEnd();
    }

    // The end tag of `name`; the cursor stays where it was when there is none.
    bool _takeEndTag(QStringView name)
    {
        const char16_t *start = _p;
        if (_take(u"&lt;/") && _takeName(name) && _takeTagEnd())
            return true;
        _p = start;
        return false;
    }

    // The table: its root and rows, up to where the element that holds it ends.
    bool _table(QList<PosSoapRow> &rows)
    {
        _skipTableSpace();
        QStringView root;
        if (!_startTag(root) || root == u"Fault" || _isRowName(root))
            return false;
        _element(root);
        const char16_t *const rowsStart = _p;
        bool estimated = false;
        for (;;) {
            _skipTableSpace();
            if (_takeEndTag(root))
                break;
            if (!_row(rows))
                return false;
            if (!estimated && rows.size() == rowsBeforeEstimate) {
                estimated = true;
                _reserveRest(rows, rowsStart);
            }
        }
        if (rows.capacity() > 2 * rows.size() + rowsBeforeEstimate) // the rows came longer than the first ones
            rows.squeeze();
        _skipTableSpace();
        return _at(u"</");
    }

    // A long table's rows go into a list of about their number rather than one that doubles its way there, copying
    // itself each time: after the first rows, the rest of the text at their mean length, and an eighth more.
    static constexpr qsizetype rowsBeforeEstimate = 64;

    void _reserveRest(QList<PosSoapRow> &rows, const char16_t *rowsStart) const
    {
        const double perRow = double(_p - rowsStart) / double(rows.size());
        const double rest = double(_end - _p) / perRow;
        rows.reserve(rows.size() + qsizetype(rest * 1.125) + 1);
    }

    // One row: an element of fields, each one text or none. It counts as a row of the reply when one of its fields
    // marks it so.
    bool _row(QList<PosSoapRow> &rows)
    {
        QStringView element;
        if (!_startTag(element) || element == u"Fault")
            return false;
        _element(element);
        if (_named && _p != _end && *_p != u'&' && !isXmlSpace(*_p))
            return _plainLeaf(element);
        ++_rowSerial;
        _ids.clear();
        const std::vector<size_t> *predicted = _shapes.empty() ? nullptr : &_shapes[_lastShape].ids;
        // The texts are gathered in a list kept from row to row; the row then takes a list of its exact size, one
        // allocation that neither grows nor holds room it does not use (the rows of one table differ in size).
        QList<QString> &values = _rowValues;
        values.clear();
        bool marked = false;
        for (;;) {
            _skipTableSpace();
            if (_takeEndTag(element))
                break;
            if (!_take(u"&lt;"))
                return false;
            size_t id = 0;
            const size_t place = _ids.size();
            if (predicted && place < predicted->size() && _takeName(_names[(*predicted)[place]].text)) {
                id = (*predicted)[place];
            } else if (const std::vector<size_t> *other = _otherShape(place)) {
                predicted = other;
                id = (*predicted)[place];
            } else {
                const QStringView name = _name(false);
                if (name.isEmpty())
                    return false;
                id = _nameId(name);
                if (_names[id].refused)
                    return false;
            }
            if (_stamps[id] == _rowSerial) // the tree reader keeps the later text in the earlier place
                return false;
            _stamps[id] = _rowSerial;
            marked = marked || _names[id].marker;
            _skipSpace();
            if (_take(u"/")) {
                if (!_takeClose())
                    return false;
                values.emplace_back();
            } else if (!_takeClose() || !_value(id, values) || !_takeEndTag(_names[id].text)) {
                return false;
            } else if (_fields) {
                _leaf(id, values.back());
            }
            _ids.push_back(id);
        }
        if (_ids.empty()) // an element without fields is a field itself
            return false;
        const PosSoapRow &model = _shapeOf(values);
        if (_named)
            marked = _isRowName(element); // every field is a leaf, so a row element with fields is a row
        if (marked) {
            QList<QString> own;
            own.reserve(values.size());
            for (QString &value : values)
                own.append(std::move(value));
            rows.append(PosSoapRow(model, std::move(own)));
        }
        values.clear();
        return true;
    }

    // A leaf of plain text beside the rows, as the version that a lean ticket read names after them. Where rows
    // go by name, the tree reader makes nothing of it: it is no row, its text (no reference, no "<") carries no
    // document, and it is no XML_ part. Any other leaf is left to the tree reader, and so is this one when the
    // flat table is gathered too (the table would hold it).
    bool _plainLeaf(QStringView element)
    {
        if (_fields || _isRowName(element) || element.startsWith(u"XML_"))
            return false;
        while (_p != _end && *_p != u'&')
            if (!_plainCharacter())
                return false;
        return _takeEndTag(element);
    }

    // A kept shape that begins with the names of the row so far and goes on with the name at the cursor, which is
    // then behind it: tables that mix two kinds of rows (lines and their notes) switch between two shapes.
    const std::vector<size_t> *_otherShape(size_t place)
    {
        for (size_t i = _shapes.size(); i-- > 0;) {
            const std::vector<size_t> &ids = _shapes[i].ids;
            if (ids.size() > place && std::equal(_ids.begin(), _ids.end(), ids.begin()) && _takeName(_names[ids[place]].text))
                return &ids;
        }
        return nullptr;
    }

    // A field's text up to the tag after it, its two levels of escaping undone and trimmed as QString trims, added
    // to the row's values.
    bool _value(size_t id, QList<QString> &values)
    {
        const char16_t *start = _p;
        for (;;) {
            if (_p == _end)
                return false;
            const char16_t c = *_p;
            if (c == u'&')
                break;
            if (!_plainCharacter())
                return false;
        }
        if (!_at(u"&lt;"))
            return _decodedValue(start, values);
        QStringView text(start, _p);
        const auto plainEnd = [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x80; };
        if (text.isEmpty() || !plainEnd(text.front()) || !plainEnd(text.back()))
            text = text.trimmed();
        if (text.isEmpty())
            values.emplace_back();
        else
            values.append(_recent[id].of(Chars{text.utf16(), size_t(text.size())}, [](Chars plain) {
                return QString(reinterpret_cast<const QChar *>(plain.data), qsizetype(plain.size));
            }));
        return true;
    }

    // A character of a field's text taken as it stands; false for one the tree reader reads otherwise (a line end
    // it would change, a NUL where it would stop, half of a surrogate pair it would replace) or that ends the text.
    bool _plainCharacter()
    {
        const char16_t c = *_p;
        if (c == u'<' || c == u'\r' || c == u'\0')
            return false;
        if ((c & 0xF800) == 0xD800) {
            if (c >= 0xDC00 || _end - _p < 2 || (_p[1] & 0xFC00) != 0xDC00)
                return false;
            ++_p;
        }
        ++_p;
        return true;
    }

    // The rest of a text that holds escaped characters, from the first of them on.
    bool _decodedValue(const char16_t *start, QList<QString> &values)
    {
        _decoded.assign(start, _p);
        for (;;) {
            if (_p == _end)
                return false;
            if (*_p != u'&') {
                const char16_t *from = _p;
                if (!_plainCharacter())
                    return false;
                _decoded.append(from, _p);
                continue;
            }
            if (_at(u"&lt;"))
                break;
            char16_t decoded = 0;
            if (_take(u"&gt;"))
                decoded = u'>';
            else if (_take(u"&quot;"))
                decoded = u'"';
            else if (_take(u"&apos;"))
                decoded = u'\'';
            else if (!_take(u"&amp;"))
                return false;
            else if (_take(u"lt;"))
                decoded = u'<';
            else if (_take(u"gt;"))
                decoded = u'>';
            else if (_take(u"amp;"))
                decoded = u'&';
            else if (_take(u"quot;"))
                decoded = u'"';
            else if (_take(u"apos;"))
                decoded = u'\'';
            else
                return false;
            _decoded.push_back(decoded);
        }
        const QStringView text = QStringView(_decoded).trimmed();
        if (_anyLeafCarries && (text.startsWith(u'<') || text.startsWith(u"&lt;")))
            return false; // a document carried in a field: the tree reader reads it
        if (_fields && text.contains(u'<'))
            return false; // it may carry a document, or begin one with the texts after it: the table's reading reads it
        values.append(text.isEmpty() ? QString() : text.toString());
        return true;
    }

    // What the reader makes of a field name met in the table.
    struct Name
    {
        QString text;
        bool marker;
        bool refused; // read by the tree reader alone: a fault, an XML_ part, a field that may carry a document
    };

    static constexpr size_t indexedFrom = 16;

    size_t _nameId(QStringView name)
    {
        if (_index.isEmpty()) {
            for (size_t id = 0; id < _names.size(); ++id)
                if (_names[id].text == name)
                    return id;
        } else if (const auto found = _index.constFind(name); found != _index.cend()) {
            return *found;
        }
        _names.push_back({name.toString(), !_named && _rules.markers.contains(name),
                          name == u"Fault" || name.startsWith(u"XML_") || (!_anyLeafCarries && mayCarryDocument(name))});
        _stamps.push_back(0);
        _recent.emplace_back();
        _leafAt.push_back(-1);
        const size_t id = _names.size() - 1;
        if (!_index.isEmpty()) {
            _index.insert(_names[id].text, id);
        } else if (_names.size() > indexedFrom) {
            for (size_t i = 0; i < _names.size(); ++i)
                _index.insert(_names[i].text, i);
        }
        return id;
    }

    // The rows of one table name the same fields in the same order: the first row of each sequence of names lends
    // its names to the rows that follow.
    struct Shape
    {
        std::vector<size_t> ids;
        PosSoapRow model;
    };

    const PosSoapRow &_shapeOf(const QList<QString> &values)
    {
        if (!_shapes.empty() && _shapes[_lastShape].ids == _ids)
            return _shapes[_lastShape].model;
        for (size_t i = _shapes.size(); i-- > 0;) {
            if (_shapes[i].ids == _ids) {
                _lastShape = i;
                return _shapes[i].model;
            }
        }
        PosSoapRow model;
        model.reserve(qsizetype(_ids.size()));
        for (size_t i = 0; i < _ids.size(); ++i)
            model.append(_names[_ids[i]].text, values[qsizetype(i)]);
        constexpr size_t keptShapes = 8;
        if (_shapes.size() == keptShapes)
            _shapes.erase(_shapes.begin());
        _shapes.push_back({_ids, std::move(model)});
        _lastShape = _shapes.size() - 1;
        return _shapes.back().model;
    }

    // A leaf of the table into the flat table: the first text of its name that is not zero-like, else its first.
    void _leaf(size_t id, const QString &text)
    {
        if (text.isEmpty()) // a leaf without text stores nothing
            return;
        qsizetype &at = _leafAt[id];
        if (at < 0) {
            at = qsizetype(_leaves.size());
            _leaves.push_back({id, text, !PosReplyFields::isZeroLike(text)});
        } else if (!_leaves[size_t(at)].settled && !PosReplyFields::isZeroLike(text)) {
            _leaves[size_t(at)].text = text;
            _leaves[size_t(at)].settled = true;
        }
    }

    // The flat table: the table's leaves and the element that holds the table, whose text is the table as the tree
    // decodes it (its references undone, its line ends made "\n"), trimmed.
    bool _finishFields(QStringView holder, const char16_t *from, const char16_t *to, bool holderFirst)
    {
        QString text;
        if (!_decodedText(from, to, text))
            return false;
        text = std::move(text).trimmed();
        const QString holderName = holder.toString();
        PosReplyFields table;
        if (holderFirst && !text.isEmpty())
            table.store(holderName, text);
        for (const Leaf &leaf : _leaves)
            table.store(_names[leaf.id].text, leaf.text);
        if (!holderFirst && !text.isEmpty())
            table.store(holderName, text);
        *_fields = std::move(table);
        return true;
    }

    // Text as the parser gives it: the five named references and character references undone, "\r\n" and a
    // lone "\r" made "\n". False for a reference of any other kind (the scan takes none). The table is tens of
    // thousands of characters, most of them in short runs between references: runs are copied eight characters at
    // a time where the processor allows, up to the next reference or line end.
    static bool _decodedText(const char16_t *from, const char16_t *to, QString &out)
    {
        constexpr qsizetype slack = 8; // a block copied past the text's end is cut off again
        out.resize(qsizetype(to - from) + slack);
        char16_t *const start = reinterpret_cast<char16_t *>(out.data());
        char16_t *w = start;
        const auto follows = [&](Text rest) { // `rest` after the "&" at `from`
            if (size_t(to - from) <= rest.size() || !sameChars(from + 1, rest.data(), rest.size()))
                return false;
            from += 1 + rest.size();
            return true;
        };
        const auto fourOf = [](Text reference) {
            std::uint64_t four = 0;
            std::memcpy(&four, reference.data(), sizeof four);
            return four;
        };
        const std::uint64_t lessThan = fourOf(u"&lt;");
        const std::uint64_t greaterThan = fourOf(u"&gt;");
#ifdef VELTARO_SSE2
        const __m128i ampersand = _mm_set1_epi16(short(u'&'));
        const __m128i carriageReturn = _mm_set1_epi16(short(u'\r'));
#endif
        while (from != to) {
#ifdef VELTARO_SSE2
            while (to - from >= 8) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(w), block);
                const unsigned special = unsigned(_mm_movemask_epi8(
                    _mm_or_si128(_mm_cmpeq_epi16(block, ampersand), _mm_cmpeq_epi16(block, carriageReturn))));
                if (!special) {
                    from += 8;
                    w += 8;
                    continue;
                }
                const int plain = std::countr_zero(special) / 2;
                from += plain;
                w += plain;
                // "&lt;" and "&gt;", one after the other as between tags, without leaving the loop.
                bool markup = false;
                while (to - from >= 4) {
                    std::uint64_t four = 0;
                    std::memcpy(&four, from, sizeof four);
                    if (four != lessThan && four != greaterThan)
                        break;
                    *w++ = four == lessThan ? u'<' : u'>';
                    from += 4;
                    markup = true;
                }
                if (!markup)
                    break;
            }
            if (from == to)
                break;
#endif
            const char16_t c = *from;
            if (c != u'&' && c != u'\r') {
                *w++ = c;
                ++from;
                continue;
            }
            if (c == u'\r') {
                *w++ = u'\n';
                ++from;
                if (from != to && *from == u'\n')
                    ++from;
                continue;
            }
            if (to - from >= 4) { // the markup of the table, mostly: "&lt;" and "&gt;", compared at once
                std::uint64_t four = 0;
                std::memcpy(&four, from, sizeof four);
                if (four == lessThan || four == greaterThan) {
                    *w++ = four == lessThan ? u'<' : u'>';
                    from += 4;
                    continue;
                }
            }
            const char16_t next = from + 1 != to ? from[1] : u'\0';
            if (next == u'l' && follows(u"lt;"))
                *w++ = u'<';
            else if (next == u'g' && follows(u"gt;"))
                *w++ = u'>';
            else if (next == u'a' && follows(u"amp;"))
                *w++ = u'&';
            else if (next == u'q' && follows(u"quot;"))
                *w++ = u'"';
            else if (next == u'a' && follows(u"apos;"))
                *w++ = u'\'';
            else if (next == u'#') {
                from += 2;
                const bool hex = from != to && *from == u'x';
                if (hex)
                    ++from;
                unsigned code = 0;
                int digits = 0;
                for (; from != to && *from != u';' && digits < 6; ++from, ++digits) {
                    const char16_t d = *from;
                    if (d >= u'0' && d <= u'9')
                        code = code * (hex ? 16 : 10) + unsigned(d - u'0');
                    else if (hex && (d | 0x20) >= u'a' && (d | 0x20) <= u'f')
                        code = code * 16 + unsigned((d | 0x20) - u'a' + 10);
                    else
                        return false;
                }
                if (digits == 0 || from == to || *from != u';' || code == 0 || code >= 0xD800)
                    return false;
                ++from;
                *w++ = char16_t(code);
            } else {
                return false;
            }
        }
        out.truncate(qsizetype(w - start));
        return true;
    }

    // An element's local name, among the names met when they are gathered.
    void _element(QStringView local)
    {
        if (_met && std::find(_elements.cbegin(), _elements.cend(), local) == _elements.cend())
            _elements.append(local);
    }

    bool _isRowName(QStringView local) const { return _named && _rules.rowNames.contains(local); }
    bool _isMarker(QStringView local) const { return !_named && _rules.markers.contains(local); }

    const char16_t *_p;
    const char16_t *const _end;
    const PosRowRules &_rules;
    const bool _named;
    const bool _anyLeafCarries;
    std::vector<Name> _names; // the names' QStrings are what _index's keys view
    QHash<QStringView, size_t> _index;
    std::vector<size_t> _stamps; // for each name, the last row that took it
    std::vector<RecentResults<Chars, QString>> _recent;
    std::vector<Shape> _shapes;
    size_t _lastShape = 0;
    std::vector<size_t> _ids; // the names of the row being read
    size_t _rowSerial = 0;
    QList<QString> _rowValues; // the texts of the row being read
    std::u16string _decoded;

    // The flat table being gathered, when asked for.
    struct Leaf
    {
        size_t id;
        QString text;
        bool settled; // its text is not zero-like: no later one replaces it
    };
    PosReplyFields *_fields = nullptr;
    PlainReplyScan::Names *_met = nullptr; // the names met, when asked for
    QList<QStringView> _elements;          // the elements' local names met so far
    std::vector<Leaf> _leaves;        // in the order their names were first met
    std::vector<qsizetype> _leafAt;   // for each name, its place among them, or -1
};

// The table lies a level down; the scan knows the rules of rows by marker or by name where a repeated name keeps its
// later text (it leaves every repeated name, XML_ name, fault and carried document to the tree, and rows that a
// filter picks, rows of no fields, names taken in turn and carriers picked by what they hold).
bool scanKnows(const PosRowRules &rules)
{
    return rules.levels >= 2
        && (rules.rowElements == PosRowRules::RowElements::holdingMarker
            || rules.rowElements == PosRowRules::RowElements::named)
        && rules.fieldValues == PosRowRules::FieldValues::last && !rules.keepRow && rules.emptyRowNames.isEmpty()
        && !rules.rowNamesInTurn && rules.carriedHolds.isEmpty() && !rules.carriedWithoutRows
        && rules.carriers != PosRowRules::Carriers::named && rules.carriers != PosRowRules::Carriers::holdingLeaf
        && rules.rowParentNames.isEmpty() && rules.leafRecordNames.isEmpty()
        && rules.childRows.row.isEmpty(); // rows in rows are read from the tree
}

} // namespace

std::optional<QList<PosSoapRow>> PlainReplyScan::rows(QStringView reply, const PosRowRules &rules,
                                                      PosReplyFields &fields)
{
    if (!scanKnows(rules))
        return std::nullopt;
    QList<PosSoapRow> rows;
    Scan scan(reply, rules);
    scan.gatherFields(fields);
    if (!scan.reply(rows))
        return std::nullopt;
    return rows;
}

std::optional<QList<PosSoapRow>> PlainReplyScan::rows(QStringView reply, const PosRowRules &rules, Names &names)
{
    if (!scanKnows(rules))
        return std::nullopt;
    QList<PosSoapRow> rows;
    Scan scan(reply, rules);
    scan.gatherNames(names);
    if (!scan.reply(rows))
        return std::nullopt;
    return rows;
}

std::optional<QList<PosSoapRow>> PlainReplyScan::rows(QStringView reply, const PosRowRules &rules)
{
    if (!scanKnows(rules))
        return std::nullopt;
    QList<PosSoapRow> rows;
    Scan scan(reply, rules);
    if (!scan.reply(rows))
        return std::nullopt;
    return rows;
}
