#include "web_view.h"

#include "app_context.h"
#include "module_loader.h"
#include "platform_logging.h"

#include <QPointer>
#include <QWidget>

namespace {
WebView::Factory &installedFactory()
{
    static WebView::Factory factory;
    return factory;
}

// Stands in when the web engine module is missing: an empty white panel that loads nothing.
class NoEngineWebView final : public WebView
{
public:
    NoEngineWebView() : _panel(new QWidget)
    {
        _panel->setObjectName(QStringLiteral("web-view-unavailable"));
        _panel->setStyleSheet(QStringLiteral("background: white;"));
    }
    ~NoEngineWebView() override { delete _panel.data(); }

    QWidget *widget() override { return _panel; }
    void setHtml(const QString &, const QUrl &) override {}
    void addHandler(const QString &, Handler) override {}

private:
    QPointer<QWidget> _panel;
};

// The web view module's entry point, resolved once.
VeltaroCreateWebView webViewModule()
{
    static const VeltaroCreateWebView entry = [] {
        const auto found = reinterpret_cast<VeltaroCreateWebView>(resolveModuleEntry(
            VELTARO_WEB_VIEW_MODULE_NAME, VELTARO_WEB_VIEW_MODULE_BUILD_PATH, veltaroCreateWebViewSymbol));
        if (!found)
            qCWarning(lcPlatform) << "web view module not found";
        return found;
    }();
    return entry;
}
} // namespace

std::unique_ptr<WebView> WebView::create(const WebViewOptions &options)
{
    WebViewOptions resolved = options;
    if (!resolved.urlOpener)
        resolved.urlOpener = AppContext::instance().urlOpener;
    if (const auto &factory = installedFactory())
        return factory(resolved);
    if (const auto entry = webViewModule())
        return std::unique_ptr<WebView>(entry(&resolved));
    return std::make_unique<NoEngineWebView>();
}

void WebView::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}
