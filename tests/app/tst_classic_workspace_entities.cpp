// The customer search behind the classic workspace: the pages host pushes it, and the customer chosen there goes
// onto the sale's ticket.
#include "classic_keypad.h"
#include "classic_workspace_pages.h"
#include "pos_entity_search_screen.h"
#include "sync_await.h"
#include "test_context.h"
#include "widget_actions.h"
#include "workspace_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace WorkspaceFixture;

namespace {

// Each entry of the list is one row of column and value pairs. Rows may differ in their columns:
// the second customer below has neither tax id nor email.
BackOfficeReply sxRows(const QList<Pairs> &rows)
{
    return BackOfficeReply::soapResult(QStringLiteral("SX"), BackOffice::rowsXml(rows));
}

} // namespace

class TstClassicWorkspaceEntities : public QObject
{
    Q_OBJECT
private slots:
    // The pages host shows the customer search; its back arrow, or the end of the history, gives no customer.
    void searchPageGivesNothingWhenLeft()
    {
        TestContext context;
        BackOffice office;
        // A plain widget stands in for the workspace, so that the history has a page left once the
        // search is gone.
        context.navigator->push(new QWidget, QStringLiteral("workspace"));
        ClassicWorkspacePages pages;
        // The top page is read on the next line without waiting, so the search must be pushed
        // before this call returns. Its result stays pending until the page is left.
        auto left = pages.searchCustomer(sessionAt(office));
        auto *screen = qobject_cast<PosEntitySearchScreen *>(context.navigator->top());
        QVERIFY(screen);
        tap(screen->findChild<QToolButton *>(QStringLiteral("entity-back")));
        QCOMPARE(syncAwait(std::move(left)), std::nullopt);
        // The result may arrive before the page has left the history, so the route names are
        // waited for.
        QVERIFY(waitUntil([&] { return context.navigator->routeNames() == QStringList{"workspace"}; }));

        auto removed = pages.searchCustomer(sessionAt(office));
        QVERIFY(qobject_cast<PosEntitySearchScreen *>(context.navigator->top()));
        // The search page goes without a tap on its back arrow; the pending search must still
        // finish, with no customer, or the await below would never be satisfied.
        syncAwait(pages.exitToLogin());
        QCOMPARE(syncAwait(std::move(removed)), std::nullopt);
    }

    // "Entidades", a few letters, select: the workspace sends Pos.Vat with the customer's code and tax id.
    void chosenCustomerGoesOnTheTicket()
    {
        TestContext context;
        BackOffice office;
        Till till{office};
        till.install();
        auto &ticket = office.model.openTicket(QStringLiteral("0"));
        // The scripted Pos.Vat below stores the customer in the extra fields of the ticket's
        // lines, so without a line the customer would have nowhere to go.
        ticket.lines.append({"1", "A1", "Água", "1", "1,50", {{"Valor_Linha_Total", "1,50"}}});
        // Both rows come back whatever was typed: "Rui Costa" does not contain "lop". The text of
        // the query is therefore checked separately at the end.
        office.answer("Entity.Query", sxRows({{{"Entidade", "31"}, {"Nome", "Ana Lopes"}, {"Contribuinte", "501964843"},
                                               {"Email", "ana@loja.pt"}},
                                              {{"Entidade", "7"}, {"Nome", "Rui Costa"}}}));
        // Finds the ticket by the request's query and copies code and tax id onto every line, a
        // missing value becoming an empty string. The name is fixed, and an unknown ticket changes
        // nothing but is still answered OK.
        office.answerWith("Pos.Vat", [&office](const BackOfficeRequest &request) {
            if (auto *open = office.model.ticket(request.query.value_or(QString())))
                for (auto &line : open->lines) {
                    line.extra.insert("Entidade", request.value("Entity").value_or(QString()));
                    line.extra.insert("Contribuinte", request.value("VatNumber").value_or(QString()));
                    line.extra.insert("Nome", "Ana Lopes");
                }
            return BackOfficeReply::mobResult("<Status>OK</Status>");
        });
        context.navigator->push(new QWidget, QStringLiteral("workspace"));
        auto pages = std::make_shared<ClassicWorkspacePages>(context.navigator.get());
        _ClassicWorkspaceState state(sessionAt(office), PosTerminal::restaurante, pages);
        syncAwait(state.initState());
        QVERIFY(!state.message());
        // Forgets the requests made while loading, so that first() below finds those of the
        // customer command.
        office.clearRequests();

        ClassicKeypad keypad;
        // Left pending, since the command needs a customer to be chosen on the page it opens.
        auto command = state.commands()._action(QStringLiteral("Entidades"), &keypad, QString());
        auto *screen = qobject_cast<PosEntitySearchScreen *>(context.navigator->top());
        QVERIFY(screen);
        typeInto(screen->findChild<QLineEdit *>(QStringLiteral("entity-search-field")), QStringLiteral("lop"));
        // The row's button exists only after the query was answered, so tapping straight after
        // typing would find nothing.
        QVERIFY(waitUntil([&] { return screen->findChild<QPushButton *>(QStringLiteral("entity-row-select-0")); }));
        tap(screen->findChild<QPushButton *>(QStringLiteral("entity-row-select-0")));
        syncAwait(std::move(command));

        // Besides the finished command, the request must have reached the office and the state
        // must be idle before the ticket is read.
        QVERIFY(waitUntil([&] { return !office.requestsFor("Pos.Vat").isEmpty() && !state.busy(); }));
        const BackOfficeRequest save = office.requestsFor("Pos.Vat").first();
        QCOMPARE(save.value("Entity"), std::optional<QString>("31"));
        QCOMPARE(save.value("VatNumber"), std::optional<QString>("501964843"));
        QCOMPARE(state.ticket().entity()->code(), QString("31"));
        // The scripted Pos.Vat writes no email onto the lines, so this value can only come from
        // the row chosen in the search.
        QCOMPARE(state.ticket().entity()->email(), QString("ana@loja.pt"));
        // The first query already holds all three letters; an earlier one for "l" or "lo" would
        // fail here.
        QCOMPARE(office.requestsFor("Entity.Query").first().query, std::optional<QString>("lop"));
        QVERIFY(waitUntil([&] { return context.navigator->routeNames() == QStringList{"workspace"}; }));
    }
};

QTEST_MAIN(TstClassicWorkspaceEntities)
#include "tst_classic_workspace_entities.moc"
