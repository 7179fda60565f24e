/*
 * Drives ClassicWorkspacePages through a test navigator and a scripted back office. Each page test
 * pushes a bare widget as the workspace, calls a page method and keeps the task it gives, then
 * takes the screen from the top of the navigator. It closes that screen by its own key, by a pop
 * or by clearing the history, and only then awaits the task, since awaiting it earlier would block
 * on a step still to come. The route names left at the end show whether the page went away.
 * Replies are scripted before a page opens, because the screens load on opening.
 */
#include "back_office.h"
#include "classic_command_code.h"
#include "classic_delivery_screen.h"
#include "classic_payment_screen.h"
#include "classic_terminal_selector_screen.h"
#include "classic_workspace_pages.h"
#include "config_screen.h"
#include "pos_history_screen.h"
#include "pos_report_screen.h"
#include "sync_await.h"
#include "test_context.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

namespace {

// A session on `office`, which answers every report with no rows.
GlobalData reportsSession(BackOffice &office)
{
    office.answer(QStringLiteral("Pos.Report"), BackOfficeReply::text(QStringLiteral("<r/>")));
    // The session's apiOverride is the office's own address, so requests made with it reach the
    // scripted replies. The office has to outlive the pages opened with this session.
    return GlobalData({.empresa = "1", .sessao = "tok", .apiOverride = office.url("/pos/").toString()});
}

} // namespace

// The program's pages behind the workspace: each is pushed on the navigator and ends when it is gone.
class TstClassicWorkspacePages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandCode_data()
    {
        // An empty code column stands for a refused text. The accepted texts here have one to six
        // digits once the spaces around them are gone.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("digits") << "12" << "12";
        // The code stays text and is not read as a number: " 007 " must give "007", and "7" would
        // fail the comparison.
        QTest::newRow("trimmed, leading zeros kept") << " 007 " << "007";
        QTest::newRow("six digits") << "123456" << "123456";
        QTest::newRow("seven digits") << "1234567" << "";
        QTest::newRow("empty") << "  " << "";
        QTest::newRow("sign") << "-12" << "";
        QTest::newRow("not digits") << "12a" << "";
        // These are Arabic-Indic digits, which QChar::isDigit accepts, so a check built on it
        // alone would let this row through.
        QTest::newRow("other script digits") << QString::fromUtf8("١٢") << "";
    }

    void commandCode()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(classicCommandCode(text), code.isEmpty() ? std::nullopt : std::optional<QString>(code));
    }

    // Two pages crossed with two ways out. The job is the request by which the test knows that the
    // page has begun to load.
    void backOfficePages_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("job");
        QTest::addColumn<bool>("escape"); // left by Esc rather than by the back key
        QTest::newRow("reports") << "reports" << "Pos.Report" << false;
        QTest::newRow("document history") << "history" << "POS.Get" << false;
        QTest::newRow("reports, Esc") << "reports" << "Pos.Report" << true;
        QTest::newRow("document history, Esc") << "history" << "POS.Get" << true;
    }

    // The reports and the history are their screens: each loads on opening; its way back ends the wait.
    void backOfficePages()
    {
        QFETCH(QString, route);
        QFETCH(QString, job);
        QFETCH(bool, escape);
        TestContext context;
        BackOffice office;
        office.answer(QStringLiteral("POS.Get"), BackOfficeReply::mobResult(BackOffice::rowsXml({{{"Talao", "1"}}})));
        const GlobalData session = reportsSession(office);
        context.navigator->push(new QWidget, QStringLiteral("workspace"));
        // The Esc key is sent to the window and not to a widget, so the navigator must be shown
        // and active to receive it. The back button's click() needs no visible window.
        if (escape) {
            context.navigator->show();
            QVERIFY(QTest::qWaitForWindowActive(context.navigator.get()));
        }
        // No navigator is handed over, yet the pages land on the context's one, so the context has
        // to exist before a page is opened.
        ClassicWorkspacePages pages;
        auto wait = route == u"reports" ? pages.reports(session) : pages.documentHistory(session);
        // The event loop has not run since the call, so the page must already be pushed when the
        // method returns its task; a delayed push would leave the workspace on top here.
        QWidget *screen = context.navigator->top();
        QVERIFY(route == u"reports" ? qobject_cast<PosReportScreen *>(screen) != nullptr
                                    : qobject_cast<PosHistoryScreen *>(screen) != nullptr);
        QCOMPARE(context.navigator->routeNames(), QStringList({"workspace", route}));
        QVERIFY(QTest::qWaitFor([&] { return office.requestsFor(job).size() == 1; }));
        auto *back = screen->findChild<QToolButton *>(route == u"reports" ? QStringLiteral("report-back")
                                                                           : QStringLiteral("history-back"));
        QVERIFY(back);
        QCOMPARE(back->accessibleName(), QStringLiteral("Voltar"));
        if (escape)
            QTest::keyClick(context.navigator->windowHandle(), Qt::Key_Escape);
        else
            back->click();
        // Polling first makes a wait that never ends fail at the time limit, where syncAwait would
        // hang.
        QTRY_VERIFY(wait.isReady());
        syncAwait(std::move(wait));
        QCOMPARE(context.navigator->routeNames(), QStringList({"workspace"}));
    }

    // A page removed with the whole history ends the wait too.
    void pageRemovedWithTheHistory()
    {
        TestContext context;
        BackOffice office;
        context.navigator->push(new QWidget, QStringLiteral("workspace"));
        ClassicWorkspacePages pages;
        auto wait = pages.reports(reportsSession(office));
        QCOMPARE(context.navigator->routeNames().size(), 2);
        // Nothing presses back or pops the page: workspace and reports give way to /login
        // together. The last await returns only if the wait follows the page's removal, whatever
        // caused it.
        syncAwait(pages.exitToLogin());
        QCOMPARE(context.navigator->routeNames(), QStringList({"/login"}));
        syncAwait(std::move(wait));
    }

    // The table choice is the table selector, and the delivery command the delivery page; each ends when it closes.
    void tableAndDeliveryPages()
    {
        TestContext context;
        BackOffice office;
        office.answer(QStringLiteral("POS.Tables"), BackOfficeReply::mobResult(BackOffice::rowsXml({{{"Mesa", "4"}}})));
        office.answer(QStringLiteral("POS.Get"), BackOfficeReply::mobResult(BackOffice::rowsXml({})));
        const GlobalData data({.empresa = "1", .sessao = "tok", .apiOverride = office.url("/pos/").toString()});
        context.navigator->push(new QWidget, QStringLiteral("workspace"));
        ClassicWorkspacePages pages;

        auto chosen = pages.selectTable(data, PosTerminal::restaurante, QStringLiteral("4"), QStringLiteral("FS"), 10);
        auto *selector = qobject_cast<ClassicTerminalSelectorScreen *>(context.navigator->top());
        QVERIFY(selector);
        // The table list arrives through the event loop, so the choice is made only after loading
        // has ended. Nothing is typed: selectTyped works on what the state already holds, after a
        // call given "4" and a reply with table 4.
        QTRY_VERIFY(!selector->state().loading);
        selector->state().selectTyped();
        QCOMPARE(syncAwait(std::move(chosen)), std::optional<QString>("4"));

        auto shown = pages.deliveryAddresses(data, std::nullopt, ClassicBrand::kestrix);
        auto *delivery = qobject_cast<ClassicDeliveryScreen *>(context.navigator->top());
        QVERIFY(delivery);
        delivery->pop();
        syncAwait(std::move(shown));
        QCOMPARE(context.navigator->routeNames(), QStringList({"workspace"}));
    }

    // The payment step is the payment screen: its close key ends the wait with the request, its back key with none.
    void paymentPage()
    {
        TestContext context;
        BackOffice office;
        office.answer(QStringLiteral("Lookup.DocumentSeries"),
                      BackOfficeReply::soapResult(QStringLiteral("SX"), BackOffice::rowsXml({{{"Serie", "A"}}})));
        office.answer(QStringLiteral("SX"), BackOfficeReply::soapResult(QStringLiteral("SX"), BackOffice::rowsXml({})));
        context.navigator->push(new QWidget, QStringLiteral("workspace"));
        ClassicPaymentInputs inputs;
        inputs.data = GlobalData({.empresa = "1", .sessao = "tok", .apiOverride = office.url("/pos/").toString()});
        inputs.talao = QStringLiteral("T1");
        inputs.total = Money::fromCents(1250);
        inputs.defaultDocumentType = QStringLiteral("FS");
        ClassicWorkspacePages pages;

        auto left = pages.payment(inputs);
        auto *screen = qobject_cast<ClassicPaymentScreen *>(context.navigator->top());
        QVERIFY(screen);
        QCOMPARE(context.navigator->routeNames(), QStringList({"workspace", "payment"}));
        // Closing with nullopt is the back key's way out: the task still finishes, but holds no
        // request.
        screen->pop(std::nullopt);
        QVERIFY(!syncAwait(std::move(left)));

        auto paid = pages.payment(inputs);
        // The first screen has been popped, so the pointer is taken again from the navigator
        // before any further use.
        screen = qobject_cast<ClassicPaymentScreen *>(context.navigator->top());
        QVERIFY(screen);
        // The series comes from the back office after opening; finishing waits until "A" is
        // offered.
        QVERIFY(QTest::qWaitFor([&] { return screen->state().seriesOptions == QStringList{"A"}; }));
        syncAwait(screen->state().finish());
        const auto request = syncAwait(std::move(paid));
        QVERIFY(request);
        // 1250 cents reach the request as "12.50", with a point and two decimals.
        QCOMPARE(request->amount.serverText(), QStringLiteral("12.50"));
        QCOMPARE(context.navigator->routeNames(), QStringList{"workspace"});
    }

    void barcodePage()
    {
        TestContext context;
        context.navigator->push(new QWidget, QStringLiteral("workspace"));
        ClassicWorkspacePages pages;
        auto scan = pages.scanBarcode();
        auto *input = context.navigator->top()->findChild<QLineEdit *>(QStringLiteral("barcode-input"));
        QVERIFY(input);
        // The spaces around the digits must not reach the caller. The keys go straight to the line
        // edit, so no active window is needed.
        QTest::keyClicks(input, QStringLiteral(" 5601234567890 "));
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(syncAwait(std::move(scan)), QStringLiteral("5601234567890"));
        QCOMPARE(context.navigator->routeNames(), QStringList({"workspace"}));

        auto left = pages.scanBarcode();
        context.navigator->pop();
        // A page left without a scan gives an empty string and not an optional, so callers must
        // test for empty. The comparison holds for a null string too.
        QCOMPARE(syncAwait(std::move(left)), QString());
    }

    void configurationScreen()
    {
        TestContext context;
        context.navigator->push(new QWidget, QStringLiteral("workspace"));
        ClassicWorkspacePages pages;
        auto wait = pages.configuration();
        QVERIFY(qobject_cast<ConfigScreen *>(context.navigator->top()));
        QCOMPARE(context.navigator->routeNames().last(), QStringLiteral("/config"));
        // The configuration gives no value back; removing its page is all that ends the wait.
        context.navigator->pop();
        syncAwait(std::move(wait));
        QCOMPARE(context.navigator->routeNames(), QStringList({"workspace"}));
    }
};

// The pages are widgets and need the QApplication this macro creates. The moc file is included
// after it because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TstClassicWorkspacePages)
#include "tst_classic_workspace_pages.moc"
