#include "web_view.h"

#include "app_context.h"
#include "logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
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

// The web view module's entry point, resolved once: beside the program, else where the build put it.
VeltaroCreateWebView webViewModule()
{
    static const VeltaroCreateWebView entry = [] {
        QStringList places;
        if (QCoreApplication::instance())
            places << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(VELTARO_WEB_VIEW_MODULE_NAME));
        places << QStringLiteral(VELTARO_WEB_VIEW_MODULE_BUILD_PATH);
        for (const QString &place : places) {
            QLibrary library(place);
            if (!library.load())
                continue;
            if (auto found = reinterpret_cast<VeltaroCreateWebView>(library.resolve(veltaroCreateWebViewSymbol)))
                return found;
        }
        qCWarning(lcPlatform) << "web view module not found";
        return VeltaroCreateWebView{};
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
