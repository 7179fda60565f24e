#include "plain_reply_scan.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <array>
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

#ifdef VELTARO_SSE2
// Whether the eight characters at a and at b are the same.
bool sameEight(const char16_t *a, const char16_t *b)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(x, y)) == 0xFFFF;
}
#endif

// Whether the n characters at a and at b are the same; inline, for the short texts of names and fields and the
// markup between them.
bool sameChars(const char16_t *a, const char16_t *b, size_t n)
{
#ifdef VELTARO_SSE2
    if (n >= 8) { // eight at a time, the last eight compared where they end (they may overlap the ones before)
        const char16_t *const aLast = a + n - 8;
        const char16_t *const bLast = b + n - 8;
        for (; n > 8; n -= 8, a += 8, b += 8)
            if (!sameEight(a, b))
                return false;
        return sameEight(aLast, bLast);
    }
#endif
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

// Whether the n characters at a and at b are the same, for the markup between a row's texts: a piece of it holds two
// tags at least and mostly runs to a few dozen characters, compared sixteen at a time (the last ones where they end).
[[gnu::always_inline]] inline bool sameMarkup(const char16_t *a, const char16_t *b, size_t n)
{
#ifdef VELTARO_SSE2
    if (n >= 16) {
        const auto sixteen = [](const char16_t *x, const char16_t *y) {
            const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(x)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i *>(y)));
            const __m128i high = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(x + 8)),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(y + 8)));
            return _mm_movemask_epi8(_mm_and_si128(low, high)) == 0xFFFF;
        };
        const char16_t *const aLast = a + n - 16;
        const char16_t *const bLast = b + n - 16;
        for (; a < aLast; a += 16, b += 16)
            if (!sixteen(a, b))
                return false;
        return sixteen(aLast, bLast);
    }
#endif
    return sameChars(a, b, n);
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

// The strings of the rows' texts. A long ticket's rows hold tens of thousands of them: most are the few texts a field
// repeats (a quantity, a price, a tax rate), shared by every row that has them, and the rest are short and new. A
// string counts those that hold it with an atomic operation for each, which costs more than the few characters of
// the string; so the scan takes the references of the strings it hands out by the few dozen at once, and gives back
// what it did not hand out when it is done with a string. The counts are then those of the strings' holders, as
// ever; until then they are higher, which only makes a string that is changed meanwhile copy itself first.
class LentText
{
public:
    LentText() = default;
    // Lends references to the characters of `text` (or to parts of them), which it holds while it lends.
    explicit LentText(QString text) : _held(std::move(text.data_ptr())) {}
    LentText(LentText &&other) noexcept : _held(std::move(other._held)), _spare(std::exchange(other._spare, 0)) {}
    LentText &operator=(LentText &&other) noexcept
    {
        if (this != &other) {
            _giveBack();
            _held = std::move(other._held);
            _spare = std::exchange(other._spare, 0);
        }
        return *this;
    }
    ~LentText() { _giveBack(); }

    const char16_t *data() const { return _held.data(); }
    qsizetype size() const { return _held.size; }

    // The string held.
    QString copy()
    {
        QString copy;
        lendInto(copy);
        return copy;
    }
    // The string held, into `slot`, a null string (which has nothing to give back).
    void lendInto(QString &slot) { lendInto(slot, _held.data(), _held.size); }
    // A string of `size` characters at `at`, which lie among the ones held and are followed by a NUL, into `slot`,
    // a null string.
    void lendInto(QString &slot, const char16_t *at, qsizetype size)
    {
        if (_spare == 0) {
            _held.d_ptr()->ref_.fetchAndAddRelaxed(lentAtOnce);
            _spare = lentAtOnce;
        }
        --_spare;
        QString::DataPointer &out = slot.data_ptr();
        Q_ASSERT(!out.d_ptr());
        out.d = _held.d_ptr();
        out.ptr = const_cast<char16_t *>(at);
        out.size = size;
    }

private:
    static constexpr int lentAtOnce = 64;

    // The references taken and not lent; the one held keeps the count above zero.
    void _giveBack()
    {
        if (_spare > 0)
            _held.d_ptr()->ref_.fetchAndSubOrdered(_spare);
        _spare = 0;
    }

    QString::DataPointer _held;
    int _spare = 0;
};

// The new texts of the rows, written one after the other into blocks of characters that the rows read after one
// another share, each text a string over its part of a block followed by a NUL, as any string's characters are: one
// allocation for the new texts of many rows rather than one for each row, given back once the last of its texts
// goes (the texts of a reply's rows mostly live and go together: in the rows, then in a ticket's lines). The blocks
// begin small, for the short replies, and grow with the reply up to a few pages.
class TextBlocks
{
public:
    QString make(const char16_t *from, size_t size)
    {
        QString made;
        makeInto(made, from, size);
        return made;
    }
    // The same into `slot`, a null string.
    void makeInto(QString &slot, const char16_t *from, size_t size)
    {
        if (_room < size + 1)
            _newBlock(size + 1);
        char16_t *const at = _at;
        std::memcpy(at, from, size * sizeof(char16_t));
        at[size] = u'\0';
        _at += size + 1;
        _room -= size + 1;
        _block.lendInto(slot, at, qsizetype(size));
    }

private:
    static constexpr size_t firstBlock = 120;   // characters
    static constexpr size_t largestBlock = 8176; // characters: about 16 KiB

    void _newBlock(size_t atLeast)
    {
        const size_t room = std::max(atLeast, _nextRoom);
        _nextRoom = std::min(2 * _nextRoom + 8, largestBlock);
        QString::DataPointer block(QTypedArrayData<char16_t>::allocate(qsizetype(room)));
        _at = block.data();
        _room = room;
        _block = LentText(QString(std::move(block)));
    }

    LentText _block;
    char16_t *_at = nullptr;
    size_t _room = 0;
    size_t _nextRoom = firstBlock;
};

// The last few distinct texts of one field, each with its string: the rows of a reply repeat their quantities, prices,
// tax rates and notes, and share one string for each. Only a few are kept, so that the look-up stays in the cache
// however long the reply.
class RecentStrings
{
public:
    // The string kept of these characters, if any; valid until the next one is put.
    LentText *find(Chars text)
    {
        for (size_t i = 0; i < _count; ++i)
            if (size_t(_kept[i].size()) == text.size && sameChars(_kept[i].data(), text.data, text.size))
                return &_kept[i];
        return nullptr;
    }

    // Keeps a string of characters not kept yet, in place of the oldest once the few are kept.
    LentText &put(QString string)
    {
        const size_t at = _count < kept ? _count++ : _next++ % kept;
        _kept[at] = LentText(std::move(string));
        return _kept[at];
    }

private:
    static constexpr size_t kept = 4;
    std::array<LentText, kept> _kept;
    size_t _count = 0;
    size_t _next = 0;
};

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
        if (_fields)
            _beginHolder(content);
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
        return !_fields || _finishFields(localOf(open.back()), contentEnd, open.size() == 1);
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
        if (_patternRow(rows))
            return true;
        const char16_t *const rowStart = _p;
        QStringView element;
        if (!_startTag(element) || element == u"Fault")
            return false;
        _element(element);
        if (_named && _p != _end && *_p != u'&' && !isXmlSpace(*_p))
            return _plainLeaf(element);
        ++_rowSerial;
        _ids.clear();
        _spans.clear();
        bool learnable = _patternsOn;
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
            } else {
                if (!_takeClose())
                    return false;
                const char16_t *const textStart = _p;
                if (!_value(id, values))
                    return false;
                if (_plainEnd)
                    _spans.push_back({textStart, _plainEnd, place});
                else
                    learnable = false;
                if (!_takeEndTag(_names[id].text))
                    return false;
                if (_fields)
                    _leaf(id, values.back());
            }
            _ids.push_back(id);
        }
        if (_ids.empty()) // an element without fields is a field itself
            return false;
        const PosSoapRow &model = _shapeOf(values);
        if (_named)
            marked = _isRowName(element); // every field is a leaf, so a row element with fields is a row
        if (learnable)
            _learnPattern(element, rowStart, model, marked);
        if (marked) {
            QString *const own = _rowsOut.texts(values.size());
            for (qsizetype i = 0; i < values.size(); ++i)
                own[i] = std::move(values[i]);
            rows.append(_rowsOut.row(model));
        }
        values.clear();
        return true;
    }

    // Rows as a server writes them differ only in their texts: the markup around the texts of a row (its tags, and
    // any white space or line ends between them) is the same for every row of its kind. The kinds met so far are
    // kept as patterns, each the markup of a row that was read field by field and whose texts were all plain (no
    // references), with the places of its texts. A row whose markup is, piece by piece, that of a pattern, with plain
    // texts between the pieces, is read as the pattern's row was: the same element, the same fields in the same
    // order, each text taken as the field-by-field reading takes it. Every other row is read field by field.
    struct Pattern
    {
        qsizetype elementSize;   // its name follows the "&lt;" that begins the row
        std::vector<size_t> ids; // the fields' names
        PosSoapRow model;        // rows of the pattern take its names
        std::u16string markup;   // the pieces one after the other: before the first text, between texts, after the last
        std::vector<size_t> cuts;       // where each piece ends in `markup`
        std::vector<size_t> textFields; // the field of each text (a field closed on itself has none)
        bool row;                       // it counts as a row of the reply
        // The pieces decoded, where the holder's text is gathered.
        std::u16string decodedMarkup;
        std::vector<size_t> decodedCuts;
    };
    // Where a text lies, and which field it is.
    struct Span
    {
        const char16_t *from;
        const char16_t *to;
        size_t field;
    };
    static constexpr size_t keptPatterns = 8;
    // Patterns stop being looked for once most rows came with no pattern of their own.
    static constexpr size_t patternMissesAllowed = 16;

    bool _patternRow(QList<PosSoapRow> &rows)
    {
        if (!_patternsOn || _patterns.empty())
            return false;
        const char16_t *const start = _p;
        for (size_t tried = 0; tried < _patterns.size(); ++tried) {
            const size_t at = (_lastPattern + tried) % _patterns.size();
            if (_matches(_patterns[at])) {
                _lastPattern = at;
                ++_patternHits;
                _takeRow(_patterns[at], start, rows);
                return true;
            }
            _p = start;
        }
        if (++_patternMisses > patternMissesAllowed && _patternMisses > _patternHits)
            _patternsOn = false;
        return false;
    }

    // Whether the row at the cursor is one of the pattern's: the cursor then after it, and its texts in `_spans`.
    bool _matches(const Pattern &pattern)
    {
        _spans.clear();
        const char16_t *piece = pattern.markup.data();
        size_t pieceStart = 0;
        for (size_t k = 0;; ++k) {
            const size_t n = pattern.cuts[k] - pieceStart;
            if (size_t(_end - _p) < n || !sameMarkup(_p, piece, n))
                return false;
            _p += n;
            piece += n;
            pieceStart = pattern.cuts[k];
            if (k == pattern.textFields.size())
                return true;
            const char16_t *const from = _p;
            if (!_plainRun())
                return false;
            _spans.push_back({from, _p, pattern.textFields[k]});
        }
    }

    // The row at `start` that the pattern matched, with the texts in `_spans`.
    void _takeRow(const Pattern &pattern, const char16_t *start, QList<PosSoapRow> &rows)
    {
        constexpr qsizetype tagOpening = 4; // "&lt;"
        _element(QStringView(start + tagOpening, pattern.elementSize));
        if (!pattern.row && !_fields)
            return;
        // The texts go straight into the row's places, or, for a row that only adds to the flat table, into `_made`.
        QString *const values = pattern.row ? _rowsOut.texts(qsizetype(pattern.ids.size())) : nullptr;
        if (!values) {
            _made.clear();
            _made.resize(_spans.size());
        }
        const auto slot = [&](size_t k) -> QString & { return values ? values[_spans[k].field] : _made[k]; };
        _rowTexts(pattern, slot);
        if (_fields)
            for (size_t k = 0; k < _spans.size(); ++k)
                _leaf(pattern.ids[_spans[k].field], slot(k));
        if (values)
            rows.append(_rowsOut.row(pattern.model));
        if (_fields)
            _holderRow(pattern, start);
    }

    // The strings of the texts in `_spans`, each into its slot (a null string): a text its field had lately is that
    // string again; the others are new strings in the text blocks. A field whose texts have not come again for a
    // while (a line number) is not looked for among its last texts, but for one row in a few.
    template<typename Slot>
    void _rowTexts(const Pattern &pattern, const Slot &slot)
    {
        constexpr std::uint8_t missesBeforeRest = 16;
        constexpr size_t lookAgainEvery = 32;
        const bool lookAgain = _patternHits % lookAgainEvery == 0;
        for (size_t k = 0; k < _spans.size(); ++k) {
            const Chars text = _trimmed(_spans[k].from, _spans[k].to);
            if (text.size == 0)
                continue; // the slot's null string
            const size_t id = pattern.ids[_spans[k].field];
            const bool looked = _misses[id] < missesBeforeRest || lookAgain;
            if (looked) {
                if (LentText *known = _recent[id].find(text)) {
                    _misses[id] = 0;
                    known->lendInto(slot(k));
                    continue;
                }
                if (_misses[id] < missesBeforeRest)
                    ++_misses[id];
                _recent[id].put(_texts.make(text.data, text.size)).lendInto(slot(k));
            } else {
                _texts.makeInto(slot(k), text.data, text.size);
            }
        }
    }

    // The row just read field by field, from `start` to the cursor, as a pattern; its texts are in `_spans`.
    void _learnPattern(QStringView element, const char16_t *start, const PosSoapRow &model, bool row)
    {
        Pattern pattern{element.size(), _ids, model, {}, {}, {}, row, {}, {}};
        pattern.cuts.reserve(_spans.size() + 1);
        pattern.textFields.reserve(_spans.size());
        const char16_t *from = start;
        for (const Span &span : _spans) {
            pattern.markup.append(from, span.from);
            pattern.cuts.push_back(pattern.markup.size());
            pattern.textFields.push_back(span.field);
            from = span.to;
        }
        pattern.markup.append(from, _p);
        pattern.cuts.push_back(pattern.markup.size());
        if (_fields) {
            pattern.decodedMarkup.resize(pattern.markup.size());
            char16_t *w = pattern.decodedMarkup.data();
            size_t pieceStart = 0;
            for (const size_t cut : pattern.cuts) {
                if (!(w = _decodeInto(pattern.markup.data() + pieceStart, pattern.markup.data() + cut, w)))
                    return; // the holder's text does not decode: the scan will give nothing
                pattern.decodedCuts.push_back(size_t(w - pattern.decodedMarkup.data()));
                pieceStart = cut;
            }
            pattern.decodedMarkup.resize(pattern.decodedCuts.back());
        }
        if (_patterns.size() < keptPatterns) {
            _patterns.push_back(std::move(pattern));
            _lastPattern = _patterns.size() - 1;
        } else {
            _lastPattern = _replacedPattern;
            _replacedPattern = (_replacedPattern + 1) % keptPatterns;
            _patterns[_lastPattern] = std::move(pattern);
        }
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
    // to the row's values. `_plainEnd` is left where a plain text (one without references) ends, and is null after a
    // text that held references.
    bool _value(size_t id, QList<QString> &values)
    {
        const char16_t *start = _p;
        _plainEnd = nullptr;
        if (!_plainRun())
            return false;
        if (!_at(u"&lt;"))
            return _decodedValue(start, values);
        _plainEnd = _p;
        values.append(_plainText(id, start, _p));
        return true;
    }

    // A field's plain text, trimmed as QString trims; the texts of a field that repeat share one string.
    QString _plainText(size_t id, const char16_t *from, const char16_t *to)
    {
        const Chars text = _trimmed(from, to);
        if (text.size == 0)
            return QString();
        if (LentText *known = _recent[id].find(text))
            return known->copy();
        return _recent[id].put(_texts.make(text.data, text.size)).copy();
    }

    // The text without white space at its ends, as QString trims.
    static Chars _trimmed(const char16_t *from, const char16_t *to)
    {
        QStringView text(from, to);
        const auto plainEnd = [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x80; };
        if (text.isEmpty() || !plainEnd(text.front()) || !plainEnd(text.back()))
            text = text.trimmed();
        return Chars{text.utf16(), size_t(text.size())};
    }

    // The cursor taken over the characters _plainCharacter takes, up to the next "&"; false when another character
    // comes first or the text ends. Texts are scanned eight characters at a time where the processor allows.
    bool _plainRun()
    {
        for (;;) {
#ifdef VELTARO_SSE2
            // The block stops at "&" and "<", and at every character that may need a closer look: below U+000E (a
            // carriage return, a NUL; a tab or line end, which is plain, is then taken one by one) or, compared as
            // signed, from U+8000 on (the surrogates among them).
            const __m128i ampersand = _mm_set1_epi16(short(u'&'));
            const __m128i lessThan = _mm_set1_epi16(short(u'<'));
            const __m128i belowShiftOut = _mm_set1_epi16(short(0x000E));
            while (_end - _p >= 8) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(_p));
                const __m128i special =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(block, ampersand), _mm_cmpeq_epi16(block, lessThan)),
                                 _mm_cmplt_epi16(block, belowShiftOut));
                const unsigned found = unsigned(_mm_movemask_epi8(special));
                if (found) {
                    _p += std::countr_zero(found) / 2;
                    break;
                }
                _p += 8;
            }
#endif
            if (_p == _end)
                return false;
            if (*_p == u'&')
                return true;
            if (!_plainCharacter())
                return false;
        }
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
        _misses.push_back(0);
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
    bool _finishFields(QStringView holder, const char16_t *to, bool holderFirst)
    {
        if (!_holderText(to))
            return false;
        QString text = std::move(_holder).trimmed();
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

    // The text of the element that holds the table, decoded as the scan goes: the rows read by a pattern add the
    // pattern's markup decoded once and their plain texts, which decode to themselves; the rest is decoded where it
    // lies. Decoding the text in pieces gives what decoding it whole gives: the pieces part where a reference or a
    // line end cannot be cut (before a "&", after a ">", at either end of a plain text).
    void _beginHolder(const char16_t *content)
    {
        _holder = QString(qsizetype(_end - content), Qt::Uninitialized);
        _holderOut = reinterpret_cast<char16_t *>(_holder.data());
        _holderFrom = content;
    }

    // The holder's text decoded up to `to`; false when it does not decode.
    bool _holderText(const char16_t *to)
    {
        if (_holderOut)
            _holderOut = _decodeInto(_holderFrom, to, _holderOut);
        if (!_holderOut)
            return false;
        _holderFrom = to;
        _holder.truncate(qsizetype(_holderOut - reinterpret_cast<const char16_t *>(_holder.constData())));
        return true;
    }

    // A row a pattern read, from `start` to the cursor, into the holder's text.
    void _holderRow(const Pattern &pattern, const char16_t *start)
    {
        if (_holderOut)
            _holderOut = _decodeInto(_holderFrom, start, _holderOut);
        if (!_holderOut)
            return; // the text does not decode: the scan will give nothing
        size_t pieceStart = 0;
        for (size_t k = 0; k < pattern.decodedCuts.size(); ++k) {
            const size_t n = pattern.decodedCuts[k] - pieceStart;
            std::memcpy(_holderOut, pattern.decodedMarkup.data() + pieceStart, n * sizeof(char16_t));
            _holderOut += n;
            pieceStart = pattern.decodedCuts[k];
            if (k < _spans.size()) {
                const size_t text = size_t(_spans[k].to - _spans[k].from);
                std::memcpy(_holderOut, _spans[k].from, text * sizeof(char16_t));
                _holderOut += text;
            }
        }
        _holderFrom = _p;
    }

    // Text as the parser gives it: the five named references and character references undone, "\r\n" and a
    // lone "\r" made "\n", written at `w`, which has room for as many characters as the text has. Gives where the
    // decoded text ends; null for a reference of any other kind (the scan takes none). Nothing is written past the
    // room of the characters read so far, so that texts can be decoded one after the other into one buffer. The
    // table is tens of thousands of characters, most of them in short runs between references: runs are copied
    // eight characters at a time where the processor allows, up to the next reference or line end.
    static char16_t *_decodeInto(const char16_t *from, const char16_t *to, char16_t *w)
    {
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
                        return nullptr;
                }
                if (digits == 0 || from == to || *from != u';' || code == 0 || code >= 0xD800)
                    return nullptr;
                ++from;
                *w++ = char16_t(code);
            } else {
                return nullptr;
            }
        }
        return w;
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
    TextBlocks _texts;
    PosSoapRowWriter _rowsOut;
    std::vector<RecentStrings> _recent; // for each name
    std::vector<Shape> _shapes;
    size_t _lastShape = 0;
    std::vector<size_t> _ids; // the names of the row being read
    size_t _rowSerial = 0;
    QList<QString> _rowValues; // the texts of the row being read
    const char16_t *_plainEnd = nullptr; // where the last text read ended, when it was plain
    std::vector<Span> _spans;            // the plain texts of the row being read
    std::vector<QString> _made; // the strings of a row's texts
    std::vector<std::uint8_t> _misses; // for each name, how often in a row its texts were new (up to a few)
    std::vector<Pattern> _patterns;
    size_t _lastPattern = 0;
    size_t _replacedPattern = 0;
    size_t _patternHits = 0;
    size_t _patternMisses = 0;
    bool _patternsOn = true;
    std::u16string _decoded;

    // The flat table being gathered, when asked for.
    struct Leaf
    {
        size_t id;
        QString text;
        bool settled; // its text is not zero-like: no later one replaces it
    };
    PosReplyFields *_fields = nullptr;
    QString _holder;                        // the holder's text, decoded so far
    char16_t *_holderOut = nullptr;         // where it goes on; null once it does not decode
    const char16_t *_holderFrom = nullptr;  // the reply's text decoded so far ends here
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
