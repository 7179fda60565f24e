#pragma once

#include <QString>

// Options of the ticket edits POS.Copy and POS.Discount: the document copied into the ticket, and the discount
// as a percentage or an amount.
struct PosTicketEdit
{
    QString documentType;
    QString series;
    QString number;
    double percent = 0;
    double discountAmount = 0;
};

// What a full close (POS.Close) issues. The four origin fields are the reference a credit or debit note ("NC",
// "DB") must carry to its original document; other types leave them empty.
struct PosCloseRequest
{
    QString documentType;
    QString series;
    QString paymentType;
    QString amount;
    QString taxId;
    QString customerName; // empty when none
    QString email;        // empty when none
    QString originType;
    QString originSeries;
    QString originNumber;
    QString reason;
};

// One line of a seller's order (SaveRequest).
struct PosOrderLine
{
    QString entity;
    QString address;
    QString product;
    QString quantity;
    QString price;
    QString unit;
    QString discount;
};

// One line of a stock count or goods entrance (SaveStock). `mode` is "Entrance" or "Stock".
struct PosStockLine
{
    QString mode;
    QString supplier;
    QString product;
    QString quantity;
    QString grossQuantity;
    QString unit;
};
