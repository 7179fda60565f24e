/*
 * Runs one supplier search at a time and keeps its outcome as a list and flags, telling the page
 * through changed when it starts and when it ends.
 */
#include "pos_supplier_search_state.h"

#include "pos_service.h"
#include "stock_replies.h"

#include <QPointer>

PosSupplierSearchState::PosSupplierSearchState(GlobalData data, QObject *parent)
    : QObject(parent), _data(std::move(data))
{
}

QCoro::Task<void> PosSupplierSearchState::search()
{
    const QString text = query.trimmed();
    if (text.isEmpty() || searching)
        co_return;
    QPointer<PosSupplierSearchState> alive(this);
    searching = true;
    failed = false;
    results.clear();
    emit searchStarted();
    emit changed();

    // Stays without a value on failure, which keeps a failed search apart from one that found
    // nobody.
    std::optional<QList<PosEntitySearchResult>> found;
    try {
        found = readSuppliers(co_await PosService::searchSuppliers(_data, text));
    } catch (const std::exception &) {
        found.reset(); // a transport failure or an ended session: the search failed
    }
    if (!alive || !_shown)
        co_return;
    if (found)
        results = *found;
    else
        failed = true;
    searching = false;
    searched = true;
    emit changed();
}
