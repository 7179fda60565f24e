#pragma once

#include "pos_soap_rows.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// A reply flattened to a table of element name to text, names in the order first met. The ticket edits and the
// readers of issued documents look their fields up in it.
class PosReplyFields
{
public:
    using Entry = std::pair<QString, QString>;

    PosReplyFields() = default;
    PosReplyFields(std::initializer_list<Entry> entries);

    // Every leaf element of the reply, of XML carried as text inside it and of XML carried as text inside that
    // (three levels): local name to trimmed inner text. The first value of a name that is not zero-like wins; a
    // zero-like value yields to a later one that is not. A reply that is not well-formed XML raises a
    // FormatException with the parser's description; nested text that does not parse is skipped. An empty reply
    // gives an empty table.
    static PosReplyFields parse(const QString &reply);

    // Zero-like: after upper-casing and removing every "ATCUD" and ":", empty or a decimal number equal to zero
    // ("0", "0,00", "-0", "ATCUD:0").
    static bool isZeroLike(const QString &text);

    bool contains(const QString &name) const { return _index.contains(name); }
    std::optional<QString> find(const QString &name) const;
    // The text of the name, "" when absent.
    QString value(const QString &name) const { return find(name).value_or(QString()); }
    // Sets the text of a name; a name already present keeps its place.
    void set(const QString &name, const QString &text);
    // Adds a text as the reading does: a name not yet held, or held with a blank or zero-like text, takes it (a
    // zero-like text only in place of a blank one); a name already present keeps its place.
    void store(const QString &name, const QString &text);

    const QList<Entry> &entries() const { return _entries; }
    qsizetype size() const { return _entries.size(); }
    bool isEmpty() const { return _entries.isEmpty(); }

    bool operator==(const PosReplyFields &other) const { return _entries == other._entries; }

private:
    // `seen`: each XML text collected so far and the least depth it was collected at. The same text again at that
    // depth or deeper adds nothing (a value once stored is only ever replaced by one that is not zero-like), so
    // it is parsed once.
    void _collect(const QString &text, int depth, bool nested, QHash<QString, int> &seen);

    QList<Entry> _entries;
    QHash<QString, qsizetype> _index;
};

// A reply's rows as readPosSoapRows(reply, rules) gives them and its flat table as PosReplyFields::parse(reply)
// gives it, failing as the one and then the other would.
struct PosRowsAndFields
{
    QList<PosSoapRow> rows;
    PosReplyFields fields;
};
PosRowsAndFields readPosSoapRowsAndFields(const QString &reply, const PosRowRules &rules = PosRowRules::replyRows());
