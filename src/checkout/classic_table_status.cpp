/*
 * Turns the row reader's rows into table numbers and into a map of the tables with an open ticket.
 * Both readers pass "Mesa" through classicTableNumber, so "05" and "5" count as one table and its
 * result is the map's key. The table list drops "0", while the status map keeps it.
 */
#include "classic_table_status.h"

#include "classic_pos_repository.h"

#include <algorithm>
#include <optional>

namespace {
// The fields of a ticket that may carry its total, the first present wins.
const QStringList totalFields{QStringLiteral("Total"), QStringLiteral("Valor_Total"), QStringLiteral("Valor_Linha_Total"),
                              QStringLiteral("Valor")};

// Numbers of any length compare by their digits: the shorter is smaller, then the digits decide.
bool numberBefore(const QString &a, const QString &b)
{
    // Holds only for digits without leading zeros: "9" comes before "10" by length and "10" before
    // "12" by digits, but "010" would land after "99".
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}
} // namespace

std::optional<QString> classicTableNumber(const QString &text)
{
    const QString digits = text.trimmed();
    // std::all_of is true for empty text, so that is refused separately. Only ASCII digits pass.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    qsizetype first = 0;
    // Stops before the last digit: "007" gives "7" and "000" gives "0", not empty text.
    while (first < digits.size() - 1 && digits.at(first) == u'0')
        ++first;
    return digits.mid(first);
}

QStringList classicTableNumbers(const QString &reply)
{
    QStringList numbers;
    for (const auto &row : ClassicPosRepository::rows(reply)) {
        const auto number = classicTableNumber(row.value(QStringLiteral("Mesa")));
        if (number && *number != u"0" && !numbers.contains(*number))
            numbers << *number;
    }
    std::sort(numbers.begin(), numbers.end(), numberBefore);
    return numbers;
}

QHash<QString, ClassicTableStatus> classicOpenTableStatuses(const QString &reply, const QString &documentType)
{
    const ClassicPosRepository::Rows rows = ClassicPosRepository::rows(reply);
    QStringList candidates;
    for (const auto &row : rows) {
        const auto number = classicTableNumber(row.value(QStringLiteral("Mesa")));
        if (number && !candidates.contains(*number))
            candidates << *number;
    }
    QHash<QString, ClassicTableStatus> open;
    for (const QString &table : candidates) {
        const auto ticket = ClassicPosRepository::openTicket(rows, table, documentType);
        if (!ticket)
            continue;
        Money total;
        for (const QString &field : totalFields) {
            // Presence decides, not content: a "Total" that is there but empty still keeps "Valor"
            // from being read.
            if (ticket->contains(field)) {
                total = Money::parsePlain(ticket->value(field));
                break;
            }
        }
        open.insert(table, {total});
    }
    return open;
}
