/*
 * Replaces web views with plain labels and mirrors what they are given into records that tests can
 * inspect. The factory shares each record between the list and the view, so it stays readable
 * after the view is destroyed. A script call is simulated by looking up a handler in the newest
 * living record.
 */
#include "fake_web_view.h"

#include <QLabel>
#include <algorithm>
#include <QPointer>

namespace {
class FakeWebView final : public WebView
{
public:
    explicit FakeWebView(std::shared_ptr<FakeWebViews::View> record)
        : _record(std::move(record)), _widget(new QLabel(QStringLiteral("web view")))
    {
        _widget->setObjectName(QStringLiteral("web-view"));
        _widget->setAlignment(Qt::AlignCenter);
        _widget->setStyleSheet(QStringLiteral("color: #888; background: #eef2f5;"));
    }
    ~FakeWebView() override
    {
        _record->alive = false;
        // A parent widget may have deleted the label already. The guarded pointer is then null,
        // and deleting null does nothing.
        delete _widget.data();
    }

    QWidget *widget() override { return _widget; }
    void setHtml(const QString &html, const QUrl &baseUrl) override
    {
        _record->html = html;
        _record->baseUrl = baseUrl;
        ++_record->loads;
        if (_widget)
            _widget->setText(QStringLiteral("web view\n%1").arg(baseUrl.toString()));
    }
    // A second handler under the same name replaces the first.
    void addHandler(const QString &name, Handler handler) override { _record->handlers.insert(name, std::move(handler)); }

private:
    std::shared_ptr<FakeWebViews::View> _record;
    QPointer<QLabel> _widget;
};
} // namespace

FakeWebViews::FakeWebViews()
{
    WebView::setFactory([this](const WebViewOptions &options) {
        auto record = std::make_shared<View>();
        record->options = options;
        views << record;
        return std::make_unique<FakeWebView>(record);
    });
}

FakeWebViews::~FakeWebViews()
{
    WebView::setFactory({});
}

int FakeWebViews::alive() const
{
    return int(std::count_if(views.begin(), views.end(), [](const auto &view) { return view->alive; }));
}

std::shared_ptr<FakeWebViews::View> FakeWebViews::current() const
{
    // Destroyed views stay in the list, so the search runs from the newest back and skips them.
    // With three views and the last one destroyed, it gives the second.
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if ((*it)->alive)
            return *it;
    return {};
}

bool FakeWebViews::call(const QString &name, const QJsonArray &arguments)
{
    const auto view = current();
    if (!view)
        return false;
    // An unknown name gives an empty function, which counts as no handler.
    const auto handler = view->handlers.value(name);
    if (!handler)
        return false;
    handler(arguments);
    return true;
}
