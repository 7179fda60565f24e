#pragma once

#include "observable_value.h"
#include "pos_money.h"

#include <QList>
#include <QString>
#include <optional>

// One grouped line of the open ticket as the ticket panel shows it.
struct ClassicTicketLine
{
    QString reference;
    QString description;
    QString details;  // detail and flavour texts of the grouped lines, one per line
    QString quantity; // the summed quantity, already written for display
    Money total;      // the line total of the grouped lines

    friend bool operator==(const ClassicTicketLine &, const ClassicTicketLine &) = default;
};

// One state of the ticket panel: its lines and totals (none when the ticket gives no such total).
struct ClassicTicketPanelData
{
    QList<ClassicTicketLine> lines;
    std::optional<Money> subtotal;
    std::optional<Money> tax;
    std::optional<Money> total;

    friend bool operator==(const ClassicTicketPanelData &, const ClassicTicketPanelData &) = default;
};

// What the workspace publishes and the sale screen's ticket panel listens to.
using ClassicTicketPanel = ObservableValue<ClassicTicketPanelData>;
