#pragma once

#include <QString>

// The unit price and the discount that a line sent with POS.Insert or POS.Entry carries, as the server is sent them.
struct PosLinePricing
{
    QString price = QStringLiteral("0");    // two decimals and a decimal point; "0" for the article's own price
    QString discount = QStringLiteral("0"); // a decimal point; "0" for none
};
