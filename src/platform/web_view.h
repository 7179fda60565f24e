#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;
class UrlOpener;

// What a web view is made with.
struct WebViewOptions
{
    // Added to the browser's user agent after a blank, for the services the page talks to.
    QString applicationName;
    // Where the links the operator follows out of the page are opened (the system browser). None: the program's.
    UrlOpener *urlOpener = nullptr;

    // Files of the machine that the page reaches under an address of ours: a request for `address` followed by a
    // relative path is answered from that path under `directory` (files only, never above it) and never goes to
    // the network. For the libraries our pages use, as the system's packages install them.
    struct LocalFolder
    {
        QUrl address; // https://host/path/ (ending in "/")
        QString directory;
    };
    QList<LocalFolder> localFolders;
};

// An embedded web view that shows one page the program writes, and nothing else. The page is loaded from text
// under a base address of our choice, and every navigation of the page itself away from it is refused: a link
// the operator follows, or a window or a move elsewhere that the page's script makes right after the operator's
// click, tap or key in the view, opens in the system browser instead (web addresses only, one per click); one that
// the page attempts on its own opens nothing and is logged; a form sent away goes nowhere. Frames inside the page
// load what the page puts in them.
//
// The page reaches the program through named handlers: a script calls
//     window.veltaro.callHandler("name", argument, ...)
// and the handler of that name gets the arguments decoded from JSON. Nothing is returned to the page.
//
// Everything happens on the event loop. This class is kept free of out-of-line code: the web engine lives in a
// module of its own, loaded only when a web view is first made, and implements it from this header alone.
class WebView
{
public:
    using Handler = std::function<void(const QJsonArray &arguments)>;
    using Factory = std::function<std::unique_ptr<WebView>(const WebViewOptions &)>;

    virtual ~WebView() = default;

    // The view to place in a page (the page's layout takes it over); the same widget every time.
    virtual QWidget *widget() = 0;
    // Shows `html` (UTF-8 text/html) as a page at `baseUrl`, without a history entry.
    virtual void setHtml(const QString &html, const QUrl &baseUrl) = 0;
    // Registers the handler the page calls by `name`; a later one of the same name replaces it.
    virtual void addHandler(const QString &name, Handler handler) = 0;

    // A new web view: the web engine's, an empty panel when that module cannot be loaded, or what the
    // installed factory makes.
    static std::unique_ptr<WebView> create(const WebViewOptions &options);
    // Replaces the web engine (tests); an empty factory puts it back.
    static void setFactory(Factory factory);
};

// The entry point of the web view module.
extern "C" {
using VeltaroCreateWebView = WebView *(*)(const WebViewOptions *options);
}
inline constexpr const char *veltaroCreateWebViewSymbol = "veltaroCreateWebView";
