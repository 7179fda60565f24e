#pragma once

#include "classic_brand.h"
#include "entity_records.h"
#include "global_data.h"
#include "linha_pos.h"
#include "pos_money.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The ticket as the server has it after the workspace changed it for the payment screen.
struct ClassicPaymentTicket
{
    Money total;
    QList<LinhaPos> lines;
};

// Everything the workspace hands the payment screen when it closes a ticket; none of it changes while the screen
// is open.
struct ClassicPaymentInputs
{
    using Discount = std::function<QCoro::Task<ClassicPaymentTicket>(double percent, double amount)>;
    using FindEntityByVat = std::function<QCoro::Task<std::optional<PosEntitySearchResult>>(QString taxId)>;
    using JoinTables = std::function<QCoro::Task<ClassicPaymentTicket>(QStringList tickets)>;

    Discount onDiscount;             // applies a discount on the server and gives the ticket read again
    FindEntityByVat onFindEntityByVat; // the registered customer with that tax id, or none
    JoinTables onJoinTables;         // none on table-zero and command-card terminals (no join key then)
    QString talao;                   // the open ticket
    GlobalData data = GlobalData({}); // the session
    Money total;                     // the ticket total at opening
    QList<LinhaPos> lines;           // the ticket lines at opening
    QString position;                // table or card number
    QString caption;                 // "Comanda" on command-card terminals, else "Posição"
    QString defaultSeller;           // the session's seller
    QString defaultWarehouse;        // the session's warehouse
    QString defaultDocumentType;     // the company's document type for the ticket
    QString taxId;                   // the tax id entered at the workspace
    QString customerName;            // the customer chosen at the workspace ("" when none)
    QString email;
    QString entityCode;
    bool hasEntity = false;
    ClassicBrand brand = ClassicBrand::kestrix;
    bool isMesaZero = false;
    QString user;                    // the operator
    QString country = QStringLiteral("PT"); // the company country, upper case
};
