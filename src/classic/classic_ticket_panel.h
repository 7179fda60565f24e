#pragma once

#include "observable_value.h"
#include "pos_money.h"
#include "recent_results.h"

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
    // Tapped on this screen and not yet read back from the server: shown until the reread brings the ticket as the
    // server has it (its total is the server's to give, so none is shown).
    bool waiting = false;

    // Every field the same. A reread's lines are compared with those shown, nearly all of them the same: the total
    // and the texts' lengths are looked at before any character.
    friend bool operator==(const ClassicTicketLine &a, const ClassicTicketLine &b)
    {
        const SameText same;
        return a.total == b.total && a.waiting == b.waiting && a.reference.size() == b.reference.size()
            && a.description.size() == b.description.size() && a.details.size() == b.details.size()
            && a.quantity.size() == b.quantity.size() && same(a.reference, b.reference)
            && same(a.description, b.description) && same(a.quantity, b.quantity) && same(a.details, b.details);
    }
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
