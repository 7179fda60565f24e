#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <QStringView>

#include <functional>
#include <utility>
#include <vector>

// One row of a reply: its fields, element names with their trimmed texts, in the order the names were first met.
class PosSoapRow
{
public:
    using Entry = QPair<QString, QString>; // the name, the text

    // What a row's names are: rows of one shape hold the same names in the same places, so that what a reader works
    // out from the names of one (where the fields it wants lie) holds for all of them.
    class Shape
    {
    public:
        Shape() = default;

    private:
        friend class PosSoapRow;
        explicit Shape(QStringList names) : _names(std::move(names)) {}
        QStringList _names;
    };

    PosSoapRow() = default;
    PosSoapRow(std::initializer_list<Entry> entries);
    // A row of the names of `model`, in its order, and these values (no more of them than it has names).
    PosSoapRow(const PosSoapRow &model, const QList<QString> &values);

    // Room for that many fields, to fill without growing.
    void reserve(qsizetype fields) { _fields.reserve(fields); }
    // Sets the value; a name met again keeps its place and takes the later value.
    void set(const QString &name, const QString &value);
    // Adds a name the row does not hold yet, without looking for it (for a reader that knows).
    void append(const QString &name, QString value) { _fields.emplaceBack(name, std::move(value)); }
    bool contains(const QString &name) const { return placeOf(name) >= 0; }
    QString value(const QString &name, const QString &fallback = {}) const;
    QStringList keys() const;
    qsizetype size() const { return _fields.size(); }
    bool isEmpty() const { return _fields.isEmpty(); }
    // The fields in order, as (name, text) pairs.
    const QList<Entry> &entries() const { return _fields; }

    Shape shape() const { return Shape(keys()); }
    bool hasShape(const Shape &shape) const;
    // The place of the field of that name, -1 when the row holds none; the text and the name at a place (0 to
    // size() - 1).
    qsizetype placeOf(QStringView name) const;
    const QString &valueAt(qsizetype place) const { return _fields[place].second; }
    const QString &nameAt(qsizetype place) const { return _fields[place].first; }

    // The rows inside this row's element, under rules that read rows in rows (PosRowRules::childRows): whether its
    // element held a list of them (an empty list counts), and the rows of that list in order.
    bool holdsChildRows() const { return _holdsChildRows; }
    const QList<PosSoapRow> &childRows() const { return _childRows; }
    void setChildRows(QList<PosSoapRow> rows);

    bool operator==(const PosSoapRow &other) const;

private:
    QList<Entry> _fields;
    QList<PosSoapRow> _childRows;
    bool _holdsChildRows = false;
};

// What a reader works out from the names of a row alone (the places of the fields it wants), worked out once for
// each shape of row it meets rather than for every row: the rows of a reply come in a few shapes. A few shapes are
// kept, the one met last looked at first; a reply of many shapes only works them out more often.
template<typename T>
class PosSoapRowShapes
{
public:
    // What `make(row)` gives for rows of this row's shape; valid until the next call.
    template<typename Make>
    const T &of(const PosSoapRow &row, Make &&make)
    {
        if (_last < _kept.size() && row.hasShape(_kept[_last].first))
            return _kept[_last].second;
        for (size_t i = 0; i < _kept.size(); ++i)
            if (row.hasShape(_kept[i].first)) {
                _last = i;
                return _kept[i].second;
            }
        if (_kept.size() < kept) {
            _kept.emplace_back(row.shape(), make(row));
            _last = _kept.size() - 1;
        } else {
            _last = _replaced;
            _replaced = (_replaced + 1) % kept;
            _kept[_last] = {row.shape(), make(row)};
        }
        return _kept[_last].second;
    }

private:
    static constexpr size_t kept = 8;
    std::vector<std::pair<PosSoapRow::Shape, T>> _kept;
    size_t _last = 0;
    size_t _replaced = 0;
};

// How a reader of reply rows reads a reply. Every reader follows the same shapes (plain child elements of a row
// element, an XML document carried as the text of an element, escaped or not, a document split over elements
// named "XML_..."); the readers differ in which elements make a row, what an XML_ element is, which elements carry
// a document, how deep they follow and how they fail. `replyRows()` are the rules `readPosSoapRows(reply)` reads by,
// `ticketRows()` those of the classic front's ticket and table rows.
struct PosRowRules
{
    // The settings the readers of the back office's company documents share (a data set of rows in the result or
    // carried in a leaf): XML_ leaves read as any other element, a text nested too deep gives nothing, a Fault read
    // as any other element, every top element read, no second escaping, and the first document that has rows read.
    static PosRowRules companyDocuments();

    // Which elements are rows.
    enum class RowElements {
        // An element whose leaf children include one named in `markers`; its leaf children are its fields.
        holdingMarker,
        // An element whose local name is in `rowNames` and of whose child elements at least one is a leaf; every
        // child element is a field, with the whole text inside it.
        named,
        // Every element with child elements; every child element is a field, with the whole text inside it (the
        // reader's caller picks the rows it wants).
        anyWithElements,
    };
    // Which text a field keeps when its row names it more than once.
    enum class FieldValues {
        last,          // the later text, in the earlier place; blank texts are fields too
        firstNotBlank, // the first text that is not blank; a blank text is no field
        first,         // the first text, blank or not
        // The first text that is not blank, in the earlier place; a name whose texts are all blank is a blank field.
        firstFilled,
        // Every text of the name, each trimmed, joined without separator in the earlier place.
        joined,
    };
    // What an element whose local name begins with "XML_" is.
    enum class XmlParts {
        // Any such element is a piece of a document split over them; the pieces, joined and trimmed, are read
        // when not blank. An element of that name is never a field.
        anyElement,
        // Only such leaves are pieces, joined as they stand and read whatever they give (a blank join is not a
        // document). A row one of whose fields is so named is not a row.
        leavesDroppingRows,
        // Nothing apart: such an element is read as any other.
        ordinary,
        // Only such leaves are pieces, joined as they stand and read whatever they give; each is also a field of its
        // row, as any leaf.
        leavesAsFields,
    };
    // Which elements carry a document as their text (when its trimmed text begins with "<" or "&lt;").
    enum class Carriers {
        resultElements, // leaves named "string", "return" or ending in "Result"
        anyLeaf,        // every leaf that is not an XML_ piece
        // Every leaf that is not an XML_ piece and not a field of a row (a row's field is text, whatever it begins
        // with); a carried document that cannot be read is text too, passed over, the rows read before it kept.
        leafBesideRows,
        // Every leaf whose trimmed text begins with "<" and holds a ">" (escaped text is not a document); a carried
        // document that cannot be read is passed over, the rows read before it kept.
        markupLeaf,
        // The same of the elements named in `carrierNames`, with child elements or without (all the text inside).
        named,
        // Every leaf whose trimmed text holds one of `carriedHolds`, wherever it stands in it (escaped text is not a
        // document); a carried document that cannot be read is passed over, the rows read before it kept.
        holdingLeaf,
    };
    // What a reply nested deeper than `levels` documents gives.
    enum class Deeper { fails, givesNothing };
    // How the failures read.
    enum class Failures {
        // FormatException: "O servidor devolveu um erro SOAP." for a fault (the session's end when its text names
        // POS_SESSION_EXPIRED), the parser's description and offset for text that is not well-formed.
        soapReply,
        // A fault is a StateError "O servidor SOAP devolveu um erro."; text that is not well-formed a
        // FormatException "Resposta XML inválida: " and the parser's description.
        repository,
        // FormatException as XmlTree::parseOrThrow words them: the parser's description and offset, "Resposta XML
        // demasiado profunda"; a fault is read as any other element.
        parser,
        // The same, a text that is not well-formed told by the parser's description alone.
        parserDescription,
        // No failure: a reply that cannot be read gives no rows, a carried document that cannot be read none of
        // its own.
        none,
    };

    RowElements rowElements = RowElements::holdingMarker;
    QStringList markers;
    QStringList rowNames;
    bool namedNeedsLeaf = true; // a named row needs a leaf among its child elements (else any child element will do)
    // Of `rowNames`, those whose element is a row even without child elements (a row of no fields, then).
    QStringList emptyRowNames;
    // A document's rows are those of the first of `rowNames` that names any of them (after `keepRow`); else every
    // named row.
    bool rowNamesInTurn = false;
    FieldValues fieldValues = FieldValues::last;
    XmlParts xmlParts = XmlParts::anyElement;
    Carriers carriers = Carriers::resultElements;
    // When not empty, a carried text is read as a document only when it holds one of these texts as well.
    QStringList carriedHolds;
    QStringList carrierNames; // the carriers under Carriers::named
    int levels = 9; // documents inside documents read, at most nine: the reply is level 0
    Deeper deeper = Deeper::fails;
    bool faultsFail = true;        // a reply holding an element named "Fault" fails; else it is read as any other
    bool allTopElements = false;   // elements beside the document element are read too (else only the first)
    bool escapedDocuments = true;  // a text beginning with "&lt;" is a document escaped once more
    bool blankIsNothing = false;   // a blank text gives no rows (else it is not well-formed)
    // A document is parsed with the white space around its text, as it came: the parser then describes text that is
    // not well-formed as a parse of the text as it stands would (the rows are the same either way).
    bool parsedUntrimmed = false;
    // The rows of the first document that has any: a document's own rows, or else those of the first document
    // carried in it that gives some (else every document's rows, in document order).
    bool firstDocumentWithRows = false;
    // The documents carried in a document are read only when it has no rows of its own.
    bool carriedWithoutRows = false;
    Failures failures = Failures::soapReply;
    // When not empty, a fault is a FormatException of this text (a PosFailure::fault) however the failures read.
    QString faultText;
    // When not empty, a reply nested deeper than `levels` that fails is a FormatException of this text (a
    // PosFailure::malformed).
    QString tooNestedText;
    // Under RowElements::named, rows besides those of `rowNames`, after them when the names are taken in turn: first
    // every element with child elements whose parent is named in `rowParentNames`, then every element of two or more
    // child elements, all of them leaves, one of whose local names holds one of `leafRecordNames` in any letter case.
    // Every child element of such a row is a field, with the whole text inside it. Taken in turn, the rows of row
    // parents' children come parent by parent, in the parents' order.
    QStringList rowParentNames;
    QStringList leafRecordNames;
    // When set, a row is kept only when this holds for it and the local name of its element; a document whose rows
    // are all dropped has none (so that, under firstDocumentWithRows, the documents carried in it are read in its
    // place).
    std::function<bool(const QString &element, const PosSoapRow &row)> keepRow;

    // Rows inside rows: in the element of a row, the first child element named `list` holds the row's own rows
    // (PosSoapRow::childRows), one for each of its child elements named `row`, whose fields are all their child
    // elements, each of all the text inside it, trimmed, a repeated name taking its later text. Local names; none
    // while `row` is empty.
    struct ChildRows
    {
        QString list;
        QString row;
    };
    ChildRows childRows;

    // Rows are elements holding a Referencia, Talao, Tipo_Documento or Numero_Documento; nine levels, then a
    // format failure.
    static const PosRowRules &replyRows();
    // Rows are the Table and Empresa elements; six levels, below which nothing is read; every leaf beside the rows
    // may carry a document.
    static const PosRowRules &ticketRows();
};

// Every row of a reply, whatever its shape: plain child elements of a row element, an XML document carried as
// escaped text in a "...Result" element, or a document split over elements named "XML_...". Only elements
// holding one of Referencia, Talao, Tipo_Documento or Numero_Documento count as rows. A SOAP fault, and XML
// nested deeper than the reader follows, raise FormatException; so does text that is not well-formed XML.
QList<PosSoapRow> readPosSoapRows(const QString &reply);
// The rows of a reply as `rules` read them.
QList<PosSoapRow> readPosSoapRows(const QString &reply, const PosRowRules &rules);
