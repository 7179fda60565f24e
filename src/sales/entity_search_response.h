#pragma once

#include "entity_records.h"

#include <QList>
#include <QString>

#include <memory>
#include <pugixml.hpp>
#include <vector>

// The entity rows found in a server reply. The rows are elements of the reply, or of XML documents that the
// reply carries as text; this object keeps those documents alive for as long as the rows are used.
class EntitySearchRows
{
public:
    const std::vector<pugi::xml_node> &rows() const { return _rows; }
    bool isEmpty() const { return _rows.empty(); }
    qsizetype size() const { return qsizetype(_rows.size()); }

    // The fields of every row, in order (see entityRowFields).
    QList<EntityFields> fields() const;

private:
    friend EntitySearchRows entitySearchRows(const QString &reply);

    std::vector<std::shared_ptr<pugi::xml_document>> _documents;
    std::vector<pugi::xml_node> _rows;
};

// The entity rows of a reply, in document order: its `Table` elements; when it has none, its `Empresa` elements
// that hold an entity code and a name or tax id; when it has neither, the rows of the first XML text inside it that
// has some, followed down to three levels of nesting. Raises FormatException with the parser's description when
// the reply itself is not well-formed XML; nested texts that do not parse are skipped.
EntitySearchRows entitySearchRows(const QString &reply);

// A row's child elements as fields: local name to trimmed inner text, in the row's order.
EntityFields entityRowFields(const pugi::xml_node &row);

// The rows ordered by their entity code (the first present of `Entidade`, `Codigo`, `Entity`) read as a whole
// number of any length, larger first; rows without a number follow; ties and the rows without a number keep the
// order they were given in.
QList<EntityFields> sortEntityRowsDescending(const QList<EntityFields> &rows);
