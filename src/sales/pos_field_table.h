#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// A table from element name to text that keeps its names in the order they were first met. Setting a name that is
// already present replaces its text in place.
class PosFieldTable
{
public:
    using Entry = std::pair<QString, QString>;

    PosFieldTable() = default;
    PosFieldTable(std::initializer_list<Entry> entries);

    bool contains(const QString &name) const { return _index.contains(name); }
    // The text of the name, or nothing when the name is not in the table.
    std::optional<QString> find(const QString &name) const;
    // The text of the name, "" when absent.
    QString value(const QString &name) const { return find(name).value_or(QString()); }
    void set(const QString &name, const QString &text);

    const QList<Entry> &entries() const { return _entries; }
    qsizetype size() const { return _entries.size(); }
    bool isEmpty() const { return _entries.isEmpty(); }

    bool operator==(const PosFieldTable &other) const { return _entries == other._entries; }

private:
    QList<Entry> _entries;
    QHash<QString, qsizetype> _index;
};

// Server element names compared loosely: every character outside ASCII A-Z, a-z and 0-9 removed, the rest in lower
// case ("UE.Empresa.Cabecalho" and "ue_empresa_cabecalho" are one name; "Cabeçalho" becomes "cabealho").
QString normalizeFieldName(const QString &name);
