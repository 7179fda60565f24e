#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The page stack of the main window, with named routes. Pages are owned by the navigator once handed over.
class Navigator
{
public:
    using PageFactory = std::function<QWidget *()>;
    virtual ~Navigator() = default;

    virtual void registerRoute(const QString &name, PageFactory factory) = 0;
    virtual void push(QWidget *page, const QString &name = {}) = 0;
    virtual void pushNamed(const QString &route) = 0;
    // Puts `page` in place of the top page.
    virtual void replace(QWidget *page, const QString &name = {}) = 0;
    virtual void replaceNamed(const QString &route) = 0;
    // Clears the whole history and shows the route (or the page) alone.
    virtual void pushNamedAndRemoveAll(const QString &route) = 0;
    virtual void pushAndRemoveAll(QWidget *page, const QString &name = {}) = 0;
    virtual void pop() = 0;
    virtual bool canPop() const = 0;

    // The names of the pages from the bottom of the stack to the top (unnamed pages give "").
    virtual QStringList routeNames() const = 0;
    virtual QWidget *top() const = 0;
};
