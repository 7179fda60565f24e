#pragma once

#include "linha_pos.h"
#include "pos_money.h"
#include "pos_soap_rows.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The customer a ticket carries: the first row that names a tax id, an entity code or a name gives all four
// (each "" when that row has none).
struct PosTicketCustomer
{
    QString taxId;
    QString entityCode;
    QString name;
    QString email;

    bool isEmpty() const { return taxId.isEmpty() && entityCode.isEmpty() && name.isEmpty(); }
    bool operator==(const PosTicketCustomer &) const = default;
};

// One ticket as the server's reads give it: its number, its lines in the order of the rows, its totals, its
// customer and when it was opened. The sale screen reads the open ticket of its table into it, the close works on
// it, and the history reads the lines of an issued document with it.
struct PosTicket
{
    QString talao;
    QList<LinhaPos> lines;
    // The sums over the lines of their net amount ("Valor_Linha"), tax ("Valor_Imposto") and line total.
    Money subtotal;
    Money tax;
    Money total;
    // The ticket's total as the server gives it beside the lines (the "Total" of the ticket's own row); none when it
    // gives none, or one that does not read.
    std::optional<Money> serverTotal;
    PosTicketCustomer customer;
    std::optional<QDateTime> openedAt;

    // The ticket of `ticketRow` (its row in the table's list, when there is one) and its line rows, read under
    // `reading`. The number is the ticket row's "Talao", replaced by that of every line row that names one; the
    // rows looked at for the customer and the opening time are the ticket row and then the line rows. The opening
    // time is the first that a row gives: within a row "Data_Talao", "DataTalao", "Data_Abertura", "DataAbertura"
    // and "Data" in this order, a text that is not blank, with its blanks as "T", read as an ISO 8601 date-time.
    static PosTicket read(const std::optional<QMap<QString, QString>> &ticketRow,
                          const QList<QMap<QString, QString>> &lineRows,
                          LinhaPosReading reading = LinhaPosReading::openTicket);
    static PosTicket read(const std::optional<PosSoapRow> &ticketRow, const QList<PosSoapRow> &lineRows,
                          LinhaPosReading reading = LinhaPosReading::openTicket);
    // The lines alone of those rows, as read(std::nullopt, lineRows, reading).lines gives them, for a reader that
    // wants nothing else of the ticket (an issued document's reopening): the number, the customer, the opening
    // time and the totals are not read.
    static QList<LinhaPos> readLines(const QList<PosSoapRow> &lineRows, LinhaPosReading reading);
};
