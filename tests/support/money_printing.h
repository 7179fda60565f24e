#pragma once

#include "pos_money.h"

#include <QTest>

// Amounts and quantities in a test's failure message: as the screen writes them, and exactly.
inline char *toString(const Money &money)
{
    return QTest::toString(money.fixed(6) + QStringLiteral(" (") + money.text() + u')');
}

inline char *toString(const Quantity &quantity)
{
    return QTest::toString(quantity.fixed(6));
}
