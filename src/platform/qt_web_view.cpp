// The web view of Qt WebEngine, built as a module of its own (see web_view.h): the program loads it, and with it
// the web engine, only when a page first shows a web view.

#include "url_opener.h"
#include "web_view.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QJsonDocument>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <optional>

// The platform's category, under its own name: this module does not link the platform library.
Q_LOGGING_CATEGORY(lcWebView, "veltaro.platform", QtInfoMsg)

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

// The scheme under which the local folders of a view are served: the page asks for an address of ours, and the
// request goes to `veltaro-local://folder<number>/<path>` instead, answered from the machine's files.
constexpr char localScheme[] = "veltaro-local";
const QString localHostPrefix = QStringLiteral("folder");

// Registered once, before the engine's first profile: the engine reads its schemes when it starts.
void registerLocalScheme()
{
    static const bool registered = [] {
        QWebEngineUrlScheme scheme(localScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    Q_UNUSED(registered);
}

// The folder number and relative path of an address under one of the folders; none for any other address.
std::optional<std::pair<int, QString>> localPathOf(const QList<WebViewOptions::LocalFolder> &folders, const QUrl &url)
{
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QUrl &address = folders.at(i).address;
        if (url.scheme() != address.scheme() || url.host() != address.host() || url.port() != address.port())
            continue;
        const QString prefix = address.path();
        const QString path = url.path();
        if (prefix.endsWith(u'/') && path.startsWith(prefix) && path.size() > prefix.size())
            return std::pair{int(i), path.mid(prefix.size())};
    }
    return std::nullopt;
}

// Sends the requests for the local folders' addresses to the local scheme before they reach the network.
class LocalFolderInterceptor final : public QWebEngineUrlRequestInterceptor
{
public:
    LocalFolderInterceptor(QList<WebViewOptions::LocalFolder> folders, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), _folders(std::move(folders))
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (const auto local = localPathOf(_folders, info.requestUrl())) {
            QUrl target;
            target.setScheme(QString::fromLatin1(localScheme));
            target.setHost(localHostPrefix + QString::number(local->first));
            target.setPath(u'/' + local->second);
            info.redirect(target);
        }
    }

private:
    QList<WebViewOptions::LocalFolder> _folders;
};

// Answers the local scheme from the folders' files; a path that leaves its folder, or names no file, is not found.
class LocalFolderHandler final : public QWebEngineUrlSchemeHandler
{
public:
    LocalFolderHandler(QList<WebViewOptions::LocalFolder> folders, QObject *parent)
        : QWebEngineUrlSchemeHandler(parent), _folders(std::move(folders))
    {
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        bool numbered = false;
        const QString host = job->requestUrl().host();
        const int index = host.startsWith(localHostPrefix) ? host.mid(localHostPrefix.size()).toInt(&numbered) : -1;
        if (!numbered || index < 0 || index >= _folders.size() || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        const QDir folder(_folders.at(index).directory);
        const QString relative = QDir::cleanPath(job->requestUrl().path()).mid(1);
        const QString path = folder.absoluteFilePath(relative);
        const QFileInfo file(path);
        if (relative.isEmpty() || relative.startsWith(QStringLiteral("..")) || !file.isFile()
            || !file.canonicalFilePath().startsWith(QFileInfo(folder.absolutePath()).canonicalFilePath() + u'/')) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto *content = new QFile(path, job);
        if (!content->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply(QMimeDatabase().mimeTypeForFile(file).name().toUtf8(), content);
    }

private:
    QList<WebViewOptions::LocalFolder> _folders;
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

// How long after the operator's click or key a navigation still counts as following it: the engine hands the
// navigation over within moments of the input that caused it; the margin covers a busy machine.
constexpr int gestureWindowMs = 5000;

// Tells a navigation that follows the operator's own click, tap or key in the view from one the page makes by
// itself: only input that reaches the view's widgets from the window system arms it, and each opening of the
// browser uses it up, so one click opens at most one page outside.
class OperatorGesture final : public QObject
{
public:
    explicit OperatorGesture(QWidget *view) : QObject(view), _view(view) { qApp->installEventFilter(this); }

    // True, once, when the operator acted on the view a moment ago.
    bool take()
    {
        const bool recent = _armed && !_deadline.hasExpired();
        _armed = false;
        return recent;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (isOperatorInput(event) && event->spontaneous() && inView(watched)) {
            _armed = true;
            _deadline.setRemainingTime(gestureWindowMs);
        }
        return false;
    }

private:
    static bool isOperatorInput(const QEvent *event)
    {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::TouchEnd:
            return true;
        case QEvent::KeyPress: {
            const int key = static_cast<const QKeyEvent *>(event)->key();
            return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
        }
        default:
            return false;
        }
    }

    bool inView(QObject *watched) const
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        return widget && _view && (widget == _view || _view->isAncestorOf(widget));
    }

    QPointer<QWidget> _view;
    bool _armed = false;
    QDeadlineTimer _deadline;
};

// A page that keeps to the content it was given.
class IsolatedPage final : public QWebEnginePage
{
public:
    IsolatedPage(QWebEngineProfile *profile, UrlOpener *opener, QObject *parent)
        : QWebEnginePage(profile, parent), _opener(opener)
    {
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
            // Both the engine and our own count of the operator's input must see the window follow a click.
            const bool followsOperator = request.isUserInitiated();
            _openFollowingOperator(request.requestedUrl(), followsOperator);
        });
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
    }

    // The next main-frame load is the program's own content.
    void expectOwnLoad() { _ownLoadPending = true; }
    // Where the operator's input arrives (the view that shows this page).
    void watchOperatorIn(QWidget *view) { _gesture = new OperatorGesture(view); }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (!isMainFrame)
            return true;
        if (_ownLoadPending && type == NavigationTypeTyped) {
            _ownLoadPending = false;
            return true;
        }
        // A link, or the page's script moving it elsewhere, goes to the browser when the operator's click led to
        // it. A form is not sent anywhere, and reloads or history moves have nowhere of ours to go.
        if (type == NavigationTypeLinkClicked || type == NavigationTypeOther || type == NavigationTypeRedirect)
            _openFollowingOperator(url, true);
        return false;
    }

private:
    void _openFollowingOperator(const QUrl &url, bool engineSawGesture)
    {
        // The gesture is used up either way: a refused attempt does not leave it for the next one.
        const bool operatorActed = _gesture && _gesture->take();
        if (!engineSawGesture || !operatorActed) {
            qCWarning(lcWebView).noquote() << "web view: refused to open" << url.toString(QUrl::FullyEncoded)
                                           << "without a click of the operator";
            return;
        }
        openOutside(_opener, url);
    }

    UrlOpener *_opener;
    QPointer<OperatorGesture> _gesture;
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
        if (!options.localFolders.isEmpty()) {
            profile->setUrlRequestInterceptor(new LocalFolderInterceptor(options.localFolders, profile));
            profile->installUrlSchemeHandler(localScheme, new LocalFolderHandler(options.localFolders, profile));
        }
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
        _page->watchOperatorIn(_view);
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
    registerLocalScheme();
    return new QtWebView(*options);
}

#include "qt_web_view.moc"
