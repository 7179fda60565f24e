/*
 * Drives the customer part of the seller screen against a scripted back-office: searching,
 * choosing a customer, starting a new one and matching a tax id. Most tests script the replies,
 * open the screen and wait for the start-up lists before acting, since those lists send requests
 * of their own. Races are staged with held replies: a request is left waiting, something newer
 * happens, then the reply is released and the state must not change. Checks look at the screen
 * state, at the widgets and at the requests the server received.
 */
#include "seller_fixture.h"

#include "sync_await.h"

#include <QLabel>
#include <QProgressBar>

using namespace SellerFixture;

namespace {
// Codes run from 1 to count and match the number in the name, so clients(3) ends with code "3" and
// "Cliente 3".
QList<Row> clients(int count, const QString &prefix = QStringLiteral("Cliente"))
{
    QList<Row> out;
    for (int i = 1; i <= count; ++i)
        out.append({{"Entidade", QString::number(i)}, {"Nome", QStringLiteral("%1 %2").arg(prefix).arg(i)},
                    {"Contribuinte", QStringLiteral("5000000%1").arg(i)}});
    return out;
}

// Version 2.0 separates searches from the detail read, which is 1.0. The tax-id look-up is also
// sent as 2.0, so this count stands for typed searches only while no tax id is being looked up.
int searches(const Seller &seller)
{
    int n = 0;
    for (const auto &request : seller.office.requestsFor(QStringLiteral("ReadEntity")))
        if (request.version == u"2.0")
            ++n;
    return n;
}

// Answers the search (2.0), the detail (1.0) and the addresses of customers 1 to 9.
void scriptCustomers(Seller &seller)
{
    seller.scriptQuietLookups();
    seller.office.answerWith(QStringLiteral("ReadEntity"), [](const BackOfficeRequest &request) {
        if (request.version == u"2.0")
            return rows(clients(3));
        // The reply repeats the requested code, so the record matches whichever customer was
        // chosen.
        const QString code = request.query.value_or(QString());
        return rows({{{"Entidade", code}, {"Nome", QStringLiteral("Cliente %1 Lda").arg(code)},
                      {"Contribuinte", ""}, {"Estado", "Lisboa"}, {"Cor", "Red"}, {"Morada", QStringLiteral("Rua %1").arg(code)}}});
    });
    seller.office.answerWith(QStringLiteral("ReadAddress"), [](const BackOfficeRequest &request) {
        const QString code = request.value(QStringLiteral("Entity")).value_or(QString());
        // The row with an empty code is there to be dropped: choosing customer 2 must leave two
        // addresses, with "2-A" first.
        return rows({{{"Codigo_Morada", ""}, {"Morada", "sem código"}},
                     {{"Codigo_Morada", code + QStringLiteral("-A")}, {"Morada", QStringLiteral("Armazém %1").arg(code)}},
                     {{"Codigo_Morada", code + QStringLiteral("-B")}, {"Morada", "Loja"}}});
    });
    // Has to follow scriptQuietLookups, which answers ReadState with no rows; the later script is
    // the one that counts.
    seller.office.answer(QStringLiteral("ReadState"),
                         rows({{{"Estado", "11"}, {"Descricao", "Lisboa"}}, {{"Estado", "13"}, {"Descricao", "Porto"}}}));
}
} // namespace

class TstSellerCustomer : public QObject
{
    Q_OBJECT
private slots:
    void searchWaitsForTwoCharacters()
    {
        Seller seller;
        scriptCustomers(seller);
        seller.open();
        QVERIFY(seller.started());
        auto &state = seller.state();
        state.showSection(_VendorSection::pesquisarEntidade);
        // An old entry is planted so that the empty list checked below proves a clearing;
        // otherwise it would be empty anyway.
        state.customers()._clients = {customerNamed("9", "Antigo")};
        auto *field = seller.field(QStringLiteral("seller-client-search"));
        typeInto(field, QStringLiteral("a"));
        // Waits for the delay timer to run out. Checking earlier would find no request even if one
        // letter were enough to send it.
        QVERIFY(QTest::qWaitFor([&] { return !state.customers()._clientSearchTimer.isActive(); }, 5000));
        QVERIFY(state.customers()._clients.isEmpty());
        QCOMPARE(searches(seller), 0);

        // Added to the letter already in the field, which makes the text "ab" and reaches the
        // two-character minimum.
        typeInto(field, QStringLiteral("b"));
        // The server sees the request before the screen has handled the reply, so the loading flag
        // is awaited as well.
        QVERIFY(QTest::qWaitFor([&] { return searches(seller) == 1 && !state.customers()._loadingClients; }, 5000));
        const auto request = seller.office.requestsFor(QStringLiteral("ReadEntity")).last();
        QCOMPARE(request.version, QStringLiteral("2.0"));
        QCOMPARE(request.query, QStringLiteral("ab"));
        QCOMPARE(state.customers()._clients.size(), 3);
        // Button names count from zero, so this is the third and last row.
        QVERIFY(seller.button(QStringLiteral("seller-client-2")));
        seller.shot(QStringLiteral("seller_search.png"));
    }

    void enterDuringTheSameSearchSendsNothing()
    {
        Seller seller;
        seller.scriptQuietLookups();
        // The held reply keeps the first search under way while the same text is submitted again.
        seller.office.answer(QStringLiteral("ReadEntity"), rows(clients(2)).held());
        seller.open();
        QVERIFY(seller.started());
        auto &state = seller.state();
        state.showSection(_VendorSection::pesquisarEntidade);
        auto *field = seller.field(QStringLiteral("seller-client-search"));
        typeInto(field, QStringLiteral("Ana"));
        QVERIFY(QTest::qWaitFor([&] { return seller.office.heldCount() == 1; }, 5000));
        QTest::keyClick(field, Qt::Key_Return);
        // Blanks and case do not make a new search: " ana " equals the pending "Ana", so the count
        // stays at one after both Return and this direct call.
        state.customers()._submitClientSearch(QStringLiteral(" ana "));
        QCOMPARE(searches(seller), 1);
        // Another text goes at once.
        typeInto(field, QStringLiteral("b"));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return seller.office.heldCount() == 2; }, 5000));
        QCOMPARE(seller.office.requestsFor(QStringLiteral("ReadEntity")).last().query, QStringLiteral("Anab"));
        seller.office.release();
    }

    void olderSearchRepliesAreIgnoredAndRowsLimited()
    {
        Seller seller;
        seller.scriptQuietLookups();
        // Only "an" is held back. Its two rows carry another name prefix, so they would be
        // recognised if they reached the list.
        seller.office.answerWith(QStringLiteral("ReadEntity"), [](const BackOfficeRequest &request) {
            if (request.query == u"an")
                return rows(clients(2, QStringLiteral("Velho"))).held();
            auto list = clients(35);
            list.insert(1, {{"Entidade", "99"}, {"Nome", ""}}); // no name: not listed
            return rows(list);
        });
        seller.open();
        QVERIFY(seller.started());
        auto &state = seller.state();
        // The task is kept, not awaited, so the older search stays suspended while the newer one
        // runs to its end.
        auto old = state.customers()._searchClients(QStringLiteral("an"));
        // Makes sure the older request has reached the server before the newer one is sent.
        QVERIFY(QTest::qWaitFor([&] { return seller.office.heldCount() == 1; }, 5000));
        syncAwait(state.customers()._searchClients(QStringLiteral("ana")));
        // The reply has 36 rows. The nameless one at index 1 is dropped, which puts code "2"
        // there, and the remaining 35 are cut to 30.
        QCOMPARE(state.customers()._clients.size(), 30);
        QCOMPARE(state.customers()._clients.at(1).code, QStringLiteral("2"));
        seller.office.release();
        // Awaited so that the late reply has been fully handled before the list is checked again.
        // Had it been applied, the list would hold two rows and begin with "Velho 1".
        syncAwait(std::move(old));
        QCOMPARE(state.customers()._clients.size(), 30);
        QCOMPARE(state.customers()._clients.first().name, QStringLiteral("Cliente 1"));
    }

    void searchFailureSaysSo()
    {
        Seller seller;
        seller.scriptQuietLookups();
        seller.office.answer(QStringLiteral("ReadEntity"), BackOfficeReply::text(QStringLiteral("not xml")));
        seller.open();
        QVERIFY(seller.started());
        // The await returns normally: an unreadable reply ends as a status text and an empty list,
        // not as an exception for the caller.
        syncAwait(seller.state().customers()._searchClients(QStringLiteral("ana")));
        QVERIFY(seller.state().customers()._clients.isEmpty());
        QCOMPARE(seller.status(), QStringLiteral("Não foi possível pesquisar clientes."));
    }

    void choosingReadsRecordStatesAndAddresses()
    {
        Seller seller;
        scriptCustomers(seller);
        // The detail reply holds another customer first; the one with the chosen code wins.
        seller.office.answerWith(QStringLiteral("ReadEntity"), [](const BackOfficeRequest &request) {
            if (request.version == u"2.0") {
                // These rows serve both the typed search and the tax-id look-up. They carry no tax
                // id, so the look-up can never find a match in them.
                const auto found = rows({{{"Entidade", "1"}, {"Nome", "Cliente 1"}}, {{"Entidade", "2"}, {"Nome", "Cliente 2"}}});
                return request.query == u"999999990" ? found.held() : found; // the tax-id look-up waits
            }
            // Code "20" comes first to catch a choice by position or by prefix. The chosen record
            // has a blank tax id, which becomes 999999990 for country PT, and the state
            // description "porto", which must match "Porto" regardless of case and give code 13.
            return rows({{{"Entidade", "20"}, {"Nome", "Outro"}, {"Contribuinte", "111"}},
                         {{"Entidade", "2"}, {"Nome", "Cliente 2 Lda"}, {"Contribuinte", " "}, {"Pais", "PT"},
                          {"Estado_Descricao", "porto"}, {"Cor", "Red"}, {"Telefone", "210000000"}}});
        });
        seller.open();
        QVERIFY(seller.started());
        auto &state = seller.state();
        state.showSection(_VendorSection::pesquisarEntidade);
        // The result buttons exist only after a search, so it has to finish before one can be
        // tapped.
        syncAwait(state.customers()._searchClients(QStringLiteral("cli")));
        // From here the server's record holds only what the tap causes.
        seller.office.clearRequests();
        tap(seller.button(QStringLiteral("seller-client-1")));
        // Both conditions are needed: the address code is set near the end of the chain, and the
        // held reply shows that the separate tax-id look-up has been sent too.
        QVERIFY(QTest::qWaitFor([&] { return state.customers()._addressCode.has_value() && seller.office.heldCount() == 1; }, 10000));

        QStringList actions;
        QList<BackOfficeRequest> requests;
        for (const auto &request : seller.office.requests()) {
            // The look-up runs beside the chain, so its place among the requests is not fixed. It
            // is checked here and left out of the ordered list.
            if (request.action == u"ReadEntity" && request.version == u"2.0") {
                QCOMPARE(request.query.value_or(QString()), QStringLiteral("999999990")); // the tax-id look-up
                continue;
            }
            requests.append(request);
            actions << request.action + u' ' + request.version.value_or(QStringLiteral("-"));
        }
        // The order carries data: the record yields the state, the state list turns it into code
        // 13, and the cities are then read for that code. The dash marks a request without a
        // version.
        QCOMPARE(actions, (QStringList{"ReadEntity 1.0", "ReadState 1.0", "ReadCity -", "ReadAddress 2.0"}));
        QCOMPARE(requests.at(0).query, QStringLiteral("2"));
        QCOMPARE(requests.at(2).value(QStringLiteral("State")), QStringLiteral("13"));
        // The address request names the customer in its Entity element and leaves the query empty.
        QCOMPARE(requests.at(3).query, QString());
        QCOMPARE(requests.at(3).value(QStringLiteral("Entity")), QStringLiteral("2"));

        QCOMPARE(state._section, _VendorSection::criarEntidade);
        QCOMPARE(state._clientCode, QStringLiteral("2"));
        QCOMPARE(state.form()._nameController, QStringLiteral("Cliente 2 Lda"));
        QCOMPARE(state.form()._vatController, QStringLiteral("999999990")); // a Portuguese customer without a tax id
        QCOMPARE(state.form()._phoneController, QStringLiteral("210000000"));
        QCOMPARE(state.lookups()._stateCode, QStringLiteral("13"));
        QCOMPARE(state.form()._color, QStringLiteral("Red"));
        QCOMPARE(state.customers()._addresses.size(), 2);
        QCOMPARE(*state.customers()._addressCode, QStringLiteral("2-A"));
        // Choosing a customer also empties the result list.
        QVERIFY(state.customers()._clients.isEmpty());
        QCOMPARE(seller.field(QStringLiteral("seller-vat"))->text(), QStringLiteral("999999990"));
        QCOMPARE(seller.child<QComboBox>(QStringLiteral("seller-address"))->currentText(), QStringLiteral("Armazém 2"));
        QCOMPARE(seller.child<QComboBox>(QStringLiteral("seller-color"))->currentData().toString(), QStringLiteral("Red"));
        QVERIFY(seller.button(QStringLiteral("seller-create-order"))->isVisible());
        // The customer's own name stands beside the placeholder tax id until the look-up answers.
        QCOMPARE(state.customers()._vatMatchName, QStringLiteral("Cliente 2 Lda"));
        QCOMPARE(seller.child<QLabel>(QStringLiteral("seller-vat-note"))->text(),
                 state.text().ui(QStringLiteral("validatingTaxId")));
        seller.screen->resize(900, 1700);
        seller.shot(QStringLiteral("seller_form_pt.png"));
        // The look-up finds no customer with that number: no name stays.
        seller.office.release();
        QVERIFY(QTest::qWaitFor([&] { return !state.customers()._lookingUpVat; }, 5000));
        QVERIFY(!state.customers()._vatMatchName);
    }

    void detailFailures_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("raw"); // the body as it stands, not inside a job result
        QTest::addColumn<QString>("status");
        const QString failed = QStringLiteral("Não foi possível carregar os dados completos do cliente.");
        // A reply can be well-formed and still be a failure: this one carries an exception name
        // where rows are expected.
        QTest::newRow("fault") << "<r>SqlException</r>" << false << failed;
        QTest::newRow("not xml") << "oops" << true << failed;
        // A readable reply without rows gets a message of its own, apart from the one for failed
        // reads.
        QTest::newRow("no record") << "<NewDataSet/>" << false
                                   << "O servidor não devolveu os dados completos do cliente.";
    }
    void detailFailures()
    {
        QFETCH(QString, reply);
        QFETCH(bool, raw);
        QFETCH(QString, status);
        Seller seller;
        seller.scriptQuietLookups();
        seller.office.answer(QStringLiteral("ReadEntity"),
                             raw ? BackOfficeReply::text(reply) : BackOfficeReply::mobResult(reply));
        seller.open();
        QVERIFY(seller.started());
        auto &state = seller.state();
        state.showSection(_VendorSection::pesquisarEntidade);
        // The customer is passed in directly, so no search is needed and the scripted reply meets
        // only the detail read.
        syncAwait(state.customers()._selectClient(customerNamed("4", "Ana")));
        QCOMPARE(seller.status(), status);
        // After a failure the screen stays on the search section and the code keeps "0", the value
        // it has while no customer is chosen.
        QCOMPARE(state._section, _VendorSection::pesquisarEntidade);
        QCOMPARE(state._clientCode, QStringLiteral("0"));
        QVERIFY(!state.customers()._loadingClients);
    }

    // A new customer started while the search or the chosen customer's read is under way: the progress bar
    // ends at once, and the late reply changes nothing.
    void newCustomerDuringAPendingRead_data()
    {
        QTest::addColumn<bool>("customerRead"); // else the search
        QTest::newRow("search") << false;
        QTest::newRow("chosen customer's record") << true;
    }
    void newCustomerDuringAPendingRead()
    {
        QFETCH(bool, customerRead);
        Seller seller;
        scriptCustomers(seller);
        seller.office.answerWith(QStringLiteral("ReadEntity"), [](const BackOfficeRequest &request) {
            const QString code = request.query.value_or(QString());
            // Only the search for "ana" is held among the searches, while a detail read is held
            // whatever its code. Either data row therefore leaves exactly one reply waiting.
            if (request.version == u"2.0")
                return code == u"ana" ? rows(clients(3)).held() : rows(clients(3));
            return rows({{{"Entidade", code}, {"Nome", QStringLiteral("Cliente %1").arg(code)}}}).held();
        });
        seller.open();
        QVERIFY(seller.started());
        auto &state = seller.state();
        state.showSection(_VendorSection::pesquisarEntidade);
        auto *progress = seller.child<QProgressBar>(QStringLiteral("seller-clients-progress"));
        // Kept unfinished so that the new customer can be started in the middle of it.
        auto pending = customerRead ? state.customers()._selectClient(customerNamed("2", "Cliente 2"))
                                    : state.customers()._searchClients(QStringLiteral("ana"));
        QVERIFY(QTest::qWaitFor([&] { return seller.office.heldCount() == 1; }, 5000));
        QVERIFY(progress->isVisible());

        tap(seller.button(QStringLiteral("seller-search-create")));
        QCOMPARE(state._section, _VendorSection::criarEntidade);
        // Checked before the release: loading has to end with the tap, not with the reply.
        QVERIFY(!state.customers()._loadingClients);
        seller.office.release();
        // Without this wait the checks below could run before the late reply arrives and would
        // prove nothing.
        syncAwait(std::move(pending));
        QVERIFY(!state.customers()._loadingClients);
        QVERIFY(state.customers()._clients.isEmpty());
        QCOMPARE(state._clientCode, QStringLiteral("0"));
        QVERIFY(state.form()._nameController.isEmpty());
        // A widget in a hidden section is never visible, so the progress bar says something only
        // once the search section is back.
        state.showSection(_VendorSection::pesquisarEntidade);
        QVERIFY(!progress->isVisible());
    }

    // Two customers tapped one after the other: the first one's late record must not land on the form.
    void onlyTheLastTappedCustomerApplies()
    {
        Seller seller;
        scriptCustomers(seller);
        seller.office.answerWith(QStringLiteral("ReadEntity"), [](const BackOfficeRequest &request) {
            const QString code = request.query.value_or(QString());
            const auto reply = rows({{{"Entidade", code}, {"Nome", QStringLiteral("Cliente %1").arg(code)},
                                      {"Contribuinte", "501234560"}}});
            // Customer 1 waits and customer 2 is answered at once, which reverses the order in
            // which the records arrive.
            return code == u"1" ? reply.held() : reply;
        });
        seller.open();
        QVERIFY(seller.started());
        auto &state = seller.state();
        auto first = state.customers()._selectClient(customerNamed("1", "Cliente 1"));
        QVERIFY(QTest::qWaitFor([&] { return seller.office.heldCount() == 1; }, 5000));
        // Runs to its end while the first choice is still suspended, so the form already belongs
        // to customer 2 when the older record arrives.
        syncAwait(state.customers()._selectClient(customerNamed("2", "Cliente 2")));
        QCOMPARE(state._clientCode, QStringLiteral("2"));
        seller.office.release();
        syncAwait(std::move(first));
        QCOMPARE(state._clientCode, QStringLiteral("2"));
        QCOMPARE(state.form()._nameController, QStringLiteral("Cliente 2"));
        QCOMPARE(*state.customers()._addressCode, QStringLiteral("2-A"));
        // The overtaken choice must also stop asking: no address request may go out for customer 1
        // after its record comes in.
        for (const auto &request : seller.office.requestsFor(QStringLiteral("ReadAddress")))
            QCOMPARE(request.value(QStringLiteral("Entity")), QStringLiteral("2"));
    }

    void taxIdLookUpNamesTheExistingCustomer()
    {
        Seller seller;
        seller.scriptQuietLookups();
        // "PT 501 234 560" without its country prefix and blanks is 501234560, the same number as
        // in the second row.
        seller.office.answer(QStringLiteral("ReadEntity"),
                             rows({{{"Entidade", "1"}, {"Nome", "Outra"}, {"Contribuinte", "PT 501 234 560"}},
                                   {{"Entidade", "2"}, {"Nome", "Certa"}, {"Contribuinte", "501234560"}}}));
        seller.open();
        QVERIFY(seller.started());
        auto &state = seller.state();
        // Starts from an empty form, so the number typed next is the whole content of the tax-id
        // field.
        state.form()._newClient();
        typeInto(seller.field(QStringLiteral("seller-vat")), QStringLiteral("501234560"));
        QVERIFY(QTest::qWaitFor([&] { return state.customers()._vatMatchName.has_value(); }, 5000));
        // Both rows have the same number once normalised: the first match is taken.
        QCOMPARE(*state.customers()._vatMatchName, QStringLiteral("Outra"));
        // Entering the nine digits leads to a single look-up, and starting the new customer sends
        // none of its own.
        QCOMPARE(seller.office.requestsFor(QStringLiteral("ReadEntity")).size(), 1);
        QCOMPARE(seller.office.requestsFor(QStringLiteral("ReadEntity")).first().query, QStringLiteral("501234560"));
        QCOMPARE(seller.child<QLabel>(QStringLiteral("seller-vat-note"))->text(),
                 state.text().ui(QStringLiteral("customer")) + QStringLiteral(": Outra"));
    }
};

QTEST_MAIN(TstSellerCustomer)
#include "tst_seller_customer.moc"
