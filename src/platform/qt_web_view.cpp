// The web view of Qt WebEngine, built as a module of its own (see web_view.h): the program loads it, and with it
// the web engine, only when a page first shows a web view.

#include "url_opener.h"
#include "web_view.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace {

// Where the page's handler calls arrive: the one object the page sees over the web channel.
class WebViewBridge final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    QHash<QString, WebView::Handler> handlers;

    // The page's arguments come as a JSON array; anything else is not a call of ours.
    Q_INVOKABLE void call(const QString &name, const QString &arguments)
    {
        const auto handler = handlers.value(name);
        if (!handler)
            return;
        const QJsonDocument decoded = QJsonDocument::fromJson(arguments.toUtf8());
        if (!decoded.isArray())
            return;
        handler(decoded.array());
    }
};

// A link leaves the page only for the browser, and only to a web address.
void openOutside(UrlOpener *opener, const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!opener || !url.isValid() || (scheme != u"https" && scheme != u"http"))
        return;
    // Fire and forget: a browser that does not open is nothing this page can mend.
    opener->open(url);
}

// A page that keeps to the content it was given.
class IsolatedPage final : public QWebEnginePage
{
public:
    IsolatedPage(QWebEngineProfile *profile, UrlOpener *opener, QObject *parent)
        : QWebEnginePage(profile, parent), _opener(opener)
    {
        connect(this, &QWebEnginePage::newWindowRequested, this,
                [this](QWebEngineNewWindowRequest &request) { openOutside(_opener, request.requestedUrl()); });
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
    }

    // The next main-frame load is the program's own content.
    void expectOwnLoad() { _ownLoadPending = true; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (!isMainFrame)
            return true;
        if (_ownLoadPending && type == NavigationTypeTyped) {
            _ownLoadPending = false;
            return true;
        }
        // A link, or the page's script moving it elsewhere, goes to the browser. A form is not sent anywhere, and
        // reloads or history moves have nowhere of ours to go.
        if (type == NavigationTypeLinkClicked || type == NavigationTypeOther)
            openOutside(_opener, url);
        return false;
    }

private:
    UrlOpener *_opener;
    bool _ownLoadPending = false;
};

// Gives the page `window.veltaro.callHandler`, which waits for the channel and then sends every call in order.
QString bridgeScript()
{
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    library.open(QIODevice::ReadOnly);
    return QString::fromUtf8(library.readAll()) + QStringLiteral(R"js(
;(function () {
  var queued = [];
  var bridge = null;
  Object.defineProperty(window, "veltaro", { value: Object.freeze({
    callHandler: function (name) {
      var call = [String(name), JSON.stringify(Array.prototype.slice.call(arguments, 1))];
      if (bridge) bridge.call(call[0], call[1]); else queued.push(call);
    }
  }) });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.veltaroBridge;
    queued.forEach(function (call) { bridge.call(call[0], call[1]); });
    queued = [];
  });
})();
)js");
}

class QtWebView final : public WebView
{
public:
    explicit QtWebView(const WebViewOptions &options) : _view(new QWebEngineView)
    {
        _view->setObjectName(QStringLiteral("web-view"));
        _view->setContextMenuPolicy(Qt::NoContextMenu);
        // The page is the view's and the profile the page's: the page goes first, as the engine needs.
        // A profile without a storage name keeps nothing on disk: no cookies or cache outlive the view.
        auto *profile = new QWebEngineProfile;
        if (!options.applicationName.isEmpty())
            profile->setHttpUserAgent(profile->httpUserAgent() + u' ' + options.applicationName);
        _page = new IsolatedPage(profile, options.urlOpener, _view);
        profile->setParent(_page);

        _bridge = new WebViewBridge(_page);
        auto *channel = new QWebChannel(_page);
        channel->registerObject(QStringLiteral("veltaroBridge"), _bridge);
        _page->setWebChannel(channel);

        QWebEngineScript script;
        script.setName(QStringLiteral("veltaro-bridge"));
        script.setSourceCode(bridgeScript());
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        _page->scripts().insert(script);

        _view->setPage(_page);
    }
    ~QtWebView() override { delete _view.data(); }

    QWidget *widget() override { return _view; }

    void setHtml(const QString &html, const QUrl &baseUrl) override
    {
        if (!_page)
            return;
        _page->expectOwnLoad();
        _page->setHtml(html, baseUrl);
    }

    void addHandler(const QString &name, Handler handler) override
    {
        if (_bridge)
            _bridge->handlers.insert(name, std::move(handler));
    }

private:
    QPointer<QWebEngineView> _view;
    QPointer<IsolatedPage> _page;
    QPointer<WebViewBridge> _bridge;
};

} // namespace

extern "C" Q_DECL_EXPORT WebView *veltaroCreateWebView(const WebViewOptions *options)
{
    return new QtWebView(*options);
}

#include "qt_web_view.moc"
