#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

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
    bool isEmpty() const { return _values.isEmpty(); }
    Entries entries() const { return Entries(*this); }

    bool operator==(const PosSoapRow &other) const;

private:
    // The names of a row's fields, in order; shared by rows whose names begin alike.
    struct Names
    {
        QStringList names;
        // Name to place, kept once the list grows wide, so that reading a row stays linear in its size.
        QHash<QString, qsizetype> index;
        // Where the search for the next name starts: readers mostly ask for the fields of every row in one order.
        mutable std::atomic<qsizetype> next{0};

        qsizetype find(const QString &name, qsizetype within) const;
        void add(const QString &name);
    };

    // The place of `name` in the row, or -1.
    qsizetype _find(const QString &name) const;
    // The names, ready to take one more at the row's end.
    Names &_namesToExtend();

    std::shared_ptr<Names> _names;
    QList<QString> _values;
};

// Every row of a reply, whatever its shape: plain child elements of a row element, an XML document carried as
// escaped text in a "...Result" element, or a document split over elements named "XML_...". Only elements
// holding one of Referencia, Talao, Tipo_Documento or Numero_Documento count as rows. A SOAP fault, and XML
// nested deeper than the reader follows, raise FormatException; so does text that is not well-formed XML.
QList<PosSoapRow> readPosSoapRows(const QString &reply);
