/*
 * Drives the supplier search screen against canned ReadSupplier replies, partly by typing and
 * tapping its widgets and partly by calling its state object directly. Tests that open the screen
 * with choose() push a base page first, then await the returned task, which ends with the tapped
 * supplier or with nothing after going back. Tests that build the page themselves set the query,
 * await search() and compare the state with the two message labels. A reply must be registered
 * before the search that consumes it.
 */
#include "back_office.h"
#include "pos_supplier_search_screen.h"
#include "stock_fixture.h"
#include "sync_await.h"
#include "test_context.h"
#include "widget_actions.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace StockFixture;

namespace {
BackOfficeReply supplierReply(const QList<Row> &rows)
{
    return BackOfficeReply::mobResult(BackOffice::rowsXml(rows));
}
} // namespace

class TstPosSupplierSearchScreen : public QObject
{
    Q_OBJECT
private slots:
    void searchAndChoose();
    void outcomes_data();
    void outcomes();
    void oneSearchAtATime();
    void backGivesNothing();
};

void TstPosSupplierSearchScreen::searchAndChoose()
{
    TestContext context;
    BackOffice office;
    // The row with code 0 is dropped, so three rows become two results: 12 at index 0 and 7 at
    // index 1. That is why the size below is 2 and supplier-row-1 is Sete.
    office.answer("ReadSupplier", supplierReply({Row{{"Entidade", "12"}, {"Nome", "Frutas Lda"}, {"Contribuinte", "500"}},
                                                 Row{{"Entidade", "0"}, {"Nome", "Geral"}},
                                                 Row{{"Entidade", "7"}, {"Nome", "Sete"}}}));
    auto *base = new QWidget;
    context.navigator->push(base, QStringLiteral("stock"));
    auto task = PosSupplierSearchScreen::choose(stockSession(office));
    auto *page = qobject_cast<PosSupplierSearchScreen *>(context.navigator->top());
    QVERIFY(page);
    auto *field = page->findChild<QLineEdit *>(QStringLiteral("supplier-field"));

    typeInto(field, QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(office.requests().isEmpty()); // only spaces: nothing starts

    // The blanks typed above are still in the field and would otherwise stay in front of the new
    // text. The new text has its own outer blanks, so the request query "frutas" shows that
    // trimming happens before sending.
    field->clear();
    typeInto(field, QStringLiteral(" frutas "));
    tap(page->findChild<QToolButton *>(QStringLiteral("supplier-search-button")));
    // The tap only starts the search; the reply arrives through the event loop, so the test keeps
    // it turning until the state says a search has ended.
    QTRY_VERIFY(page->state().searched);
    const auto &request = office.requests().first();
    QCOMPARE(request.action, QStringLiteral("ReadSupplier"));
    QCOMPARE(request.version, std::optional<QString>("2.0"));
    QCOMPARE(request.query, std::optional<QString>("frutas"));
    QCOMPARE(page->state().results.size(), 2);
    QVERIFY(page->findChild<QLabel *>(QStringLiteral("supplier-no-results"))->isHidden());
    QVERIFY(page->findChild<QLabel *>(QStringLiteral("supplier-failed"))->isHidden());
    page->resize(600, 400);
    saveShot(page, QStringLiteral("stock_supplier_search.png"));

    tap(page->findChild<QPushButton *>(QStringLiteral("supplier-row-1")));
    const auto chosen = syncAwait(std::move(task));
    // Sete has no Contribuinte in its row, so its tax id comes out empty instead of the row being
    // refused.
    QCOMPARE(chosen, std::optional(PosEntitySearchResult("7", "Sete", "", "")));
    QCOMPARE(context.navigator->top(), base);
}

void TstPosSupplierSearchScreen::outcomes_data()
{
    QTest::addColumn<BackOfficeReply>("reply");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("noResults");
    QTest::newRow("no rows") << supplierReply({}) << false << true;
    // A row whose code is unusable is skipped, not treated as an error, so this case ends as "no
    // results" and not as a failure.
    QTest::newRow("only bad codes") << supplierReply({Row{{"Entidade", "-3"}, {"Nome", "X"}}}) << false << true;
    QTest::newRow("a SOAP fault") << BackOfficeReply::fault("boom") << true << false;
    // The row with code 5 would be a good result by itself; the Fault element next to it makes the
    // whole search fail.
    QTest::newRow("a Fault beside rows")
        << BackOfficeReply::text(QStringLiteral("<r>%1<Fault/></r>").arg(BackOffice::rowsXml({Row{{"Entidade", "5"}, {"Nome", "X"}}})))
        << true << false;
    QTest::newRow("nothing (status 500 without body)") << BackOfficeReply::text(QString()).withStatus(500) << true << false;
    QTest::newRow("not XML") << BackOfficeReply::text(QStringLiteral("manutenção")) << true << false;
}

void TstPosSupplierSearchScreen::outcomes()
{
    QFETCH(BackOfficeReply, reply);
    QFETCH(bool, failed);
    QFETCH(bool, noResults);
    TestContext context;
    BackOffice office;
    office.answer("ReadSupplier", reply);
    PosSupplierSearchScreen page(stockSession(office));
    // An old result is planted so that the empty list checked below proves that a failed search,
    // as well as one without matches, clears what was there before.
    page.state().results = {PosEntitySearchResult("1", "Antigo", "", "")};
    page.state().query = QStringLiteral("x");
    syncAwait(page.state().search());
    QCOMPARE(page.state().failed, failed);
    QVERIFY(page.state().results.isEmpty());
    // The page is not shown in this test, so isVisible() would be false for both labels;
    // isHidden() tells whether the label itself was hidden.
    QCOMPARE(!page.findChild<QLabel *>(QStringLiteral("supplier-failed"))->isHidden(), failed);
    QCOMPARE(!page.findChild<QLabel *>(QStringLiteral("supplier-no-results"))->isHidden(), noResults);
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("supplier-failed"))->text(), PosText::current().ui("entitySearchFailed"));
}

void TstPosSupplierSearchScreen::oneSearchAtATime()
{
    TestContext context;
    BackOffice office;
    // The held reply keeps the first search pending until release(), which leaves time to look at
    // the busy state and to try a second search.
    office.answer("ReadSupplier", supplierReply({Row{{"Entidade", "3"}, {"Nome", "Tres"}}}).held());
    PosSupplierSearchScreen page(stockSession(office));
    page.state().query = QStringLiteral("tres");
    auto first = page.state().search();
    QVERIFY(page.state().searching);
    QVERIFY(!page.findChild<QLineEdit *>(QStringLiteral("supplier-field"))->isEnabled());
    QVERIFY(!page.findChild<QToolButton *>(QStringLiteral("supplier-search-button"))->isEnabled());
    QVERIFY(!page.findChild<QProgressBar *>(QStringLiteral("supplier-progress"))->isHidden());
    syncAwait(page.state().search()); // refused while the first runs
    // The first request must have reached the back office before release(), and the count of 1
    // after both searches shows that the second sent nothing.
    QVERIFY(syncAwait(office.waitForRequests(1)));
    office.release();
    syncAwait(std::move(first));
    QCOMPARE(office.requests().size(), 1);
    QCOMPARE(page.state().results.size(), 1);
    QVERIFY(page.findChild<QLineEdit *>(QStringLiteral("supplier-field"))->isEnabled());
}

void TstPosSupplierSearchScreen::backGivesNothing()
{
    TestContext context;
    BackOffice office;
    auto *base = new QWidget;
    context.navigator->push(base, QStringLiteral("stock"));
    auto task = PosSupplierSearchScreen::choose(stockSession(office));
    // No reply is registered because no search is made; leaving by the back button must still
    // complete the task, with an empty optional, and uncover the base page.
    tap(context.navigator->top()->findChild<QToolButton *>(QStringLiteral("supplier-back")));
    QCOMPARE(syncAwait(std::move(task)), std::optional<PosEntitySearchResult>());
    QCOMPARE(context.navigator->top(), base);
}

QTEST_MAIN(TstPosSupplierSearchScreen)
#include "tst_pos_supplier_search_screen.moc"
