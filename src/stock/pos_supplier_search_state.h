#pragma once

#include "entity_records.h"
#include "global_data.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

// The supplier search: the typed text, the suppliers found and the searching, failed and searched flags.
// One search at a time. Drawn by PosSupplierSearchScreen; tests drive it alone.
class PosSupplierSearchState : public QObject
{
    Q_OBJECT
public:
    explicit PosSupplierSearchState(GlobalData data, QObject *parent = nullptr);

    QString query;
    QList<PosEntitySearchResult> results;
    bool searching = false;
    bool failed = false;
    bool searched = false;

    // Searches the trimmed text; a blank one, or one while a search runs, starts nothing.
    QCoro::Task<void> search();
    // The page closed: a search that ends later changes nothing.
    void close() { _shown = false; }

signals:
    void changed();
    // The keyboard focus leaves the field when a search starts.
    void searchStarted();

private:
    GlobalData _data;
    bool _shown = true;
};
