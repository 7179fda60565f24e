#pragma once

#include "pos_reply_fields.h"
#include "pos_soap_rows.h"

#include <QList>
#include <QStringView>

#include <optional>

// The usual reply of a table read, in one pass over its text: elements one inside the other (the envelope), the
// innermost holding a table as escaped text, which is a root element of rows, each row elements of plain text.
// The table is read where it lies in the reply's own text: it is not decoded, converted to UTF-8 or built into a
// tree first, which is most of what the tree reader spends on a long ticket.
//
// It reads only what it can read exactly as the tree reader does, and gives nothing for anything else, so that the
// tree reader reads it: another shape, comments, CDATA, character references and attributes inside the table, an
// element inside a field, a name met twice in one row, fields that may carry documents or XML_ parts, a SOAP fault,
// and any text it would have to decode differently. Of what it reads, it gives the same rows as the tree reader
// under the same rules; under rules where any leaf may carry a document, a field whose text begins like one is
// left to the tree reader too.
class PlainReplyScan
{
public:
    static std::optional<QList<PosSoapRow>> rows(QStringView reply,
                                                 const PosRowRules &rules = PosRowRules::replyRows());
    // The same rows, and in `fields` the reply's flat table as PosReplyFields::parse gives it, from the same pass.
    // Nothing, and `fields` as it was, for a reply whose rows it does not read or whose table it cannot give
    // exactly: one where a field's text holds a "<" (it might carry a document of its own).
    static std::optional<QList<PosSoapRow>> rows(QStringView reply, const PosRowRules &rules, PosReplyFields &fields);

    // The names a scan met, for a reader whose own rules look at more names than the scan's rules do: the local
    // names of the elements around the table, of its root and of its rows (each once, views into the reply), and
    // the names of the rows' fields (each once).
    struct Names
    {
        QList<QStringView> elements;
        QStringList fields;
    };
    // The same rows, and in `names` the names met; `names` as it was when the scan reads nothing.
    static std::optional<QList<PosSoapRow>> rows(QStringView reply, const PosRowRules &rules, Names &names);
};
