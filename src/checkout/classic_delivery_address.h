#pragma once

#include <QList>
#include <QString>

// One delivery address of a customer, as the server lists it. The code may be empty.
struct ClassicDeliveryAddress
{
    QString code;
    QString address;

    bool operator==(const ClassicDeliveryAddress &) const = default;
};

// The delivery addresses of a ReadAddress reply: its entity rows in order, each with the first child named like
// an address code and the first named like an address (letter case ignored; whichever comes first in the row
// wins), without the rows that have no address, at most 30. Anything unreadable gives no addresses.
QList<ClassicDeliveryAddress> parseDeliveryAddresses(const QString &reply);
