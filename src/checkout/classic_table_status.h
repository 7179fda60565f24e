#pragma once

#include "pos_money.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// A table that has an open ticket, with the ticket's total. A table without one is free.
struct ClassicTableStatus
{
    Money total;

    bool operator==(const ClassicTableStatus &) const = default;
};

// The company's table numbers in a POS.Tables reply: the rows' "Mesa" values that are whole numbers above 0,
// written without leading zeros, without duplicates, ascending. Fails as the row reader does (a fault, a reply
// that is not XML).
QStringList classicTableNumbers(const QString &reply);

// The tables of a POS.Get reply that have an open ticket of `documentType`, by table number without leading zeros
// ("0" included), with the ticket's total. Fails as the row reader does.
QHash<QString, ClassicTableStatus> classicOpenTableStatuses(const QString &reply, const QString &documentType);

// A table's number as a whole number written without leading zeros, or none when the text is not only digits.
std::optional<QString> classicTableNumber(const QString &text);
