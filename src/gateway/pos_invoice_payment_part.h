#pragma once

#include "pos_money.h"

#include <QString>

// One tender of a payment: the payment code ("N", "MB", ...), its readable name and its amount, read once where it
// was typed or stored. The server is sent it with two decimals and a decimal point (12.50).
struct PosInvoicePaymentPart
{
    QString methodCode;
    QString methodLabel;
    Money amount;

    bool operator==(const PosInvoicePaymentPart &) const = default;
};
