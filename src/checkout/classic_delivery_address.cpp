/*
 * Turns a server reply into a short list of delivery addresses by matching field names against two
 * lists of accepted spellings. The reply is split into rows elsewhere; each row then yields one
 * code and one address, and a row is kept or skipped by its address alone.
 */
#include "classic_delivery_address.h"

#include "entity_search_response.h"

#include <QStringList>

namespace {
constexpr qsizetype maxDeliveryAddresses = 30;
const QStringList codeNames{QStringLiteral("Codigo_Morada"), QStringLiteral("AddressCode"), QStringLiteral("Codigo")};
const QStringList addressNames{QStringLiteral("Address"), QStringLiteral("Morada"), QStringLiteral("Descricao"),
                               QStringLiteral("Morada1")};

// The text of the row's first field with any of the names, or "".
QString firstOf(const PosSoapRow &row, const QStringList &names)
{
    // The row's order decides, not the order of the names: with Morada before Address in the row,
    // Morada's value is returned even if it is empty.
    for (const auto &[name, value] : row.entries())
        if (names.contains(name, Qt::CaseInsensitive))
            return value;
    return {};
}
} // namespace

QList<ClassicDeliveryAddress> parseDeliveryAddresses(const QString &reply)
{
    QList<ClassicDeliveryAddress> addresses;
    try {
        for (const PosSoapRow &row : entitySearchRows(reply)) {
            ClassicDeliveryAddress entry{firstOf(row, codeNames), firstOf(row, addressNames)};
            if (entry.address.trimmed().isEmpty())
                continue;
            // Only kept rows count towards the limit, and the address keeps its outer spaces.
            addresses << entry;
            if (addresses.size() == maxDeliveryAddresses)
                break;
        }
    } catch (const std::exception &) {
        // A failure partway also discards the addresses already collected.
        return {};
    }
    return addresses;
}
