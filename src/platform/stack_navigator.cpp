/*
 * Keeps the page history as entries of page and name, and mirrors it in the stacked widget so that
 * the last entry is the one shown. Additions end in push and removals in _removeAt, which drops
 * the entry at once but leaves the page's destruction to the event loop. The entries hold guarded
 * pointers, so a page destroyed elsewhere leaves its entry with a null page.
 */
#include "stack_navigator.h"

#include "page_answer.h"
#include "platform_logging.h"

#include <QCoroSignal>
#include <QLabel>

#include <memory>
#include <vector>

StackNavigator::StackNavigator(QWidget *parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
}

void StackNavigator::registerRoute(const QString &name, PageFactory factory)
{
    _routes.insert(name, std::move(factory));
}

QWidget *StackNavigator::_make(const QString &route) const
{
    const auto it = _routes.constFind(route);
    if (it == _routes.constEnd()) {
        qCWarning(lcPlatform) << "unknown route" << route;
        auto *page = new QLabel(route);
        page->setTextFormat(Qt::PlainText);
        page->setAlignment(Qt::AlignCenter);
        return page;
    }
    return (*it)();
}

void StackNavigator::push(QWidget *page, const QString &name)
{
    if (page->objectName().isEmpty() && !name.isEmpty())
        page->setObjectName(name);
    _stack.append({page, name});
    addWidget(page);
    _showTop();
}

void StackNavigator::pushNamed(const QString &route)
{
    push(_make(route), route);
}

void StackNavigator::_removeAt(int index)
{
    auto entry = _stack.takeAt(index);
    if (entry.first) {
        removeWidget(entry.first);
        entry.first->hide();
        // Deferred, since the call may come from a signal handler of this very page.
        entry.first->deleteLater();
    }
}

void StackNavigator::replace(QWidget *page, const QString &name)
{
    const int old = int(_stack.size()) - 1;
    // The new page is shown first, so the one beneath the old does not appear in between; push
    // only appends, so `old` stays valid.
    push(page, name);
    if (old >= 0)
        _removeAt(old);
}

void StackNavigator::replaceNamed(const QString &route)
{
    replace(_make(route), route);
}

void StackNavigator::pushAndRemoveAll(QWidget *page, const QString &name)
{
    const int count = int(_stack.size());
    push(page, name);
    // From the top down, so that each removal leaves the lower indexes valid.
    for (int i = count - 1; i >= 0; --i)
        _removeAt(i);
}

void StackNavigator::pushNamedAndRemoveAll(const QString &route)
{
    pushAndRemoveAll(_make(route), route);
}

QCoro::Task<void> StackNavigator::showAloneOnceOthersGone(QString route)
{
    std::vector<std::unique_ptr<page_answer_detail::PageGone>> leaving;
    for (const auto &entry : _stack)
        if (entry.first)
            leaving.push_back(std::make_unique<page_answer_detail::PageGone>(entry.first));
    pushNamedAndRemoveAll(route);
    // A page may go while an earlier one is awaited; waiting for its signal then would not end.
    for (const auto &gone : leaving)
        if (!gone->isSettled())
            co_await qCoro(gone.get(), &page_answer_detail::PageGone::settled);
}

void StackNavigator::pop()
{
    // The last page stays, so popping cannot empty the window.
    if (_stack.size() <= 1)
        return;
    _removeAt(int(_stack.size()) - 1);
    _showTop();
}

bool StackNavigator::canPop() const
{
    return _stack.size() > 1;
}

QStringList StackNavigator::routeNames() const
{
    QStringList names;
    for (const auto &entry : _stack)
        names << entry.second;
    return names;
}

QWidget *StackNavigator::top() const
{
    return _stack.isEmpty() ? nullptr : _stack.last().first.data();
}

void StackNavigator::_showTop()
{
    if (QWidget *page = top()) {
        setCurrentWidget(page);
        emit topChanged(page);
    }
}
