#include "classic_ticket_lines_model.h"

#include <algorithm>
#include <utility>

void ClassicTicketLinesModel::setLines(const QList<ClassicTicketLine> &lines)
{
    if (lines.constData() == _lines.constData() && lines.size() == _lines.size()) // the same list, shared
        return;
    const int before = int(_lines.size());
    const int after = int(lines.size());
    const int common = std::min(before, after);
    int same = 0;
    while (same < common && _lines.at(same) == lines.at(same))
        ++same;
    if (same < common || before != after) {
        if (after < before) {
            beginRemoveRows({}, after, before - 1);
            _lines.resize(after);
            endRemoveRows();
        }
        int last = common - 1; // the last row of both that differs
        while (last >= same && _lines.at(last) == lines.at(last))
            --last;
        if (same <= last) {
            for (int row = same; row <= last; ++row)
                _lines[row] = lines.at(row);
            emit dataChanged(index(same), index(last));
        }
        if (after > before) {
            // The rows before the new ones are the same now: the new list is taken whole.
            beginInsertRows({}, before, after - 1);
            _lines = lines;
            endInsertRows();
            return;
        }
    }
    // The same lines now; shared, so the next comparison with them is at once.
    _lines = lines;
}

void ClassicTicketLinesModel::setSelectedReference(const std::optional<QString> &reference)
{
    if (reference == _selected)
        return;
    const std::optional<QString> was = std::exchange(_selected, reference);
    for (int row = 0; row < _lines.size(); ++row) {
        const QString &own = _lines.at(row).reference;
        if ((was && own == *was) != (_selected && own == *_selected))
            emit dataChanged(index(row), index(row), {selectedRole});
    }
}

QString ClassicTicketLinesModel::rowText(int row, const ClassicTicketLine &line)
{
    return QString::number(row + 1) + QStringLiteral(". ") + line.description;
}

int ClassicTicketLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_lines.size());
}

QVariant ClassicTicketLinesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return rowText(index.row(), line(index.row()));
    case Qt::AccessibleTextRole: {
        // A line waiting for the server reads with its mark, as it is seen.
        const ClassicTicketLine &shown = line(index.row());
        const QString text = rowText(index.row(), shown);
        return shown.waiting ? text + QStringLiteral(", ") + shown.details : text;
    }
    case selectedRole:
        return isSelected(index.row());
    default:
        return {};
    }
}

Qt::ItemFlags ClassicTicketLinesModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}
