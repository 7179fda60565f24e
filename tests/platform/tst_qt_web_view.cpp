// The web engine's view, loaded from its module: the page's calls reach the handlers, the page keeps to its own
// content, and links out go to the browser. Nothing here touches the network: every address the pages try to
// reach is refused or handed to the fake browser before it is fetched.
#include "fakes.h"
#include "web_view.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QWidget>

namespace {
// Already in the form a browser gives back (lower-case host, a path), so base.toString() can be
// compared with location.href character by character.
const QUrl base(QStringLiteral("https://app.veltaro.test/pages/"));
// Milliseconds, and only an upper bound: the QTRY checks go on as soon as their condition holds,
// so a long wait costs time only when a test fails.
constexpr int pageWait = 30000;

// A shown view with one handler, "report", whose calls are gathered in order. The opener is kept
// by pointer and is declared before the Page in each test, so it outlives the view.
struct Page
{
    explicit Page(FakeUrlOpener *opener)
    {
        view = WebView::create({QStringLiteral("Kestrix-Veltaro/1.0 (+https://veltaro.test; pos@veltaro.test)"), opener, {}});
        // The click test aims by this size: its two links split the 400 pixels of width between
        // them.
        view->widget()->resize(400, 300);
        view->widget()->show();
        // The handler holds this, so a Page has to stay where it was constructed; moving it would
        // leave the handler appending to the old object.
        view->addHandler(QStringLiteral("report"), [this](const QJsonArray &arguments) { reports << arguments; });
    }
    std::unique_ptr<WebView> view;
    QList<QJsonArray> reports;
};

// The body comes before the script, so the script finds the body's elements already there. Both go
// into one arg call, which does not scan inserted text again: percent sequences in an address,
// such as %22 or %2e, come through unchanged.
QString page(const QString &script, const QString &body = {})
{
    return QStringLiteral("<!DOCTYPE html><html><body>%1<script>%2</script></body></html>").arg(body, script);
}
} // namespace

class TstQtWebView : public QObject
{
    Q_OBJECT
private slots:
    void handlersGetTheArgumentsDecoded()
    {
        FakeUrlOpener opener;
        Page web(&opener);
        QVERIFY(web.view->widget()->objectName() == QStringLiteral("web-view")); // the engine, not the stand-in
        // Three calls but two reports: no handler is named "unknown", so its call has to be
        // dropped without stopping the one after it. The text argument holds a quote, an ampersand
        // and a hash to show that nothing is lost to escaping on the way.
        web.view->setHtml(page(QStringLiteral(
                              "window.veltaro.callHandler('report', {kind: 'k', lat: 38.7, lon: -9.1}, 'texto \"&#', 3);"
                              "window.veltaro.callHandler('unknown', 1);"
                              "window.veltaro.callHandler('report');")),
                          base);
        QTRY_COMPARE_WITH_TIMEOUT(web.reports.size(), 2, pageWait);
        const QJsonArray first = web.reports.at(0);
        QCOMPARE(first.size(), 3);
        QCOMPARE(first.at(0).toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("k"));
        QCOMPARE(first.at(0).toObject().value(QStringLiteral("lat")).toDouble(), 38.7);
        QCOMPARE(first.at(0).toObject().value(QStringLiteral("lon")).toDouble(), -9.1);
        QCOMPARE(first.at(1).toString(), QStringLiteral("texto \"&#"));
        QCOMPARE(first.at(2).toInt(), 3);
        // A call without arguments still reaches the handler, with an empty array.
        QCOMPARE(web.reports.at(1), QJsonArray());
    }

    void thePageRunsAtItsBaseWithTheApplicationName()
    {
        FakeUrlOpener opener;
        Page web(&opener);
        web.view->setHtml(page(QStringLiteral("window.veltaro.callHandler('report', location.href, navigator.userAgent);")), base);
        QTRY_COMPARE_WITH_TIMEOUT(web.reports.size(), 1, pageWait);
        QCOMPARE(web.reports.at(0).at(0).toString(), base.toString());
        // Only the end is compared, since the engine's own agent text comes first and changes with
        // its version.
        QVERIFY(web.reports.at(0).at(1).toString().endsWith(
            QStringLiteral(" Kestrix-Veltaro/1.0 (+https://veltaro.test; pos@veltaro.test)")));

        // A new page of ours replaces the first.
        web.view->setHtml(page(QStringLiteral("window.veltaro.callHandler('report', 'second');")), base);
        // The handler was added once, before the first page. The count going from 1 to 2 shows
        // that it also serves the page that replaces it.
        QTRY_COMPARE_WITH_TIMEOUT(web.reports.size(), 2, pageWait);
        QCOMPARE(web.reports.at(1).at(0).toString(), QStringLiteral("second"));
    }

    // What the page tries on its own opens nothing and is logged: a script's click on a link, a window it asks for,
    // its move elsewhere, a link to a local file; a form sent away goes nowhere. The page stays.
    void thePageAloneOpensNothing()
    {
        FakeUrlOpener opener;
        Page web(&opener);
        // These have to be registered before the page loads. Each is also a check, since QtTest
        // fails a test whose expected message never comes. The question mark is escaped because
        // the text is a regular expression, and %22 and %26 show that the log keeps the address
        // encoded.
        for (const char *refused : {"https://maps.example/search\\?q=%22x%22", "https://maps.example/window\\?q=a%26b",
                                    "https://elsewhere.example/"})
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused to open %1 without a click")
                                                                      .arg(QString::fromLatin1(refused))));
        // The pagehide listener reports 'left' if the page is ever replaced. The final report
        // waits 500 ms so that the attempts before it have time to take effect; sent at once, it
        // could arrive while a move was still pending.
        web.view->setHtml(
            page(QStringLiteral("window.addEventListener('pagehide', function () { window.veltaro.callHandler('report', 'left'); });"
                                "document.getElementById('out').click();"
                                "window.open('https://maps.example/window?q=a%26b');"
                                "document.getElementById('file').click();"
                                "document.getElementById('away').submit();"
                                "location.href = 'https://elsewhere.example/';"
                                "setTimeout(function () { window.veltaro.callHandler('report', location.href); }, 500);"),
                 QStringLiteral("<a id='out' href='https://maps.example/search?q=%22x%22'>out</a>"
                                "<a id='file' href='file:///etc/passwd'>file</a>"
                                "<form id='away' action='https://forms.example/'></form>")),
            base);
        QTRY_COMPARE_WITH_TIMEOUT(web.reports.size(), 1, pageWait);
        // Had the page been left, 'left' would have been the first report in place of the address.
        QCOMPARE(web.reports.at(0).at(0).toString(), base.toString());
        QCOMPARE(opener.opened, QList<QUrl>());
        QCOMPARE(web.reports.size(), 1); // never left
    }

    // The operator's click on a link opens it in the browser, a link that opens a window too; each click once.
    void theOperatorsClickOpensTheBrowser()
    {
        FakeUrlOpener opener;
        Page web(&opener);
        // Each link is fixed over the full height and half of the width: in a view 400 wide, one
        // covers x from 0 to 200 and the other from 200 to 400. The clicks at x = 100 and x = 300
        // land in the middle of each. The same %1 is filled in both styles, while %22 in the
        // address stays because arg replaces only the lowest-numbered marker.
        const QString half = QStringLiteral("position:fixed;top:0;height:100%;width:50%;display:block;");
        web.view->setHtml(
            page(QStringLiteral("window.addEventListener('pagehide', function () { window.veltaro.callHandler('report', 'left'); });"
                                "window.addEventListener('load', function () { window.veltaro.callHandler('report', 'ready'); });"),
                 QStringLiteral("<a id='out' style='%1left:0' href='https://maps.example/search?q=%22x%22'>out</a>"
                                "<a id='window' style='%1right:0' target='_blank' href='https://maps.example/window'>new</a>")
                     .arg(half)),
            base);
        // Waits for 'ready', since a click sent before the page has loaded would find no link.
        QTRY_COMPARE_WITH_TIMEOUT(web.reports.size(), 1, pageWait);
        // Qt WebEngine takes input in an inner widget, which the view names as its focus proxy; a
        // click sent to the outer widget may not reach the page. Without a proxy the view itself
        // is used.
        QWidget *input = web.view->widget()->focusProxy() ? web.view->widget()->focusProxy() : web.view->widget();

        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(100, 150));
        // Waiting here before the second click keeps the order of the opened addresses certain.
        QTRY_COMPARE_WITH_TIMEOUT(opener.opened.size(), 1, pageWait);
        QCOMPARE(opener.opened.at(0), QUrl(QStringLiteral("https://maps.example/search?q=%22x%22")));

        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(300, 150));
        QTRY_COMPARE_WITH_TIMEOUT(opener.opened.size(), 2, pageWait);
        QCOMPARE(opener.opened.at(1), QUrl(QStringLiteral("https://maps.example/window")));
        // The one report is 'ready'; a click that also moved the page would have added 'left'.
        QCOMPARE(web.reports.size(), 1); // never left
    }

    // A folder of ours is served under its address, integrity checks included, and nothing else of the machine.
    void localFoldersAreServedUnderOurAddress()
    {
        // The served folder is machine/lib, and secret.js lies one level above it, so reaching it
        // takes a step out of the folder.
        QTemporaryDir machine;
        QDir(machine.path()).mkpath(QStringLiteral("lib"));
        const QByteArray script = "window.veltaro.callHandler('report', 'library', location.href);";
        QFile library(machine.filePath(QStringLiteral("lib/library.js")));
        QVERIFY(library.open(QIODevice::WriteOnly));
        library.write(script);
        // Closing writes the buffered bytes to disk before the view reads the file.
        library.close();
        QFile secret(machine.filePath(QStringLiteral("secret.js")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("window.veltaro.callHandler('report', 'secret');");
        secret.close();
        // Taken over exactly the bytes written above, in standard base64 as the integrity
        // attribute expects; a single differing byte would make the browser refuse the script.
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(script, QCryptographicHash::Sha256).toBase64());

        FakeUrlOpener opener;
        WebViewOptions options{QStringLiteral("Kestrix-Veltaro/1.0"), &opener, {}};
        options.localFolders = {{QUrl(QStringLiteral("https://app.veltaro.test/files/")), machine.filePath(QStringLiteral("lib"))}};
        auto view = WebView::create(options);
        QList<QJsonArray> reports;
        view->addHandler(QStringLiteral("report"), [&reports](const QJsonArray &arguments) { reports << arguments; });
        // The address and the digest have to go into one arg call. In a chain, the %2 of an
        // inserted %2e%2e would be taken for the digest's marker and the address would be spoilt.
        // The onerror handler repeats the address as written here, not as the browser resolves it.
        const QString tag = QStringLiteral("<script src='%1' integrity='sha256-%2' crossorigin='' "
                                           "onerror=\"window.veltaro.callHandler('report', 'refused %1')\"></script>");
        view->setHtml(page(QStringLiteral("window.veltaro.callHandler('report', 'end');"),
                           tag.arg(QStringLiteral("https://app.veltaro.test/files/library.js"), digest)
                               + tag.arg(QStringLiteral("https://app.veltaro.test/files/%2e%2e/secret.js"), digest)
                               + tag.arg(QStringLiteral("https://app.veltaro.test/files/missing.js"), digest)),
                      base);
        // One report from the library, two refusals and the end. Scripts without async or defer
        // hold up the parser, so the reports come in document order and can be checked by index.
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 4, pageWait);
        QCOMPARE(reports.at(0).at(0).toString(), QStringLiteral("library"));
        QCOMPARE(reports.at(0).at(1).toString(), base.toString());
        QCOMPARE(reports.at(1).at(0).toString(), QStringLiteral("refused https://app.veltaro.test/files/%2e%2e/secret.js"));
        QCOMPARE(reports.at(2).at(0).toString(), QStringLiteral("refused https://app.veltaro.test/files/missing.js"));
        QCOMPARE(reports.at(3).at(0).toString(), QStringLiteral("end"));
    }
};

QTEST_MAIN(TstQtWebView)
#include "tst_qt_web_view.moc"
