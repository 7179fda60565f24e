/*
 * Does the page arithmetic of a cell grid: page numbers that wrap, and the item each cell stands
 * for.
 */
#include "classic_pagination.h"

namespace {
// In C++ -1 % 3 is -1; adding the modulus and reducing again gives 2. The modulus must not be 0,
// and pages() gives at least 1.
int wrap(int value, int modulus)
{
    return ((value % modulus) + modulus) % modulus;
}
} // namespace

int ClassicPagination::pages() const
{
    if (total <= 0)
        return 1;
    const int cap = capacity();
    // Rounds up: 30 items in 25 slots leave 23 per page, and (30 + 22) / 23 = 2 pages.
    return cap > 0 ? (total + cap - 1) / cap : 1;
}

int ClassicPagination::page() const
{
    return wrap(pageIndex, pages());
}

int ClassicPagination::next() const
{
    return wrap(page() + 1, pages());
}

int ClassicPagination::previous() const
{
    return wrap(page() - 1, pages());
}

std::optional<int> ClassicPagination::item(int cell) const
{
    if (paged() && (cell == 0 || cell == 1))
        return std::nullopt;
    // With 25 slots, cell 2 of page 1 gives 2 + 23 - 2 = 23, the first item after the 23 of page
    // 0.
    const int index = cell + page() * capacity() - (paged() ? 2 : 0);
    if (index < 0 || index >= total)
        return std::nullopt;
    return index;
}

QString ClassicPagination::label(int cell) const
{
    if (cell == 0)
        return QStringLiteral("< Pag ") + QString::number(previous() + 1);
    return QStringLiteral("Pag ") + QString::number(next() + 1) + QStringLiteral(" >");
}
