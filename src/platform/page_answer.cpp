#include "page_answer.h"

#include "navigator.h"

#include <QCoroSignal>
#include <QWidget>

namespace page_answer_detail {

PageGone::PageGone(QWidget *page)
{
    // Queued to this object: the waiter resumes once the page's destruction is over, and not at all when the wait
    // itself was dropped meanwhile.
    connect(page, &QObject::destroyed, this, &PageGone::_settle, Qt::QueuedConnection);
}

void PageGone::_settle()
{
    if (_settled)
        return;
    _settled = true;
    emit settled();
}

} // namespace page_answer_detail

QCoro::Task<void> pushUntilGone(Navigator *navigator, QWidget *page, QString name)
{
    if (!navigator) {
        delete page;
        co_return;
    }
    const auto gone = std::make_unique<page_answer_detail::PageGone>(page);
    navigator->push(page, name);
    if (!gone->isSettled())
        co_await qCoro(gone.get(), &page_answer_detail::PageGone::settled);
}
