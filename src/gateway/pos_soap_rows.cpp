#include "pos_soap_rows.h"

#include "plain_reply_scan.h"
#include "pos_error.h"
#include "reader_memory.h"
#include "recent_results.h"
#include "xml_tree.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <string>
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Replies of long tickets run to tens of megabytes, so the reader stays on the UTF-8 bytes of one buffer: every level
// is parsed in place, a document carried as the text of an element is parsed where the outer parse decoded it,
// names are compared without making strings and made QStrings once per document, and only the row values become
// QStrings of their own. The usual table read (an envelope whose result holds the table as escaped text) does not
// come this far: PlainReplyScan reads it in the reply's own text, and leaves everything else to this reader.

// The deepest level any rules read (for the scratch kept per level).
constexpr int maxDepth = 8;

bool isXmlPart(std::string_view localName)
{
    return localName.starts_with("XML_");
}

bool carriesDocument(std::string_view localName)
{
    return localName.ends_with("Result") || localName == "string" || localName == "return";
}

bool isAsciiSpace(char c)
{
    return c == ' ' || uchar(c - '\t') <= '\r' - '\t'; // space, or one of \t \n \v \f \r
}

// The text with the white space of QString::trimmed removed at both ends, as UTF-8.
QByteArray trimmedUtf8(QByteArray text)
{
    qsizetype from = 0;
    while (from < text.size() && isAsciiSpace(text.at(from)))
        ++from;
    qsizetype to = text.size();
    while (to > from && isAsciiSpace(text.at(to - 1)))
        --to;
    const bool unicodeSpaceMayRemain = (from < to && (uchar(text.at(from)) >= 0x80 || uchar(text.at(to - 1)) >= 0x80));
    if (unicodeSpaceMayRemain) // rare: let QString decide what counts as white space
        return QString::fromUtf8(text).trimmed().toUtf8();
    if (from == 0 && to == text.size())
        return text;
    return text.mid(from, to - from);
}

// The concatenated text and CDATA content of the element and all its descendants, as UTF-8.
QByteArray innerUtf8(const pugi::xml_node &node)
{
    QByteArray out;
    XmlTree::appendInnerUtf8(node, out);
    return out;
}

// The rules as the walk compares names: UTF-8, made once per read.
struct WalkRules
{
    explicit WalkRules(const PosRowRules &rules) : rules(rules)
    {
        for (const QString &marker : rules.markers)
            markers.push_back(marker.toStdString());
        for (const QString &name : rules.rowNames)
            rowNames.push_back(name.toStdString());
        for (const QString &name : rules.emptyRowNames)
            emptyRowNames.push_back(name.toStdString());
        for (const QString &text : rules.carriedHolds)
            carriedHolds.push_back(text.toStdString());
        for (const QString &name : rules.carrierNames)
            carrierNames.push_back(name.toStdString());
        for (const QString &name : rules.rowParentNames)
            rowParentNames.push_back(name.toStdString());
        for (const QString &text : rules.leafRecordNames)
            leafRecordNames.push_back(text.toLower());
    }

    static bool among(const std::vector<std::string> &names, std::string_view local)
    {
        return std::find(names.begin(), names.end(), local) != names.end();
    }
    bool named() const { return rules.rowElements == PosRowRules::RowElements::named; }
    bool everyElementRow() const { return rules.rowElements == PosRowRules::RowElements::anyWithElements; }
    bool markerRows() const { return rules.rowElements == PosRowRules::RowElements::holdingMarker; }
    // Whether every child element of a row is its field (not only its leaves).
    bool everyChildField() const { return !markerRows(); }
    bool firstNotBlank() const { return rules.fieldValues == PosRowRules::FieldValues::firstNotBlank; }
    bool keepsFirst() const { return firstNotBlank() || rules.fieldValues == PosRowRules::FieldValues::first; }
    bool firstFilled() const { return rules.fieldValues == PosRowRules::FieldValues::firstFilled; }
    bool joinsRepeated() const { return rules.fieldValues == PosRowRules::FieldValues::joined; }
    bool readsChildRows() const { return !rules.childRows.row.isEmpty(); }
    bool partsDropRows() const { return rules.xmlParts == PosRowRules::XmlParts::leavesDroppingRows; }
    bool partsAreFields() const { return rules.xmlParts == PosRowRules::XmlParts::leavesAsFields; }
    // Whether the pieces are read whatever their join gives (else a blank join is nothing).
    bool partsReadAsJoined() const { return partsDropRows() || partsAreFields(); }
    bool partsApart() const { return rules.xmlParts != PosRowRules::XmlParts::ordinary; }
    // Whether a carrier is known by its name (else every leaf may carry a document).
    bool carriersByName() const { return rules.carriers == PosRowRules::Carriers::resultElements || carriersNamed(); }
    bool carriersNamed() const { return rules.carriers == PosRowRules::Carriers::named; }
    bool carriedFailuresPassed() const
    {
        return rules.carriers == PosRowRules::Carriers::markupLeaf || carriersNamed() || carriersHolding()
            || rules.failures == PosRowRules::Failures::none;
    }
    // Whether a leaf carries a document by what its text holds, wherever it stands.
    bool carriersHolding() const { return rules.carriers == PosRowRules::Carriers::holdingLeaf; }
    // Whether a plain leaf of that trimmed text may carry a document, to be read the general way.
    bool mayCarry(std::string_view text) const
    {
        if (carriersHolding())
            return carriesDocument(text);
        return text.starts_with('<') || text.starts_with("&lt;");
    }
    // Whether an element of that local name carries a document under these rules.
    bool carrierName(std::string_view local) const
    {
        return carriersNamed() ? among(carrierNames, local) : ::carriesDocument(local);
    }
    // Whether a trimmed text that a carrier holds is a document to read.
    bool carriesDocument(std::string_view text) const
    {
        if (carriersHolding())
            return holds(text);
        const bool begins = rules.carriers == PosRowRules::Carriers::markupLeaf || carriersNamed()
            ? text.starts_with('<') && text.find('>') != std::string_view::npos
            : text.starts_with('<') || text.starts_with("&lt;");
        if (!begins || carriedHolds.empty())
            return begins;
        return holds(text);
    }
    // Whether the text holds one of `carriedHolds`.
    bool holds(std::string_view text) const
    {
        return std::any_of(carriedHolds.begin(), carriedHolds.end(),
                           [text](const std::string &held) { return text.find(held) != std::string_view::npos; });
    }
    // The place of a row element's name among the row names (for rules that take them in turn).
    int rowNameRank(std::string_view local) const
    {
        const auto found = std::find(rowNames.begin(), rowNames.end(), local);
        return found == rowNames.end() ? -1 : int(found - rowNames.begin());
    }
    // Whether an element of that local name is the parent of rows, and whether the name marks its parent as a leaf
    // record (under rules of named rows).
    bool rowParentName(std::string_view local) const { return named() && among(rowParentNames, local); }
    bool leafRecordName(std::string_view local) const
    {
        if (!named() || leafRecordNames.isEmpty())
            return false;
        const QString lower = QString::fromUtf8(local.data(), qsizetype(local.size())).toLower();
        return std::any_of(leafRecordNames.begin(), leafRecordNames.end(),
                           [&lower](const QString &text) { return lower.contains(text); });
    }
    // The places of the rows of a row parent and of leaf records, after the row names, when they are taken in turn.
    int parentRowRank() const { return int(rowNames.size()); }
    int leafRecordRank() const { return int(rowNames.size()) + 1; }

    const PosRowRules &rules;
    std::vector<std::string> markers;
    std::vector<std::string> rowNames;
    std::vector<std::string> emptyRowNames;
    std::vector<std::string> carriedHolds;
    std::vector<std::string> carrierNames;
    std::vector<std::string> rowParentNames;
    QStringList leafRecordNames; // in lower case
};

// Rows inside rows: the rows of the first child element of `element` named `rules.list`, one for each of its child
// elements named `rules.row`, given to `row`; nothing when there is no such list. Replies with rows in rows are
// short (a temporary entry's lines), so these are read from the tree as they stand.
void readChildRows(const pugi::xml_node &element, const PosRowRules::ChildRows &rules, PosSoapRow &row)
{
    const pugi::xml_node list = XmlTree::firstChild(element, rules.list);
    if (!list)
        return;
    QList<PosSoapRow> rows;
    for (const pugi::xml_node &child : XmlTree::childElements(list)) {
        if (XmlTree::localName(child) != rules.row)
            continue;
        PosSoapRow childRow;
        for (const pugi::xml_node &field : XmlTree::childElements(child))
            childRow.set(XmlTree::localName(field), XmlTree::innerText(field).trimmed());
        rows.append(std::move(childRow));
    }
    row.setChildRows(std::move(rows));
}

// The failures of a read, worded as its rules word them.
[[noreturn]] void failMalformed(const PosRowRules &rules, const pugi::xml_parse_result &result)
{
    if (rules.failures == PosRowRules::Failures::repository)
        throw FormatException(QStringLiteral("Resposta XML inválida: %1").arg(QString::fromUtf8(result.description())));
    if (rules.failures == PosRowRules::Failures::parserDescription)
        throw FormatException(QString::fromUtf8(result.description()));
    throw FormatException(
        QStringLiteral("%1 (offset %2)").arg(QString::fromUtf8(result.description())).arg(qint64(result.offset)));
}

[[noreturn]] void failWithoutElement(const PosRowRules &rules)
{
    throw FormatException(rules.failures == PosRowRules::Failures::repository
                              ? QStringLiteral("Resposta XML inválida: sem elementos")
                              : QStringLiteral("No document element"));
}

[[noreturn]] void failTooDeep(const PosRowRules &rules)
{
    throw FormatException(rules.failures == PosRowRules::Failures::repository
                              ? QStringLiteral("Resposta XML inválida: demasiado profunda")
                              : QStringLiteral("Resposta XML demasiado profunda"));
}

[[noreturn]] void failFault(const PosRowRules &rules, bool mentionsExpiry)
{
    if (!rules.faultText.isEmpty())
        throw FormatException(rules.faultText, PosFailure::fault);
    if (rules.failures == PosRowRules::Failures::repository)
        throw StateError(QStringLiteral("O servidor SOAP devolveu um erro."));
    if (mentionsExpiry)
        throw FormatException(QStringLiteral("Sessão terminada. Volte a entrar no POS."));
    throw FormatException(QStringLiteral("O servidor devolveu um erro SOAP."));
}

// A piece of text in a buffer that the reader may write into (the parser decodes in place).
struct Span
{
    char *data = nullptr;
    size_t size = 0;

    std::string_view view() const { return {data, size}; }
    bool startsWith(std::string_view prefix) const { return view().starts_with(prefix); }
};

// The span without the white space of QString::trimmed at both ends; false when a character outside ASCII lies at
// an end, where QString must decide what counts as white space.
bool trimAscii(Span &span)
{
    while (span.size > 0 && isAsciiSpace(*span.data)) {
        ++span.data;
        --span.size;
    }
    while (span.size > 0 && isAsciiSpace(span.data[span.size - 1]))
        --span.size;
    return span.size == 0 || (uchar(span.data[0]) < 0x80 && uchar(span.data[span.size - 1]) < 0x80);
}

// The element names of one document, each made a QString once and shared by every row that uses it. Rows of one
// table name their fields in the same order, so the name at a place in a row is looked for first where it was in
// the row before.
class NameTable
{
public:
    // What the reader makes of an element of that name.
    struct Name
    {
        std::string_view local; // points into the parsed document
        QString text;
        bool marker;     // marks its element as a row
        bool rowElement; // names an element that is a row
        bool emptyRow;   // names an element that is a row even without child elements
        bool xmlPart;    // a piece of a document split over elements
        bool carrier;    // may carry a document as its text
        bool fault;
        bool rowParent;   // names the parent of rows
        bool leafRecord;  // marks a parent all of whose children are leaves as a row
    };

    explicit NameTable(const WalkRules &rules) : _rules(rules) {}

    // The number of the name of an element at that place among its siblings; `raw` is the name as written,
    // prefix and all, ending at a NUL (as the parser leaves it).
    static constexpr size_t unknownLength = size_t(-1);

    // `length` may be given when known to end at a NUL of `raw` (the name, or the name and its attributes).
    size_t of(const char *raw, size_t place, size_t length = unknownLength)
    {
        place = std::min(place, predictedPlaces - 1);
        if (place < _byPlace.size()) {
            const std::string_view known = _byPlace[place].raw;
            const bool same = length != unknownLength
                ? known.data() && length == known.size() && std::memcmp(raw, known.data(), length) == 0
                : sameText(raw, known);
            if (same)
                return _byPlace[place].id;
        }
        const std::string_view name = raw;
        const auto colon = name.rfind(':');
        const size_t id = _find(colon == std::string_view::npos ? name : name.substr(colon + 1));
        if (place >= _byPlace.size())
            _byPlace.resize(place + 1);
        _byPlace[place] = {id, name};
        return id;
    }
    const Name &operator[](size_t id) const { return _names[id]; }
    size_t size() const { return _names.size(); }

private:
    // Whether the NUL-terminated `raw` is `known` (which holds no NUL), reading no further than its end.
    static bool sameText(const char *raw, std::string_view known)
    {
        return known.data() && std::strncmp(raw, known.data(), known.size()) == 0 && raw[known.size()] == '\0';
    }

    // Places among siblings for which the name last met there is tried first.
    static constexpr size_t predictedPlaces = 64;
    // Up to this many names a name is looked for in order; past it, through an index.
    static constexpr size_t indexedFrom = 16;

    size_t _find(std::string_view local)
    {
        if (_index.empty()) {
            for (size_t id = 0; id < _names.size(); ++id)
                if (_names[id].local == local)
                    return id;
        } else if (const auto found = _index.find(local); found != _index.end()) {
            return found->second;
        }
        const bool part = _rules.partsApart() && isXmlPart(local);
        _names.push_back({local, QString::fromUtf8(local.data(), qsizetype(local.size())),
                          _rules.markerRows() && WalkRules::among(_rules.markers, local),
                          _rules.everyElementRow() || (_rules.named() && WalkRules::among(_rules.rowNames, local)),
                          _rules.named() && WalkRules::among(_rules.emptyRowNames, local),
                          part, _rules.carriersByName() ? _rules.carrierName(local) : !part,
                          _rules.rules.faultsFail && local == "Fault", _rules.rowParentName(local),
                          _rules.leafRecordName(local)});
        const size_t id = _names.size() - 1;
        if (!_index.empty()) {
            _index.emplace(local, id);
        } else if (_names.size() > indexedFrom) {
            for (size_t i = 0; i < _names.size(); ++i)
                _index.emplace(_names[i].local, i);
        }
        return id;
    }

    // The name last met at a place, as written.
    struct Predicted
    {
        size_t id = 0;
        std::string_view raw;
    };

    const WalkRules &_rules;
    std::deque<Name> _names;
    std::unordered_map<std::string_view, size_t> _index;
    std::vector<Predicted> _byPlace;
};

// The recent distinct texts of each field name in one document, each made a QString once (the views point into
// the parsed document).
class RecentValues
{
public:
    const QString &of(size_t name, std::string_view text)
    {
        if (name >= _names.size())
            _names.resize(name + 1);
        return _names[name].of(text, [](std::string_view utf8) {
            // Most values are plain ASCII, which needs no decoding.
            unsigned char high = 0;
            for (const char c : utf8)
                high |= uchar(c);
            return high < 0x80 ? QString::fromLatin1(utf8.data(), qsizetype(utf8.size()))
                               : QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        });
    }

private:
    std::vector<RecentResults<std::string_view, QString>> _names;
};

// Whether the text holds a comment or a processing instruction past its start (where only a declaration may stand).
bool mayHoldCommentOrInstruction(Span text)
{
    return text.size > 1
        && (memmem(text.data, text.size, "<!--", 4) || memmem(text.data + 1, text.size - 1, "<?", 2));
}

// Parses the text where it lies. An element's first text is kept in the element itself rather than in a node of its
// own: a row's fields are mostly one text each, so the tree has half the nodes to make and to walk. Not in a document
// with comments or processing instructions (rare in replies), where white space after one would be kept that the
// plain parse drops.
void parseInPlace(pugi::xml_document &doc, Span text, const PosRowRules &rules)
{
    const unsigned embedding = mayHoldCommentOrInstruction(text) ? 0 : pugi::parse_embed_pcdata;
    // The parser's own copy of a text ends in a NUL, which changes how it describes a text that breaks off at its
    // end; rules that word the failures as that parse does are given the NUL too (every span ends in a byte of
    // its buffer that may take it: the text's own NUL or white space trimmed off). An empty text is no document
    // either way.
    size_t size = text.size;
    if (rules.failures != PosRowRules::Failures::soapReply && text.size > 0) {
        if (text.data[text.size] != '\0')
            text.data[text.size] = '\0';
        ++size;
    }
    const auto result = doc.load_buffer_inplace(
        text.data, size, pugi::parse_default | pugi::parse_ws_pcdata_single | embedding, pugi::encoding_utf8);
    if (!result)
        failMalformed(rules, result);
    if (!doc.document_element())
        failWithoutElement(rules);
}

// One piece of a document's yield, in document order: a row (empty when its element held no marker), or a
// document to read in its turn, in place in the buffer or, rarely, copied out.
struct WalkItem
{
    std::optional<PosSoapRow> row;
    Span carried;
    QByteArray owned;
    int rowName = -1; // the place of the row element's name among the row names, under rules that take them in turn
    size_t parentItem = 0; // for the row of a row parent's child, the item of its parent
};

// The containers of a walk, kept for the next read: a long ticket is read again after every change to it, and
// fresh memory is costly (see reader_memory.h). One per level of nesting, since a walk's items are read, and the
// documents among them walked, while it is still held.
struct WalkScratch
{
    std::vector<WalkItem> items;

    void clear()
    {
        constexpr size_t keptItems = 1 << 12;
        if (items.capacity() > keptItems && items.size() * 8 < items.capacity())
            std::vector<WalkItem>().swap(items);
        else
            items.clear();
    }
};

WalkScratch &scratchAt(int depth)
{
    thread_local std::array<WalkScratch, maxDepth + 2> scratch;
    return scratch.at(size_t(depth));
}

// What one document holds, gathered in a single walk of its tree (the walk also checks the depth): whether it is a
// fault, the text of its XML_ parts, and in document order its rows and the documents carried as text in it.
class DocumentWalk
{
public:
    using Item = WalkItem;

    DocumentWalk(WalkScratch &scratch, const WalkRules &rules)
        : items(scratch.items), _scratch(scratch), _rules(rules), _names(rules)
    {
    }
    ~DocumentWalk() { _scratch.clear(); }
    DocumentWalk(const DocumentWalk &) = delete;
    DocumentWalk &operator=(const DocumentWalk &) = delete;

    bool tooDeep = false;
    bool fault = false;
    bool anyPart = false;
    QByteArray joined;
    std::vector<Item> &items;

    // Walks the document element (or, under rules that read them all, every element at the top); of anything beside
    // it only the depth is checked.
    void read(const pugi::xml_document &doc)
    {
        const pugi::xml_node root = doc.document_element();
        _element(root, 0, nullptr);
        if (!tooDeep && (root.previous_sibling() || root.next_sibling())) { // rare
            tooDeep = XmlTree::tooDeep(doc);
            if (_rules.rules.allTopElements)
                for (pugi::xml_node other = root.next_sibling(); other && !tooDeep; other = other.next_sibling())
                    if (other.type() == pugi::node_element)
                        _element(other, 0, nullptr);
        }
    }

private:
    // An element being walked.
    struct Frame
    {
        size_t serial = 0;
        int texts = 0;
        const char *firstText = nullptr; // the first of its texts, once it has one
        bool hasElements = false;
        bool marked = false;
        bool rowElement = false; // its name makes it a row, when it holds a leaf
        bool leafChild = false;  // it has a child element without element children
        bool partField = false;  // one of its child elements is an XML_ element
        bool rowParent = false;        // its name makes its child elements rows
        bool childOfRowParent = false; // its parent's name makes it a row, when it has child elements
        bool branchChild = false;      // it has a child element with element children
        bool leafRecordChild = false;  // it has a leaf child whose name marks a leaf record
        size_t item = 0;       // its place among the items (where its row goes), once it has an element child
        size_t children = 0;   // its element children so far
        size_t firstField = 0; // where its fields begin among the fields of the elements being walked
        size_t parentItem = 0; // its parent's item
    };

    // The element at `depth` and everything inside it, in document order; its field or row goes to `parent`.
    // Recursion ends at the reader's depth limit, far short of the stack's.
    void _element(pugi::xml_node node, int depth, Frame *parent)
    {
        if (depth > XmlTree::maxDepth) {
            tooDeep = true;
            return;
        }
        if (parent)
            _elementChildOf(*parent);
        const size_t id = _names.of(node.name(), parent ? parent->children++ : 0);
        fault = fault || _names[id].fault;
        Frame frame;
        frame.rowElement = _names[id].rowElement;
        frame.rowParent = _names[id].rowParent;
        frame.childOfRowParent = parent && parent->rowParent;
        frame.parentItem = parent ? parent->item : 0;
        frame.serial = _serial++;
        frame.firstField = _fields.size();
        if (const char *own = node.value(); *own) { // its first text, kept in the element
            if (depth + 1 > XmlTree::maxDepth) {
                tooDeep = true;
                return;
            }
            frame.texts = 1;
            frame.firstText = own;
        }
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            const pugi::xml_node_type type = child.type();
            if (type == pugi::node_element) {
                if (!_plainLeaf(child, depth + 1, frame))
                    _element(child, depth + 1, &frame);
                if (tooDeep)
                    return;
            } else if (depth + 1 > XmlTree::maxDepth) {
                tooDeep = true;
                return;
            } else if ((type == pugi::node_cdata || type == pugi::node_pcdata) && frame.texts++ == 0) {
                frame.firstText = child.value();
            }
        }
        _close(node, id, frame, parent);
    }

    // The usual field, an element of one plain text or none, taken at once; false (and nothing done) for any
    // other element.
    bool _plainLeaf(pugi::xml_node node, int depth, Frame &parent)
    {
        if (node.first_child()) // anything past a first text, which the element keeps itself
            return false;
        const char *own = node.value();
        const bool hasText = *own != '\0';
        if (depth > XmlTree::maxDepth || (hasText && depth + 1 > XmlTree::maxDepth))
            return false; // the general walk reports it
        _elementChildOf(parent);
        const char *raw = node.name();
        const char *data = hasText ? own : nullptr;
        // In "<Name>text", parsed in place, the text begins just past the name's end: its length for free.
        const size_t nameLength = data && data > raw && data[-1] == '\0' ? size_t(data - raw - 1) : NameTable::unknownLength;
        const size_t id = _names.of(raw, parent.children, nameLength);
        const NameTable::Name &name = _names[id];
        if (name.xmlPart || name.fault || name.emptyRow || (name.carrier && _rules.carriersByName()))
            return false;
        ++parent.children;
        Span value;
        if (hasText) {
            value = {const_cast<char *>(data), std::strlen(data)};
            // Under rules where every leaf may carry a document, one that does goes the general way.
            if (!trimAscii(value) || (name.carrier && _rules.mayCarry(value.view()))) {
                --parent.children;
                return false;
            }
        }
        parent.leafChild = true;
        parent.leafRecordChild = parent.leafRecordChild || name.leafRecord;
        _serial++; // as the general walk numbers every element
        _field(Field{id, value.view(), {}, false}, parent);
        parent.marked = parent.marked || name.marker;
        return true;
    }

    // A field of an element being walked: the number of its name and its text, left where the parser put it
    // until the element turns out to be a row (most texts are, but the document carried by a result element is
    // the text of an element that is not).
    struct Field
    {
        size_t id;
        std::string_view raw; // the trimmed text in the buffer, unless it needed decoding of its own
        QString text;         // that decoded text
        bool decoded = false;
    };

    // The rows of one table name the same fields in the same order: the first row of each sequence of names
    // lends its names to the rows that follow.
    struct Shape
    {
        std::vector<size_t> ids;
        PosSoapRow model;
    };

    void _elementChildOf(Frame &parent)
    {
        if (parent.hasElements)
            return;
        // Its row, if it turns out to be one, comes before everything found inside it.
        parent.hasElements = true;
        parent.item = items.size();
        items.emplace_back();
    }

    // The row of the fields from `first` on, its names shared with the rows of the same names before it.
    PosSoapRow _row(size_t first)
    {
        const size_t count = _fields.size() - first;
        const auto sameNames = [&](const Shape &shape) {
            if (shape.ids.size() != count)
                return false;
            for (size_t i = 0; i < count; ++i)
                if (shape.ids[i] != _fields[first + i].id)
                    return false;
            return true;
        };
        const auto valueOf = [this](Field &field) {
            if (field.decoded)
                return std::move(field.text);
            if (field.raw.empty())
                return QString();
            return _values.of(field.id, field.raw);
        };
        for (size_t i = _shapes.size(); i-- > 0;) {
            if (sameNames(_shapes[i])) {
                QString *const values = _rowsOut.texts(qsizetype(count));
                for (size_t k = 0; k < count; ++k)
                    values[k] = valueOf(_fields[first + k]);
                return _rowsOut.row(_shapes[i].model);
            }
        }
        QList<QString> values;
        values.reserve(qsizetype(count));
        for (size_t i = first; i < _fields.size(); ++i)
            values.append(valueOf(_fields[i]));
        PosSoapRow row;
        row.reserve(qsizetype(count));
        Shape shape;
        for (size_t i = 0; i < count; ++i) {
            shape.ids.push_back(_fields[first + i].id);
            row.append(_names[_fields[first + i].id].text, values[qsizetype(i)]);
        }
        shape.model = row;
        constexpr size_t keptShapes = 8;
        if (_shapes.size() == keptShapes)
            _shapes.erase(_shapes.begin());
        _shapes.push_back(std::move(shape));
        return row;
    }

    void _close(pugi::xml_node node, size_t id, const Frame &leaf, Frame *parent)
    {
        const NameTable::Name &name = _names[id];
        if (leaf.hasElements) {
            const int rank = _rules.named() ? _namedRank(name, leaf) : -1;
            const bool row = _rules.markerRows() ? leaf.marked : _rules.named() ? rank >= 0 : true;
            if (row && _fields.size() > leaf.firstField) {
                PosSoapRow made = _row(leaf.firstField);
                if (_rules.readsChildRows())
                    readChildRows(node, _rules.rules.childRows, made);
                _keep(items[leaf.item], name, std::move(made), rank);
                items[leaf.item].parentItem = leaf.parentItem;
            }
            _fields.resize(leaf.firstField);
            if (name.carrier && _rules.carriersNamed())
                _carried(node, nullptr); // all the text inside it
            if (parent)
                parent->branchChild = true;
            if (_rules.everyChildField() && parent && (parent->rowElement || parent->childOfRowParent)) {
                // Under these rules an element with elements of its own is a field of its row too, of all the
                // text inside it.
                _field(Field{id, {}, XmlTree::innerText(node).trimmed(), true}, *parent);
                parent->partField = parent->partField || (name.xmlPart && !_rules.partsAreFields());
            }
            return;
        }
        if (parent) {
            parent->leafChild = true;
            parent->leafRecordChild = parent->leafRecordChild || name.leafRecord;
        }
        // The common text, a single one, trimmed where it lies; anything else is gathered and trimmed by QString.
        Span single;
        const bool inPlace = leaf.texts == 0
            || (leaf.texts == 1
                && trimAscii(single = {const_cast<char *>(leaf.firstText), std::strlen(leaf.firstText)}));
        if (name.emptyRow) {
            items.emplace_back();
            _keep(items.back(), name, PosSoapRow());
        }
        if (name.xmlPart) {
            anyPart = true;
            XmlTree::appendInnerUtf8(node, joined);
            if (parent && !_rules.partsAreFields())
                parent->partField = true;
        }
        if (parent && (!name.xmlPart || _rules.partsAreFields())) {
            Field field{id, single.view(), {}, !inPlace};
            if (field.decoded)
                field.text = XmlTree::innerText(node).trimmed();
            _field(std::move(field), *parent);
            parent->marked = parent->marked || name.marker;
        }
        if (name.carrier)
            _carried(node, leaf.texts == 1 && inPlace ? &single : nullptr);
    }

    // The place of a named row's kind among those taken in turn: the row names, then the children of row parents,
    // then leaf records; -1 when the element is no row.
    int _namedRank(const NameTable::Name &name, const Frame &leaf) const
    {
        if (leaf.partField)
            return -1;
        if (leaf.rowElement && (leaf.leafChild || !_rules.rules.namedNeedsLeaf))
            return _rules.rowNameRank(name.local);
        if (leaf.childOfRowParent)
            return _rules.parentRowRank();
        if (leaf.leafRecordChild && !leaf.branchChild && leaf.children >= 2)
            return _rules.leafRecordRank();
        return -1;
    }

    // The row of an element, when the rules keep it, in its item; `rank` is the place of its kind among those taken
    // in turn, when known (else its name's place among the row names).
    void _keep(Item &item, const NameTable::Name &name, PosSoapRow row, int rank = -1)
    {
        if (_rules.rules.keepRow && !_rules.rules.keepRow(name.text, row))
            return;
        if (_rules.rules.rowNamesInTurn)
            item.rowName = rank >= 0 ? rank : _rules.rowNameRank(name.local);
        item.row = std::move(row);
    }

    // Adds the field to the element's own. A name met again in the same element keeps its place and takes the
    // later text; only a name that this element, or one inside it, took before needs looking for.
    void _field(Field field, const Frame &parent)
    {
        const size_t id = field.id;
        const bool keepFirst = _rules.keepsFirst();
        if (_rules.firstNotBlank() && (field.decoded ? field.text.isEmpty() : field.raw.empty()))
            return; // a blank text is no field under these rules
        if (id >= _stamps.size())
            _stamps.resize(_names.size(), 0);
        if (_stamps[id] >= parent.serial + 1) {
            for (size_t i = parent.firstField; i < _fields.size(); ++i) {
                if (_fields[i].id == id) {
                    if (_rules.firstFilled() || _rules.joinsRepeated())
                        _repeated(_fields[i], std::move(field));
                    else if (!keepFirst)
                        _fields[i] = std::move(field);
                    return;
                }
            }
        }
        _fields.push_back(std::move(field));
        _stamps[id] = parent.serial + 1;
    }

    // A name met again under the rules that weigh every text of it: the first that is not blank, or all of them
    // joined.
    void _repeated(Field &earlier, Field later)
    {
        const auto blank = [](const Field &field) { return field.decoded ? field.text.isEmpty() : field.raw.empty(); };
        if (_rules.firstFilled()) {
            if (blank(earlier) && !blank(later))
                earlier = std::move(later);
            return;
        }
        if (blank(later))
            return;
        if (!earlier.decoded) {
            earlier.text = QString::fromUtf8(earlier.raw.data(), qsizetype(earlier.raw.size()));
            earlier.decoded = true;
        }
        earlier.text += later.decoded ? later.text : QString::fromUtf8(later.raw.data(), qsizetype(later.raw.size()));
    }

    // A document carried as the text of an element: the usual carrier holds it as one text, which is read where
    // the parser left it (`single`, already trimmed).
    void _carried(pugi::xml_node node, const Span *single)
    {
        if (single) {
            if (_rules.carriesDocument(single->view()))
                items.push_back({std::nullopt, *single, {}});
            return;
        }
        QByteArray inner = trimmedUtf8(innerUtf8(node));
        if (_rules.carriesDocument(std::string_view(inner.constData(), size_t(inner.size()))))
            items.push_back({std::nullopt, {}, std::move(inner)});
    }

    WalkScratch &_scratch;
    const WalkRules &_rules;
    std::vector<Field> _fields;
    std::vector<Shape> _shapes;
    size_t _serial = 0;
    NameTable _names;
    RecentValues _values;
    PosSoapRowWriter _rowsOut; // the rows of the shapes met before
    // For each name, one past the serial of the last element that took it as a field.
    std::vector<size_t> _stamps;
};

void readOwned(QByteArray text, int depth, const WalkRules &rules, QList<PosSoapRow> &rows);

// Only the rows of the first row name that names any stay rows; the rows of row parents' children, when they are
// those, come parent by parent (in the parents' order), each parent's in the order of its children.
void keepFirstRowName(std::vector<WalkItem> &items, const WalkRules &rules)
{
    int first = -1;
    for (const WalkItem &item : items)
        if (item.row && (first < 0 || item.rowName < first))
            first = item.rowName;
    for (WalkItem &item : items)
        if (item.row && item.rowName != first)
            item.row.reset();
    if (first < 0 || first != rules.parentRowRank())
        return;
    std::vector<size_t> places; // the items holding rows, in document order
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].row)
            places.push_back(i);
    std::vector<size_t> byParent = places;
    std::stable_sort(byParent.begin(), byParent.end(),
                     [&items](size_t a, size_t b) { return items[a].parentItem < items[b].parentItem; });
    if (byParent == places)
        return; // the usual case: the rows of one parent, or of parents one after another
    std::vector<PosSoapRow> sorted;
    sorted.reserve(byParent.size());
    for (const size_t i : byParent)
        sorted.push_back(std::move(*items[i].row));
    for (size_t k = 0; k < places.size(); ++k)
        items[places[k]].row = std::move(sorted[k]);
}

void readFirstWithRows(DocumentWalk &walk, int depth, const WalkRules &rules, QList<PosSoapRow> &rows);

// The documents carried beside rows are not read.
void dropCarriedBesideRows(std::vector<WalkItem> &items)
{
    if (std::none_of(items.begin(), items.end(), [](const WalkItem &item) { return item.row.has_value(); }))
        return;
    for (WalkItem &item : items) {
        item.carried = {};
        item.owned.clear();
    }
}

// Reads the rows of the document in `text`, a span of a buffer that outlives the call and that the parser may
// write into: a document carried inside it is parsed where it lies, not copied out.
void readSpan(Span text, int depth, const WalkRules &rules, QList<PosSoapRow> &rows)
{
    if (depth >= std::min(rules.rules.levels, maxDepth + 1)) {
        if (rules.rules.deeper == PosRowRules::Deeper::givesNothing)
            return;
        if (!rules.rules.tooNestedText.isEmpty())
            throw FormatException(rules.rules.tooNestedText, PosFailure::malformed);
        throw FormatException(QStringLiteral("Resposta SOAP demasiado aninhada."));
    }

    const Span given = text; // for rules that parse a document with the white space around it
    bool escapedPastUnicodeSpace = false;
    if (!trimAscii(text)) {
        // Rare: a character outside ASCII at an end, where QString decides what is white space. Read again only
        // what that trimming shortened; a text it leaves whole is read as it stands. (Rules that parse the text as
        // it came only need to know whether an escaped document begins past that white space.)
        QByteArray trimmed = trimmedUtf8(QByteArray(text.data, qsizetype(text.size)));
        if (size_t(trimmed.size()) < text.size) {
            if (!rules.rules.parsedUntrimmed) {
                readOwned(std::move(trimmed), depth, rules, rows);
                return;
            }
            escapedPastUnicodeSpace = trimmed.startsWith("&lt;");
        }
    }
    if (text.size == 0 && rules.rules.blankIsNothing)
        return;

    // An escaped document: its text, decoded once, is the document.
    if (rules.rules.escapedDocuments && (text.startsWith("&lt;") || escapedPastUnicodeSpace)) {
        const Span escaped = rules.rules.parsedUntrimmed ? given : text;
        QByteArray wrapped = "<root>" + QByteArray(escaped.data, qsizetype(escaped.size)) + "</root>";
        pugi::xml_document wrapper;
        parseInPlace(wrapper, {wrapped.data(), size_t(wrapped.size())}, rules.rules);
        if (XmlTree::tooDeep(wrapper))
            failTooDeep(rules.rules);
        readOwned(innerUtf8(wrapper.document_element()), depth + 1, rules, rows);
        return;
    }

    const bool mentionsExpiry = text.view().find("POS_SESSION_EXPIRED") != std::string_view::npos;
    pugi::xml_document doc;
    parseInPlace(doc, rules.rules.parsedUntrimmed ? given : text, rules.rules);
    DocumentWalk walk(scratchAt(depth), rules);
    walk.read(doc);
    if (walk.tooDeep)
        failTooDeep(rules.rules);
    if (walk.fault)
        failFault(rules.rules, mentionsExpiry);
    if (rules.rules.rowNamesInTurn)
        keepFirstRowName(walk.items, rules);
    if (rules.rules.carriedWithoutRows)
        dropCarriedBesideRows(walk.items);

    // A query result in XML form, possibly split over several elements, comes first.
    if (walk.anyPart) {
        if (rules.partsReadAsJoined()) {
            readOwned(std::move(walk.joined), depth + 1, rules, rows); // read whatever the pieces give
        } else {
            QByteArray joined = trimmedUtf8(std::move(walk.joined));
            if (!joined.isEmpty()) // an empty result carries no rows
                readOwned(std::move(joined), depth + 1, rules, rows);
        }
    }
    if (rules.rules.firstDocumentWithRows) {
        readFirstWithRows(walk, depth, rules, rows);
        return;
    }
    rows.reserve(rows.size() + qsizetype(walk.items.size()));
    for (DocumentWalk::Item &item : walk.items) {
        if (item.row) {
            rows.append(std::move(*item.row));
            continue;
        }
        try {
            if (item.carried.data)
                readSpan(item.carried, depth + 1, rules, rows);
            else if (!item.owned.isEmpty())
                readOwned(std::move(item.owned), depth + 1, rules, rows);
        } catch (const PosError &) {
            if (!rules.carriedFailuresPassed())
                throw;
        }
    }
}

// The document's own rows when it has any, else those of the first document carried in it that gives some.
void readFirstWithRows(DocumentWalk &walk, int depth, const WalkRules &rules, QList<PosSoapRow> &rows)
{
    const auto hasRow = [](const DocumentWalk::Item &item) { return item.row.has_value(); };
    if (std::any_of(walk.items.begin(), walk.items.end(), hasRow)) {
        for (DocumentWalk::Item &item : walk.items)
            if (item.row)
                rows.append(std::move(*item.row));
        return;
    }
    for (DocumentWalk::Item &item : walk.items) {
        QList<PosSoapRow> carried;
        try {
            if (item.carried.data)
                readSpan(item.carried, depth + 1, rules, carried);
            else if (!item.owned.isEmpty())
                readOwned(std::move(item.owned), depth + 1, rules, carried);
        } catch (const PosError &) {
            if (!rules.carriedFailuresPassed())
                throw;
            continue;
        }
        if (!carried.isEmpty()) {
            rows.append(std::move(carried));
            return;
        }
    }
}

void readOwned(QByteArray text, int depth, const WalkRules &rules, QList<PosSoapRow> &rows)
{
    char *data = text.data(); // detaches: the parser writes into its buffer
    readSpan({data, size_t(data ? text.size() : 0)}, depth, rules, rows);
}

} // namespace

PosSoapRow::PosSoapRow(std::initializer_list<QPair<QString, QString>> entries)
{
    for (const auto &[name, value] : entries)
        set(name, value);
}

PosSoapRow::PosSoapRow(const PosSoapRow &model, QList<QString> values) : _names(model._names), _values(std::move(values))
{
    Q_ASSERT(_values.size() <= (_names ? _names->names.size() : 0));
}

void PosSoapRow::reserve(qsizetype fields)
{
    _values.reserve(fields);
}

PosSoapRow::Values::Block *PosSoapRow::Values::Block::make(qsizetype capacity)
{
    void *memory = ::operator new(sizeof(Block) + size_t(capacity) * sizeof(QString));
    Block *block = new (memory) Block;
    block->capacity = capacity;
    return block;
}

void PosSoapRow::Values::Block::release(Block *block) noexcept
{
    if (block->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    std::destroy_n(block->strings(), block->used);
    block->~Block();
    ::operator delete(block);
}

PosSoapRow::Values::Values(QList<QString> values)
{
    if (values.isEmpty())
        return;
    _own(values.size());
    for (QString &value : values) {
        new (_at + _size) QString(std::move(value));
        ++_size;
        ++_block->used;
    }
}

bool PosSoapRow::Values::operator==(const Values &other) const
{
    return _size == other._size && (_at == other._at || std::equal(_at, _at + _size, other._at));
}

void PosSoapRow::Values::_own(qsizetype capacity)
{
    Block *const block = Block::make(std::max(capacity, _size));
    const bool alone = _block && _block->refs.load(std::memory_order_acquire) == 1;
    for (qsizetype i = 0; i < _size; ++i) {
        if (alone)
            new (block->strings() + i) QString(std::move(_at[i]));
        else
            new (block->strings() + i) QString(_at[i]);
    }
    block->used = _size;
    if (_block)
        Block::release(_block);
    _block = block;
    _at = block->strings();
}

void PosSoapRow::Values::reserve(qsizetype size)
{
    const bool roomHere = _block && _block->refs.load(std::memory_order_acquire) == 1
        && _at + _size == _block->strings() + _block->used
        && (_at - _block->strings()) + size <= _block->capacity;
    if (size > _size && !roomHere)
        _own(size);
}

void PosSoapRow::Values::append(const QString &value)
{
    const bool roomHere = _block && _block->refs.load(std::memory_order_acquire) == 1
        && _at + _size == _block->strings() + _block->used && _block->used < _block->capacity;
    if (!roomHere) {
        const QString kept = value; // it may be one of the texts that move
        _own(std::max<qsizetype>(2 * _size, 4));
        new (_at + _size) QString(kept);
    } else {
        new (_at + _size) QString(value);
    }
    ++_size;
    ++_block->used;
}

QString &PosSoapRow::Values::toChange(qsizetype place)
{
    if (_block->refs.load(std::memory_order_acquire) != 1)
        _own(_size);
    return _at[place];
}

void PosSoapRowWriter::_let() noexcept
{
    if (!_block)
        return;
    if (_spare > 0)
        _block->refs.fetch_sub(_spare, std::memory_order_relaxed); // the writer's own keeps it above zero
    _spare = 0;
    Block::release(std::exchange(_block, nullptr));
}

QString *PosSoapRowWriter::texts(qsizetype size)
{
    constexpr qsizetype largestBlock = 1024; // strings
    if (!_block || _block->capacity - _block->used < size) {
        _let();
        _nextCapacity = std::min(std::max(2 * _nextCapacity, size), std::max(largestBlock, size));
        _block = Block::make(_nextCapacity);
    }
    QString *const at = _block->strings() + _block->used;
    std::uninitialized_value_construct_n(at, size);
    _block->used += size;
    _next = at;
    _nextSize = size;
    return at;
}

PosSoapRow PosSoapRowWriter::row(const PosSoapRow &model)
{
    constexpr qsizetype takenAtOnce = 64;
    Q_ASSERT(_nextSize <= (model._names ? model._names->names.size() : 0));
    if (_spare == 0) {
        _block->refs.fetch_add(takenAtOnce, std::memory_order_relaxed);
        _spare = takenAtOnce;
    }
    --_spare;
    PosSoapRow row;
    row._names = model._names;
    row._values = PosSoapRow::Values(_block, _next, std::exchange(_nextSize, 0));
    return row;
}

namespace {
// Up to this many fields a row is searched in order; past it, through its index.
constexpr qsizetype kIndexedFrom = 16;
} // namespace

unsigned PosSoapRow::Names::bitOf(const QString &name)
{
    const qsizetype size = name.size();
    const char16_t *chars = reinterpret_cast<const char16_t *>(name.constData());
    const unsigned first = size > 0 ? unsigned(chars[0]) : 0;
    const unsigned last = size > 0 ? unsigned(chars[size - 1]) : 0;
    return (unsigned(size) * 37u + first * 11u + last * 3u) & 255u;
}

qsizetype PosSoapRow::Names::find(const QString &name, qsizetype within) const
{
    if (const unsigned bit = bitOf(name); !(held[bit >> 6] & (quint64(1) << (bit & 63))))
        return -1;
    if (!index.isEmpty()) {
        const qsizetype place = index.value(name, -1);
        return place < within ? place : -1;
    }
    // A row holds each name once, so where the search starts changes only how soon it ends.
    const qsizetype start = std::min(next.load(std::memory_order_relaxed), within);
    for (qsizetype k = 0; k < within; ++k) {
        const qsizetype i = start + k < within ? start + k : start + k - within;
        const QString &known = names[i];
        if (known.size() == name.size()
            && (known.constData() == name.constData()
                || std::memcmp(known.constData(), name.constData(), size_t(name.size()) * sizeof(QChar)) == 0)) {
            next.store(i + 1, std::memory_order_relaxed);
            return i;
        }
    }
    return -1;
}

void PosSoapRow::Names::add(const QString &name)
{
    names.append(name);
    const unsigned bit = bitOf(name);
    held[bit >> 6] |= quint64(1) << (bit & 63);
    if (!index.isEmpty()) {
        index.insert(name, names.size() - 1);
    } else if (names.size() > kIndexedFrom) {
        index.reserve(names.size() * 2);
        for (qsizetype i = 0; i < names.size(); ++i)
            index.insert(names[i], i);
    }
}

qsizetype PosSoapRow::_find(const QString &name) const
{
    return _names ? _names->find(name, _values.size()) : -1;
}

PosSoapRow::Names &PosSoapRow::_namesToExtend()
{
    // The list may be extended in place only while this row alone holds it and it ends where the row does.
    if (!_names || _names.use_count() > 1 || _names->names.size() != _values.size()) {
        auto own = std::make_shared<Names>();
        if (_names)
            for (qsizetype i = 0; i < _values.size(); ++i)
                own->add(_names->names[i]);
        _names = std::move(own);
    }
    return *_names;
}

void PosSoapRow::append(const QString &name, const QString &value)
{
    _namesToExtend().add(name);
    _values.append(value);
}

void PosSoapRow::set(const QString &name, const QString &value)
{
    if (const qsizetype place = _find(name); place >= 0)
        _values.toChange(place) = value;
    else
        append(name, value);
}

bool PosSoapRow::contains(const QString &name) const
{
    return _find(name) >= 0;
}

QString PosSoapRow::value(const QString &name, const QString &fallback) const
{
    const qsizetype place = _find(name);
    return place >= 0 ? _values[place] : fallback;
}

QStringList PosSoapRow::keys() const
{
    return _names ? _names->names.mid(0, _values.size()) : QStringList();
}

const QList<PosSoapRow> &PosSoapRow::childRows() const
{
    static const QList<PosSoapRow> none;
    return _childRows ? *_childRows : none;
}

void PosSoapRow::setChildRows(QList<PosSoapRow> rows)
{
    _childRows = std::make_shared<const QList<PosSoapRow>>(std::move(rows));
}

bool PosSoapRow::operator==(const PosSoapRow &other) const
{
    if (_values != other._values)
        return false;
    if (holdsChildRows() != other.holdsChildRows() || (_childRows != other._childRows && childRows() != other.childRows()))
        return false;
    if (_names == other._names || _values.size() == 0)
        return true;
    for (qsizetype i = 0; i < _values.size(); ++i)
        if (_names->names[i] != other._names->names[i])
            return false;
    return true;
}

const PosRowRules &PosRowRules::replyRows()
{
    static const PosRowRules rules = [] {
        PosRowRules r;
        r.markers = {QStringLiteral("Referencia"), QStringLiteral("Talao"), QStringLiteral("Tipo_Documento"),
                     QStringLiteral("Numero_Documento")};
        return r;
    }();
    return rules;
}

const PosRowRules &PosRowRules::ticketRows()
{
    static const PosRowRules rules = [] {
        PosRowRules r;
        r.rowElements = RowElements::named;
        r.rowNames = {QStringLiteral("Table"), QStringLiteral("Empresa")};
        r.xmlParts = XmlParts::leavesDroppingRows;
        r.carriers = Carriers::anyLeaf;
        r.levels = 6;
        r.deeper = Deeper::givesNothing;
        r.allTopElements = true;
        r.failures = Failures::repository;
        return r;
    }();
    return rules;
}

QList<PosSoapRow> readPosSoapRows(const QString &reply)
{
    return readPosSoapRows(reply, PosRowRules::replyRows());
}

QList<PosSoapRow> readPosSoapRows(const QString &reply, const PosRowRules &rules)
{
    struct Settle
    {
        ~Settle() { ReaderMemory::settle(); }
    } settle;
    // The usual table read is scanned where it lies (and needs none of the memory kept for the tree); whatever that
    // scan does not read exactly is read as a tree.
    if (std::optional<QList<PosSoapRow>> rows = PlainReplyScan::rows(reply, rules))
        return std::move(*rows);
    const std::string_view utf8 = ReaderMemory::utf8Of(reply);
    const WalkRules walkRules(rules);
    QList<PosSoapRow> rows;
    try {
        readSpan({const_cast<char *>(utf8.data()), utf8.size()}, 0, walkRules, rows);
    } catch (const PosError &) {
        if (rules.failures != PosRowRules::Failures::none)
            throw;
        return {};
    }
    return rows;
}

PosRowRules PosRowRules::companyDocuments()
{
    PosRowRules r;
    r.xmlParts = XmlParts::ordinary;
    r.deeper = Deeper::givesNothing;
    r.faultsFail = false;
    r.allTopElements = true;
    r.escapedDocuments = false;
    r.firstDocumentWithRows = true;
    return r;
}
