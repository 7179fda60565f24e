#pragma once

#include "entity_row.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct _LookupValue;
struct _SxColumn;
class _EntityFormDialogState;
class _SxEntityTabDialogState;

using SxLookups = QHash<QString, QList<_LookupValue>>;

// The tabs of an entity's sub-records beside its record: the strip, the rows each tab reads, the table columns,
// and the sub-record dialogs with their lists and jobs.
class EntityFormTabsState
{
public:
    explicit EntityFormTabsState(_EntityFormDialogState &state);

    // The tab numbers, in the order of the strip.
    static const QList<int> &tabNumbers();
    static QString tabLabelKey(int tab);
    // The lookup action that reads a tab's rows; none for the record tab and unknown numbers.
    static std::optional<QString> tabAction(int tab);
    static bool tabHasNewButton(int tab) { return tab == 1 || tab == 2 || tab == 9; }
    static bool tabRowsEditable(int tab) { return tabHasNewButton(tab); }
    // The Portuguese title of a tab's dialog, and the word of its jobs.
    static QString tabDialogTitle(int tab);

    int selectedTab() const { return _selectedTab; }
    bool tabLoading() const { return _tabLoading; }
    const std::optional<QString> &tabError() const { return _tabError; }
    int tabGeneration() const { return _tabGeneration; }
    // The rows read for a tab; none when it has not been read (or its read failed or was dropped).
    std::optional<EntityRows> tabRows(int tab) const;
    bool tabEnabled(int tab) const;

    void _selectTab(int tab);
    QCoro::Task<void> _loadTab(int tab);
    static QList<_SxColumn> _tableColumns(int tab);
    QString _countryTableDescription(const EntityRow &row) const;
    QString _newButtonText(int tab) const;
    QString _sxText(const QString &key) const;
    QString _entityCode() const;

    // Shows a sub-record dialog modally; true when it closed after a save or a delete. Set by the view (or a
    // test); without one no dialog opens.
    using TabDialogShower = std::function<QCoro::Task<bool>(_SxEntityTabDialogState *dialog)>;
    void setTabDialogShower(TabDialogShower shower) { _tabDialogShower = std::move(shower); }
    // A dialog is being prepared or shown.
    bool tabDialogOpen() const { return _tabDialogOpen; }

    QCoro::Task<void> _openTabDialog(int tab, EntityRow row = {});
    EntityFields _tabDialogFields(int tab, const EntityRow &row) const;
    QCoro::Task<SxLookups> _tabDialogLookups(int tab, EntityFields fields);
    QCoro::Task<void> _executeTab(int tab, QString verb, EntityFields values);

private:
    _EntityFormDialogState &_state;
    int _selectedTab = 0;
    QHash<int, EntityRows> _tabRows;
    bool _tabLoading = false;
    std::optional<QString> _tabError;
    int _tabGeneration = 0;
    TabDialogShower _tabDialogShower;
    bool _tabDialogOpen = false;
};
