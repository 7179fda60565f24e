#pragma once

#include <QString>

// One tender of a payment: the payment code ("N", "MB", ...), its readable name and the amount as its maker wrote
// it (the payment screen writes two decimals with a decimal point, 12.50; readers accept a point or a comma).
struct PosInvoicePaymentPart
{
    QString methodCode;
    QString methodLabel;
    QString amount;

    bool operator==(const PosInvoicePaymentPart &) const = default;
};
