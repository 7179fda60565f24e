#pragma once

#include "navigator.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStackedWidget>

// The navigator of the main window: a stack of pages in a QStackedWidget, the top one shown.
class StackNavigator final : public QStackedWidget, public Navigator
{
    Q_OBJECT
public:
    explicit StackNavigator(QWidget *parent = nullptr);

    void registerRoute(const QString &name, PageFactory factory) override;
    void push(QWidget *page, const QString &name = {}) override;
    void pushNamed(const QString &route) override;
    void replace(QWidget *page, const QString &name = {}) override;
    void replaceNamed(const QString &route) override;
    void pushNamedAndRemoveAll(const QString &route) override;
    void pushAndRemoveAll(QWidget *page, const QString &name = {}) override;
    void pop() override;
    bool canPop() const override;
    QStringList routeNames() const override;
    QWidget *top() const override;

    // Shows the route alone, the whole history cleared, and ends once every page it removed is gone (resuming from
    // the event loop after their destruction), so that a flow that goes on afterwards finds none of them.
    QCoro::Task<void> showAloneOnceOthersGone(QString route);

signals:
    void topChanged(QWidget *page);

private:
    QWidget *_make(const QString &route) const;
    void _removeAt(int index);
    void _showTop();

    QHash<QString, PageFactory> _routes;
    QList<QPair<QPointer<QWidget>, QString>> _stack;
};
