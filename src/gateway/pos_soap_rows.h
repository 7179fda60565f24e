#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class PosSoapRowWriter;

// One row of a reply: element names to their trimmed texts, in the order the names were first met. The rows of one
// table name the same fields in the same order, so a row holds its values and shares the list of names (and, for
// wide rows, their index) with the rows read before it; changing a row's names gives it a list of its own.
class PosSoapRow
{
public:
    // One field as the entries give it.
    struct Entry
    {
        const QString &first;  // the name
        const QString &second; // the text
    };

    // The fields in order, as (name, text) pairs.
    class Entries
    {
    public:
        class const_iterator
        {
        public:
            using value_type = Entry;
            using difference_type = qsizetype;
            const_iterator(const PosSoapRow *row, qsizetype at) : _row(row), _at(at) {}
            Entry operator*() const { return {_row->_names->names[_at], _row->_values[_at]}; }
            const_iterator &operator++()
            {
                ++_at;
                return *this;
            }
            bool operator==(const const_iterator &other) const { return _at == other._at; }

        private:
            const PosSoapRow *_row;
            qsizetype _at;
        };
        using iterator = const_iterator;

        explicit Entries(const PosSoapRow &row) : _row(row) {}
        const_iterator begin() const { return {&_row, 0}; }
        const_iterator end() const { return {&_row, _row.size()}; }
        qsizetype size() const { return _row.size(); }
        bool isEmpty() const { return _row.isEmpty(); }
        Entry first() const { return *begin(); }

    private:
        const PosSoapRow &_row;
    };

    // What a row's names are: rows of one shape hold the same names in the same places, so that what a reader works
    // out from the names of one (where the fields it wants lie) holds for all of them. A shape held keeps those
    // names as they are.
    class Shape
    {
    public:
        Shape() = default;

    private:
        friend class PosSoapRow;
        Shape(std::shared_ptr<const void> names, qsizetype size) : _names(std::move(names)), _size(size) {}
        std::shared_ptr<const void> _names;
        qsizetype _size = 0;
    };

    PosSoapRow() = default;
    PosSoapRow(std::initializer_list<QPair<QString, QString>> entries);
    // A row of the names of `model`, in its order, and these values (no more of them than it has names).
    PosSoapRow(const PosSoapRow &model, QList<QString> values);

    // Room for that many fields, to fill without growing.
    void reserve(qsizetype fields);
    // Sets the value; a name met again keeps its place and takes the later value.
    void set(const QString &name, const QString &value);
    // Adds a name the row does not hold yet, without looking for it (for a reader that knows).
    void append(const QString &name, const QString &value);
    bool contains(const QString &name) const;
    QString value(const QString &name, const QString &fallback = {}) const;
    QStringList keys() const;
    qsizetype size() const { return _values.size(); }
    bool isEmpty() const { return _values.size() == 0; }
    Entries entries() const { return Entries(*this); }

    Shape shape() const { return Shape(_names, size()); }
    bool hasShape(const Shape &shape) const { return _names.get() == shape._names.get() && size() == shape._size; }
    // The place of the field of that name, -1 when the row holds none; the text and the name at a place (0 to
    // size() - 1).
    qsizetype placeOf(const QString &name) const { return _find(name); }
    const QString &valueAt(qsizetype place) const { return _values[place]; }
    const QString &nameAt(qsizetype place) const { return _names->names[place]; }

    // The rows inside this row's element, under rules that read rows in rows (PosRowRules::childRows): whether its
    // element held a list of them (an empty list counts), and the rows of that list in order.
    bool holdsChildRows() const { return bool(_childRows); }
    const QList<PosSoapRow> &childRows() const;
    void setChildRows(QList<PosSoapRow> rows);

    bool operator==(const PosSoapRow &other) const;

private:
    friend class PosSoapRowWriter;

    // The texts of a row: a run of strings in a block. The rows a reader makes one after another share blocks (see
    // PosSoapRowWriter); a row changed while others hold its block moves its texts to a block of its own first.
    class Values
    {
    public:
        Values() = default;
        explicit Values(QList<QString> values);
        Values(const Values &other) noexcept : _block(other._block), _at(other._at), _size(other._size)
        {
            if (_block)
                _block->refs.fetch_add(1, std::memory_order_relaxed);
        }
        Values(Values &&other) noexcept
            : _block(std::exchange(other._block, nullptr)), _at(std::exchange(other._at, nullptr)),
              _size(std::exchange(other._size, 0))
        {
        }
        Values &operator=(const Values &other) noexcept
        {
            Values copy(other);
            swap(copy);
            return *this;
        }
        Values &operator=(Values &&other) noexcept
        {
            Values moved(std::move(other));
            swap(moved);
            return *this;
        }
        ~Values()
        {
            if (_block)
                Block::release(_block);
        }
        void swap(Values &other) noexcept
        {
            std::swap(_block, other._block);
            std::swap(_at, other._at);
            std::swap(_size, other._size);
        }

        qsizetype size() const { return _size; }
        const QString &operator[](qsizetype place) const { return _at[place]; }
        bool operator==(const Values &other) const;

        void reserve(qsizetype size);
        void append(const QString &value);
        QString &toChange(qsizetype place);

        // A block of strings, of which the first `used` are made; it goes with the last holder of a run of it.
        struct Block
        {
            std::atomic<qsizetype> refs{1};
            qsizetype used = 0;
            qsizetype capacity = 0;

            QString *strings() { return reinterpret_cast<QString *>(this + 1); }
            static Block *make(qsizetype capacity);
            static void release(Block *block) noexcept;
        };

    private:
        friend class ::PosSoapRowWriter;
        Values(Block *block, QString *at, qsizetype size) : _block(block), _at(at), _size(size) {}
        // The texts in a block of their own (this one alone holding it) with room for `capacity`.
        void _own(qsizetype capacity);

        Block *_block = nullptr;
        QString *_at = nullptr;
        qsizetype _size = 0;
    };

    // The names of a row's fields, in order; shared by rows whose names begin alike.
    struct Names
    {
        QStringList names;
        // Name to place, kept once the list grows wide, so that reading a row stays linear in its size.
        QHash<QString, qsizetype> index;
        // Where the search for the next name starts: readers mostly ask for the fields of every row in one order.
        mutable std::atomic<qsizetype> next{0};
        // A bit for each name held, by its length and end characters: a name whose bit is clear is not held, so
        // that asking a row for names it lacks (a reader trying each name a value goes by) costs no search.
        std::array<quint64, 4> held{};

        static unsigned bitOf(const QString &name);

        qsizetype find(const QString &name, qsizetype within) const;
        void add(const QString &name);
    };

    // The place of `name` in the row, or -1.
    qsizetype _find(const QString &name) const;
    // The names, ready to take one more at the row's end.
    Names &_namesToExtend();

    std::shared_ptr<Names> _names;
    Values _values;
    std::shared_ptr<const QList<PosSoapRow>> _childRows; // none unless the rules read rows in rows
};

// Rows a reader makes one after another, their texts in blocks they share: one allocation for the texts of many rows
// rather than one for each (the rows of a reply are mostly made, kept and let go together). A block goes once the
// last row holding texts of it goes; a row changed meanwhile moves its texts to a block of its own. The blocks begin
// at a row's texts and double up to about 24 KiB of strings. Each row's reference to its block is taken from a
// few dozen taken at once, which are given back when the block is full or the writer goes.
class PosSoapRowWriter
{
public:
    PosSoapRowWriter() = default;
    PosSoapRowWriter(const PosSoapRowWriter &) = delete;
    PosSoapRowWriter &operator=(const PosSoapRowWriter &) = delete;
    ~PosSoapRowWriter() { _let(); }

    // The `size` texts of the next row, null strings to set; valid until row().
    QString *texts(qsizetype size);
    // The row of the names of `model`, in its order, and the texts just set (no more of them than it has names).
    PosSoapRow row(const PosSoapRow &model);

private:
    using Block = PosSoapRow::Values::Block;
    // Gives back the spare references and lets the block go.
    void _let() noexcept;

    Block *_block = nullptr;
    qsizetype _spare = 0;
    QString *_next = nullptr; // the texts of the next row
    qsizetype _nextSize = 0;
    qsizetype _nextCapacity = 0;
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
    // Rows are the Table and Empresa elements; six levels, below which nothing is read; every leaf may carry a
    // document.
    static const PosRowRules &ticketRows();
};

// Every row of a reply, whatever its shape: plain child elements of a row element, an XML document carried as
// escaped text in a "...Result" element, or a document split over elements named "XML_...". Only elements
// holding one of Referencia, Talao, Tipo_Documento or Numero_Documento count as rows. A SOAP fault, and XML
// nested deeper than the reader follows, raise FormatException; so does text that is not well-formed XML.
QList<PosSoapRow> readPosSoapRows(const QString &reply);
// The rows of a reply as `rules` read them. The usual shape of a table read is scanned in the reply's text; any
// other is read as a tree.
QList<PosSoapRow> readPosSoapRows(const QString &reply, const PosRowRules &rules);
