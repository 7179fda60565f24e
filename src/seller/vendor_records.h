#pragma once

#include "customer_lookup_service.h"
#include "entity_records.h"
#include "vendor_entity.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One reply row of the seller screen: its child elements in document order, local name to trimmed text.
using VendorRow = EntityFields;

// One delivery address of the chosen customer.
struct _VendorAddress
{
    QString code;
    QString text;

    static _VendorAddress fromRow(const VendorRow &row);
    bool operator==(const _VendorAddress &) const = default;
};

// One entry of a list of the customer form (country, activity, state, municipality).
using _VendorLookup = CustomerLookupEntry;

// One order line sent from the seller screen, as it was sent.
struct _VendorLine
{
    QString product;
    QString description;
    QString quantity; // as typed
    QString price;
    QString unit;     // as typed
    // The server did not answer its send: it may be on the order or not.
    bool unconfirmed = false;

    bool operator==(const _VendorLine &) const = default;
};

// The readers of the seller screen's replies.
namespace VendorReplies {
// The rows of a reply: its "Table" elements anywhere; else its "Empresa" elements that have children; else the
// rows of the first XML text held by a leaf element, followed down to three levels of nesting. Raises
// FormatException when the reply itself is not XML.
QList<VendorRow> _rows(const QString &reply);
// The trimmed text of the row's first child (in the row's order) whose name is one of `names` ignoring case;
// "" when none is.
QString _first(const VendorRow &row, const QStringList &names);
// A SOAP fault, an exception or an error element anywhere in the text, or the server's refusal.
bool _isFault(const QString &reply);
// The server's refusal of a write in its reply (Status NOK, ERRO, ...): its reason, "" when it gives none; none
// when the reply refuses nothing.
std::optional<QString> _refusal(const QString &reply);
// The reason a server gave in a reply that refuses a write; "" when it refused nothing, said no more, or no reply
// came.
QString refusalReason(const std::optional<QString> &reply);
// A failure text of ours followed by the server's reason for refusing, when it gave one.
QString withReason(const QString &failure, const QString &reason);
// The trimmed text of the first element anywhere in the reply named one of `names` ignoring case, also inside
// the XML that the reply carries as text; "" when there is none or the reply is not XML.
QString _firstResponseValue(const QString &reply, const QStringList &names);
} // namespace VendorReplies
