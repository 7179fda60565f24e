#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One row of a reply: element names to their trimmed texts, in the order the names were first met.
class PosSoapRow
{
public:
    PosSoapRow() = default;
    PosSoapRow(std::initializer_list<QPair<QString, QString>> entries);

    // Room for that many fields, to fill without growing.
    void reserve(qsizetype fields);
    // Sets the value; a name met again keeps its place and takes the later value.
    void set(const QString &name, const QString &value);
    // Adds a name the row does not hold yet, without looking for it (for a reader that knows).
    void append(const QString &name, const QString &value);
    bool contains(const QString &name) const;
    QString value(const QString &name, const QString &fallback = {}) const;
    QStringList keys() const;
    qsizetype size() const { return _entries.size(); }
    bool isEmpty() const { return _entries.isEmpty(); }
    const QList<QPair<QString, QString>> &entries() const { return _entries; }

    bool operator==(const PosSoapRow &other) const { return _entries == other._entries; }

private:
    // The place of `name` in the entries, or -1.
    qsizetype _find(const QString &name) const;

    QList<QPair<QString, QString>> _entries;
    // Name to place, kept once a row grows wide, so that reading a row stays linear in its size.
    QHash<QString, qsizetype> _index;
};

// Every row of a reply, whatever its shape: plain child elements of a row element, an XML document carried as
// escaped text in a "...Result" element, or a document split over elements named "XML_...". Only elements
// holding one of Referencia, Talao, Tipo_Documento or Numero_Documento count as rows. A SOAP fault, and XML
// nested deeper than the reader follows, raise FormatException; so does text that is not well-formed XML.
QList<PosSoapRow> readPosSoapRows(const QString &reply);
