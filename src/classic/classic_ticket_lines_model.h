#pragma once

#include "classic_ticket_panel.h"

#include <QAbstractListModel>

#include <optional>

// The lines of the ticket panel as a list: one row per grouped line, in the ticket's order, numbered from 1, and
// the reference of the highlighted line. The sale screen's line list is a view over it, so a long ticket costs the
// drawing of the rows in sight rather than a widget a line.
//
// New lines are taken as a change of the rows that differ: the rows from the first to the last that differ are
// changed, and rows are added or taken away at the end only. A line added at the end of a long ticket is one row
// inserted; a line whose quantity grew is one row changed.
class ClassicTicketLinesModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        selectedRole = Qt::UserRole + 1, // bool: the row's reference is the highlighted one
    };

    using QAbstractListModel::QAbstractListModel;

    void setLines(const QList<ClassicTicketLine> &lines);
    void setSelectedReference(const std::optional<QString> &reference);

    const QList<ClassicTicketLine> &lines() const { return _lines; }
    const ClassicTicketLine &line(int row) const { return _lines.at(row); }
    bool isSelected(int row) const { return _selected && _lines.at(row).reference == *_selected; }
    // What a row reads as, on screen and to a screen reader: its number, ". " and the description.
    static QString rowText(int row, const ClassicTicketLine &line);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<ClassicTicketLine> _lines;
    std::optional<QString> _selected;
};
