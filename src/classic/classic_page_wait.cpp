/*
 * Ties a page's destruction to a completion that a coroutine can await, so the caller resumes once
 * the page is gone.
 */
#include "classic_page_wait.h"

#include "classic_completion.h"
#include "navigator.h"

#include <QWidget>

QCoro::Task<void> classicPushAndWait(Navigator *navigator, QWidget *page, QString name)
{
    if (!navigator) {
        delete page;
        co_return;
    }
    const std::shared_ptr<ClassicCompletion> gone = ClassicCompletion::make();
    // Connected before the push, so even a page destroyed during it is noticed.
    QObject::connect(page, &QObject::destroyed, [gone] { gone->finish(); });
    navigator->push(page, name);
    co_await *gone;
}
