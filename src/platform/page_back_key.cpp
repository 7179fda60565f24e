#include "page_back_key.h"

#include <QApplication>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>

QToolButton *pageBackKey(QWidget *parent, const QString &name, const QString &label)
{
    auto *key = new QToolButton(parent);
    key->setObjectName(name);
    key->setIcon(key->style()->standardIcon(QStyle::SP_ArrowBack));
    key->setAutoRaise(true);
    key->setCursor(Qt::PointingHandCursor);
    setPageBackKeyLabel(key, label);
    // Esc belongs to the key: it is live only while the key is visible and enabled in the active window, so a
    // page underneath another one, or under a dialog, does not answer it.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), key);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, key, [key] {
        // A modal dialog over the page keeps its Esc for itself.
        const QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == key->window())
            key->click();
    });
    return key;
}

void setPageBackKeyLabel(QToolButton *key, const QString &label)
{
    key->setToolTip(label);
    key->setAccessibleName(label);
}
