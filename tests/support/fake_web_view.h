#pragma once

#include "web_view.h"

#include <QHash>
#include <QList>

#include <memory>

// The web view for tests, without a web engine. While it lives, WebView::create() gives views that write what
// they are given into `views`, one record per view in the order they were made. `call` runs a handler of a
// view as its page's script would.
class FakeWebViews
{
public:
    struct View
    {
        WebViewOptions options;
        QString html;
        QUrl baseUrl;
        int loads = 0;
        bool alive = true;
        QHash<QString, WebView::Handler> handlers;
    };

    FakeWebViews();
    ~FakeWebViews();
    FakeWebViews(const FakeWebViews &) = delete;
    FakeWebViews &operator=(const FakeWebViews &) = delete;

    QList<std::shared_ptr<View>> views;

    int alive() const;
    // The newest view still shown, or none.
    std::shared_ptr<View> current() const;
    // Calls the handler `name` of the newest view still shown; false when there is none.
    bool call(const QString &name, const QJsonArray &arguments);
};
