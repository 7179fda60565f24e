#pragma once

#include <QString>
#include <optional>

// Paging of a fixed grid of cells: when there are more items than cells, cells 0 and 1 lead to the previous and the
// next page and the others show one page of items; pages wrap at both ends.
struct ClassicPagination
{
    static constexpr int categorySlots = 10;
    static constexpr int articleSlots = 25;

    int total = 0;
    int slotCount = 0; // "slots" is taken by Qt
    int pageIndex = 0;

    bool paged() const { return total > slotCount; }
    int capacity() const { return paged() ? slotCount - 2 : slotCount; }
    int pages() const;
    int page() const;
    int next() const;
    int previous() const;
    // The item index shown in `cell`, or none for a page cell or an empty cell.
    std::optional<int> item(int cell) const;
    // The caption of a page cell (not translated).
    QString label(int cell) const;
};
