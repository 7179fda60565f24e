#pragma once

#include <QCoroTask>
#include <QString>

class Navigator;
class QWidget;

// Pushes `page` on `navigator` and ends when the page is gone: closed, or removed with the navigation history.
// Without a navigator the page is deleted at once.
QCoro::Task<void> classicPushAndWait(Navigator *navigator, QWidget *page, QString name);
