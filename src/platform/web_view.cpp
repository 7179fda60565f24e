#include "web_view.h"

#include "app_context.h"
#include "front_style.h"
#include "module_loader.h"
#include "platform_logging.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QWidget>

QT_BEGIN_NAMESPACE
// Exported by Qt GUI (and called by the web engine itself when it starts before the application): sets the
// context that every context asking to share with the others shares with.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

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
        FrontStyle::of(QStringLiteral("platform")).applyTo(_panel);
    }
    ~NoEngineWebView() override { delete _panel.data(); }

    QWidget *widget() override { return _panel; }
    void setHtml(const QString &, const QUrl &) override {}
    void addHandler(const QString &, Handler) override {}

private:
    QPointer<QWidget> _panel;
};

// The web engine draws through a graphics context shared with the program's windows, which must exist before the
// engine loads. The program makes it then, as the engine does when it starts before the application, rather than
// at start-up, where it would start the OpenGL driver before the first paint.
void shareGraphicsContexts()
{
    if (QOpenGLContext::globalShareContext())
        return;
    {
        // Qt warns that the attribute belongs before the application; here it comes with the context it stands
        // for, made before anything shares it.
        static QtMessageHandler outer = nullptr;
        outer = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (type != QtWarningMsg || !text.contains(u"AA_ShareOpenGLContexts"))
                outer(type, context, text);
        });
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        qInstallMessageHandler(outer);
    }
    auto *context = new QOpenGLContext(QCoreApplication::instance());
    if (!context->create())
        qCWarning(lcPlatform) << "no shared graphics context for the web view";
    qt_gl_set_global_share_context(context);
}

// The web view module's entry point, resolved once.
VeltaroCreateWebView webViewModule()
{
    static const VeltaroCreateWebView entry = [] {
        shareGraphicsContexts();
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
