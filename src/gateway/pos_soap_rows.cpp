#include "pos_soap_rows.h"

#include "pos_error.h"
#include "xml_tree.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The reply is read as UTF-8, every level parsed by pugixml in place: a document carried as the text of an element
// is parsed where the outer parse decoded that text, not copied out.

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
QByteArray trimmedUtf8(const QByteArray &text)
{
    return QString::fromUtf8(text).trimmed().toUtf8();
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
    // Whether the fields of a row never carry a document.
    bool rowFieldsAreText() const { return rules.carriers == PosRowRules::Carriers::leafBesideRows; }
    bool carriedFailuresPassed() const
    {
        return rules.carriers == PosRowRules::Carriers::markupLeaf || carriersNamed() || carriersHolding()
            || rules.failures == PosRowRules::Failures::none;
    }
    // Whether a leaf carries a document by what its text holds, wherever it stands.
    bool carriersHolding() const { return rules.carriers == PosRowRules::Carriers::holdingLeaf; }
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
    bool leafRecordName(const QString &local) const
    {
        if (!named() || leafRecordNames.isEmpty())
            return false;
        const QString lower = local.toLower();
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
// elements named `rules.row`, given to `row`; nothing when there is no such list.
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

// A text that does not read as XML.
class NotXml : public FormatException
{
public:
    using FormatException::FormatException;
};

// The failures of a read, worded as its rules word them.
[[noreturn]] void failMalformed(const PosRowRules &rules, const pugi::xml_parse_result &result)
{
    if (rules.failures == PosRowRules::Failures::repository)
        throw NotXml(QStringLiteral("Resposta XML inválida: %1").arg(QString::fromUtf8(result.description())));
    if (rules.failures == PosRowRules::Failures::parserDescription)
        throw NotXml(QString::fromUtf8(result.description()));
    throw NotXml(QStringLiteral("%1 (offset %2)").arg(QString::fromUtf8(result.description())).arg(qint64(result.offset)));
}

[[noreturn]] void failWithoutElement(const PosRowRules &rules)
{
    throw NotXml(rules.failures == PosRowRules::Failures::repository ? QStringLiteral("Resposta XML inválida: sem elementos")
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

// A piece of text in a buffer that the reader may write into (the parser decodes in place). The byte past its end
// belongs to the buffer too: the text's own NUL, or white space trimmed off.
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

// Parses the text where it lies.
void parseInPlace(pugi::xml_document &doc, Span text, const PosRowRules &rules)
{
    // The parser's own copy of a text ends in a NUL, which changes how it describes a text that breaks off at its
    // end; rules that word the failures as that parse does are given the NUL too. An empty text is no document
    // either way.
    size_t size = text.size;
    if (rules.failures != PosRowRules::Failures::soapReply && text.size > 0) {
        text.data[text.size] = '\0';
        ++size;
    }
    const auto result =
        doc.load_buffer_inplace(text.data, size, pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (!result)
        failMalformed(rules, result);
    if (!doc.document_element())
        failWithoutElement(rules);
}

// One piece of a document's yield, in document order: a row (empty when its element is no row), or a document to
// read in its turn, in place in the buffer or, rarely, copied out.
struct WalkItem
{
    std::optional<PosSoapRow> row;
    Span carried;
    QByteArray owned;
    int rowName = -1;      // the place of the row element's name among the row names, under rules that take them in turn
    size_t parentItem = 0; // for the row of a row parent's child, the item of its parent
};

// What one document holds, gathered in a single walk of its tree (the walk also checks the depth): whether it is a
// fault, the text of its XML_ parts, and in document order its rows and the documents carried as text in it.
class DocumentWalk
{
public:
    using Item = WalkItem;

    explicit DocumentWalk(const WalkRules &rules) : _rules(rules) {}

    bool tooDeep = false;
    bool fault = false;
    bool anyPart = false;
    QByteArray joined;
    std::vector<Item> items;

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
    // What the reader makes of an element of a name; each name of a document is looked at once.
    struct Name
    {
        std::string_view local;
        QString text;
        bool marker;     // marks its element as a row
        bool rowElement; // names an element that is a row
        bool emptyRow;   // names an element that is a row even without child elements
        bool xmlPart;    // a piece of a document split over elements
        bool carrier;    // may carry a document as its text
        bool fault;
        bool rowParent;  // names the parent of rows
        bool leafRecord; // marks a parent all of whose children are leaves as a row
    };

    // An element being walked.
    struct Frame
    {
        size_t serial = 0;
        bool hasElements = false;
        bool marked = false;
        bool rowElement = false;       // its name makes it a row, when it holds a leaf
        bool leafChild = false;        // it has a child element without element children
        bool partField = false;        // one of its child elements is an XML_ element
        bool rowParent = false;        // its name makes its child elements rows
        bool childOfRowParent = false; // its parent's name makes it a row, when it has child elements
        bool branchChild = false;      // it has a child element with element children
        bool leafRecordChild = false;  // it has a leaf child whose name marks a leaf record
        size_t item = 0;               // its place among the items (where its row goes), once it has an element child
        size_t children = 0;           // its element children
        size_t firstField = 0;         // where its fields begin among the fields of the elements being walked
        size_t parentItem = 0;         // its parent's item
    };

    // A field of an element being walked: its name and its text, left where the parser put it until the element
    // turns out to be a row (the document a result element carries is the text of an element that is not).
    struct Field
    {
        size_t id;
        std::string_view raw; // the trimmed text in the buffer, unless it needed decoding of its own
        QString text;         // that decoded text
        bool decoded = false;

        bool blank() const { return decoded ? text.isEmpty() : raw.empty(); }
        QString value() const { return decoded ? text : QString::fromUtf8(raw.data(), qsizetype(raw.size())); }
    };

    size_t _nameOf(const pugi::xml_node &node)
    {
        const std::string_view written = node.name();
        if (const auto known = _ids.find(written); known != _ids.end())
            return known->second;
        const auto colon = written.rfind(':');
        const std::string_view local = colon == std::string_view::npos ? written : written.substr(colon + 1);
        const QString text = QString::fromUtf8(local.data(), qsizetype(local.size()));
        const bool part = _rules.partsApart() && isXmlPart(local);
        _names.push_back({local, text, _rules.markerRows() && WalkRules::among(_rules.markers, local),
                          _rules.everyElementRow() || (_rules.named() && WalkRules::among(_rules.rowNames, local)),
                          _rules.named() && WalkRules::among(_rules.emptyRowNames, local), part,
                          _rules.carriersByName() ? _rules.carrierName(local) : !part,
                          _rules.rules.faultsFail && local == "Fault", _rules.rowParentName(local),
                          _rules.leafRecordName(text)});
        _ids.emplace(written, _names.size() - 1);
        return _names.size() - 1;
    }

    // The element at `depth` and everything inside it, in document order; its field or row goes to `parent`.
    // Recursion ends at the reader's depth limit, far short of the stack's.
    void _element(const pugi::xml_node &node, int depth, Frame *parent)
    {
        if (depth > XmlTree::maxDepth) {
            tooDeep = true;
            return;
        }
        if (parent) {
            ++parent->children;
            if (!parent->hasElements) {
                // Its row, if it turns out to be one, comes before everything found inside it.
                parent->hasElements = true;
                parent->item = items.size();
                items.emplace_back();
            }
        }
        const size_t id = _nameOf(node);
        fault = fault || _names[id].fault;
        Frame frame;
        frame.rowElement = _names[id].rowElement;
        frame.rowParent = _names[id].rowParent;
        frame.childOfRowParent = parent && parent->rowParent;
        frame.parentItem = parent ? parent->item : 0;
        frame.serial = _serial++;
        frame.firstField = _fields.size();
        int texts = 0;
        const char *firstText = nullptr;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            const pugi::xml_node_type type = child.type();
            if (type == pugi::node_element) {
                _element(child, depth + 1, &frame);
            } else if (depth + 1 > XmlTree::maxDepth) {
                tooDeep = true;
            } else if ((type == pugi::node_cdata || type == pugi::node_pcdata) && texts++ == 0) {
                firstText = child.value();
            }
            if (tooDeep)
                return;
        }
        if (frame.hasElements)
            _closeBranch(node, id, frame, parent);
        else
            _closeLeaf(node, id, texts, firstText, parent);
    }

    // The row of the fields from `first` on.
    PosSoapRow _row(size_t first) const
    {
        PosSoapRow row;
        row.reserve(qsizetype(_fields.size() - first));
        for (size_t i = first; i < _fields.size(); ++i)
            row.append(_names[_fields[i].id].text, _fields[i].value());
        return row;
    }

    void _closeBranch(const pugi::xml_node &node, size_t id, const Frame &frame, Frame *parent)
    {
        const Name &name = _names[id];
        const int rank = _rules.named() ? _namedRank(name, frame) : -1;
        const bool row = _rules.markerRows() ? frame.marked : _rules.named() ? rank >= 0 : true;
        if (row && _fields.size() > frame.firstField) {
            PosSoapRow made = _row(frame.firstField);
            if (_rules.readsChildRows())
                readChildRows(node, _rules.rules.childRows, made);
            _keep(items[frame.item], name, std::move(made), rank);
            items[frame.item].parentItem = frame.parentItem;
            if (_rules.rowFieldsAreText()) // what its fields begin with is text
                items.erase(std::remove_if(items.begin() + qsizetype(frame.item) + 1, items.end(),
                                           [](const Item &item) { return !item.row; }),
                            items.end());
        }
        _fields.resize(frame.firstField);
        if (name.carrier && _rules.carriersNamed())
            _carried(node, nullptr); // all the text inside it
        if (parent)
            parent->branchChild = true;
        if (_rules.everyChildField() && parent && (parent->rowElement || parent->childOfRowParent)) {
            // Under these rules an element with elements of its own is a field of its row too, of all the text
            // inside it.
            _field(Field{id, {}, XmlTree::innerText(node).trimmed(), true}, *parent);
            parent->partField = parent->partField || (name.xmlPart && !_rules.partsAreFields());
        }
    }

    void _closeLeaf(const pugi::xml_node &node, size_t id, int texts, const char *firstText, Frame *parent)
    {
        const Name &name = _names[id];
        if (parent) {
            parent->leafChild = true;
            parent->leafRecordChild = parent->leafRecordChild || name.leafRecord;
        }
        // The common text, a single one, trimmed where it lies; anything else is gathered and trimmed by QString.
        Span single;
        const bool inPlace = texts == 0
            || (texts == 1 && trimAscii(single = {const_cast<char *>(firstText), std::strlen(firstText)}));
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
            _carried(node, texts == 1 && inPlace ? &single : nullptr);
    }

    // The place of a named row's kind among those taken in turn: the row names, then the children of row parents,
    // then leaf records; -1 when the element is no row.
    int _namedRank(const Name &name, const Frame &frame) const
    {
        if (frame.partField)
            return -1;
        if (frame.rowElement && (frame.leafChild || !_rules.rules.namedNeedsLeaf))
            return _rules.rowNameRank(name.local);
        if (frame.childOfRowParent)
            return _rules.parentRowRank();
        if (frame.leafRecordChild && !frame.branchChild && frame.children >= 2)
            return _rules.leafRecordRank();
        return -1;
    }

    // The row of an element, when the rules keep it, in its item; `rank` is the place of its kind among those taken
    // in turn, when known (else its name's place among the row names).
    void _keep(Item &item, const Name &name, PosSoapRow row, int rank = -1)
    {
        if (_rules.rules.keepRow && !_rules.rules.keepRow(name.text, row))
            return;
        if (_rules.rules.rowNamesInTurn)
            item.rowName = rank >= 0 ? rank : _rules.rowNameRank(name.local);
        item.row = std::move(row);
    }

    // Adds the field to the element's own. A name met again in the same element keeps its place and takes the
    // later text (or as the rules weigh repeated names); only a name that this element took before needs looking
    // for, so that a row of many names reads in linear time.
    void _field(Field field, const Frame &parent)
    {
        if (_rules.firstNotBlank() && field.blank())
            return; // a blank text is no field under these rules
        const size_t id = field.id;
        if (id >= _takenBy.size())
            _takenBy.resize(_names.size(), 0);
        if (_takenBy[id] == parent.serial + 1) {
            for (size_t i = parent.firstField; i < _fields.size(); ++i) {
                if (_fields[i].id == id) {
                    if (_rules.firstFilled() || _rules.joinsRepeated())
                        _repeated(_fields[i], std::move(field));
                    else if (!_rules.keepsFirst())
                        _fields[i] = std::move(field);
                    return;
                }
            }
        }
        _fields.push_back(std::move(field));
        _takenBy[id] = parent.serial + 1;
    }

    // A name met again under the rules that weigh every text of it: the first that is not blank, or all of them
    // joined.
    void _repeated(Field &earlier, Field later)
    {
        if (_rules.firstFilled()) {
            if (earlier.blank() && !later.blank())
                earlier = std::move(later);
            return;
        }
        if (later.blank())
            return;
        earlier.text = earlier.value() + later.value();
        earlier.decoded = true;
    }

    // A document carried as the text of an element: the usual carrier holds it as one text, which is read where
    // the parser left it (`single`, already trimmed).
    void _carried(const pugi::xml_node &node, const Span *single)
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

    const WalkRules &_rules;
    std::vector<Field> _fields;
    size_t _serial = 0;
    std::vector<Name> _names;
    std::unordered_map<std::string_view, size_t> _ids; // by the name as written
    // For each name, one past the serial of the last element that took it as a field.
    std::vector<size_t> _takenBy;
};

void readSpan(Span text, int depth, const WalkRules &rules, QList<PosSoapRow> &rows);

void readOwned(QByteArray text, int depth, const WalkRules &rules, QList<PosSoapRow> &rows)
{
    char *data = text.data(); // detaches: the parser writes into its buffer
    readSpan({data, size_t(text.size())}, depth, rules, rows);
}

// A carried document's rows, added to `rows`; under rules that pass over a carried document that cannot be read (or
// a text that does not read as XML), false (and nothing added) for one.
bool readCarried(WalkItem &item, int depth, const WalkRules &rules, QList<PosSoapRow> &rows)
{
    try {
        if (item.carried.data)
            readSpan(item.carried, depth, rules, rows);
        else if (!item.owned.isEmpty())
            readOwned(std::move(item.owned), depth, rules, rows);
    } catch (const NotXml &) {
        if (!rules.rowFieldsAreText() && !rules.carriedFailuresPassed())
            throw;
        return false;
    } catch (const PosError &) {
        if (!rules.carriedFailuresPassed())
            throw;
        return false;
    }
    return true;
}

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
    std::vector<PosSoapRow> sorted;
    sorted.reserve(byParent.size());
    for (const size_t i : byParent)
        sorted.push_back(std::move(*items[i].row));
    for (size_t k = 0; k < places.size(); ++k)
        items[places[k]].row = std::move(sorted[k]);
}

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

// The document's own rows when it has any, else those of the first document carried in it that gives some.
void readFirstWithRows(DocumentWalk &walk, int depth, const WalkRules &rules, QList<PosSoapRow> &rows)
{
    const auto hasRow = [](const WalkItem &item) { return item.row.has_value(); };
    if (std::any_of(walk.items.begin(), walk.items.end(), hasRow)) {
        for (WalkItem &item : walk.items)
            if (item.row)
                rows.append(std::move(*item.row));
        return;
    }
    for (WalkItem &item : walk.items) {
        QList<PosSoapRow> carried;
        if (readCarried(item, depth + 1, rules, carried) && !carried.isEmpty()) {
            rows.append(std::move(carried));
            return;
        }
    }
}

// Reads the rows of the document in `text`, a span of a buffer that outlives the call and that the parser may
// write into: a document carried inside it is parsed where it lies, not copied out.
void readSpan(Span text, int depth, const WalkRules &rules, QList<PosSoapRow> &rows)
{
    if (depth >= std::min(rules.rules.levels, 9)) {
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
    DocumentWalk walk(rules);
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
            QByteArray joined = trimmedUtf8(walk.joined);
            if (!joined.isEmpty()) // an empty result carries no rows
                readOwned(std::move(joined), depth + 1, rules, rows);
        }
    }
    if (rules.rules.firstDocumentWithRows) {
        readFirstWithRows(walk, depth, rules, rows);
        return;
    }
    rows.reserve(rows.size() + qsizetype(walk.items.size()));
    for (WalkItem &item : walk.items) {
        if (item.row)
            rows.append(std::move(*item.row));
        else
            readCarried(item, depth + 1, rules, rows);
    }
}

} // namespace

PosSoapRow::PosSoapRow(std::initializer_list<Entry> entries)
{
    for (const auto &[name, value] : entries)
        set(name, value);
}

PosSoapRow::PosSoapRow(const PosSoapRow &model, const QList<QString> &values)
{
    Q_ASSERT(values.size() <= model.size());
    _fields.reserve(values.size());
    for (qsizetype i = 0; i < values.size(); ++i)
        _fields.append({model.nameAt(i), values[i]});
}

void PosSoapRow::set(const QString &name, const QString &value)
{
    if (const qsizetype place = placeOf(name); place >= 0)
        _fields[place].second = value;
    else
        append(name, value);
}

qsizetype PosSoapRow::placeOf(QStringView name) const
{
    for (qsizetype i = 0; i < _fields.size(); ++i)
        if (_fields[i].first == name)
            return i;
    return -1;
}

QString PosSoapRow::value(const QString &name, const QString &fallback) const
{
    const qsizetype place = placeOf(name);
    return place >= 0 ? _fields[place].second : fallback;
}

QStringList PosSoapRow::keys() const
{
    QStringList names;
    names.reserve(_fields.size());
    for (const Entry &field : _fields)
        names.append(field.first);
    return names;
}

bool PosSoapRow::hasShape(const Shape &shape) const
{
    if (shape._names.size() != _fields.size())
        return false;
    for (qsizetype i = 0; i < _fields.size(); ++i)
        if (_fields[i].first != shape._names[i])
            return false;
    return true;
}

void PosSoapRow::setChildRows(QList<PosSoapRow> rows)
{
    _childRows = std::move(rows);
    _holdsChildRows = true;
}

bool PosSoapRow::operator==(const PosSoapRow &other) const
{
    return _fields == other._fields && _holdsChildRows == other._holdsChildRows && _childRows == other._childRows;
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
        r.carriers = Carriers::leafBesideRows;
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
    QByteArray utf8 = reply.toUtf8();
    const WalkRules walkRules(rules);
    QList<PosSoapRow> rows;
    try {
        readOwned(std::move(utf8), 0, walkRules, rows);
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
