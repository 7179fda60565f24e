#pragma once

#include "entity_records.h"
#include "pos_soap_rows.h"

#include <QList>
#include <QString>

// The entity rows of a reply, in document order: its `Table` elements; when it has none, its `Empresa` elements
// that hold an entity code and a name or tax id; when it has neither, the rows of the first XML text inside it that
// has some, followed down to three levels of nesting. A row's fields are its child elements, local name to all the
// text inside, trimmed; `repeated` says which text a name met more than once in a row keeps (the first, the first
// not blank, or all of them joined). Raises FormatException with the parser's description when the reply itself is
// not well-formed XML; nested texts that do not parse are skipped.
QList<PosSoapRow> entitySearchRows(const QString &reply,
                                   PosRowRules::FieldValues repeated = PosRowRules::FieldValues::first);

// A row's fields as a list, in the row's order.
EntityFields entityRowFields(const PosSoapRow &row);

// The rows ordered by their entity code (the first present of `Entidade`, `Codigo`, `Entity`) read as a whole
// number of any length, larger first; rows without a number follow; ties and the rows without a number keep the
// order they were given in.
QList<EntityFields> sortEntityRowsDescending(const QList<EntityFields> &rows);
