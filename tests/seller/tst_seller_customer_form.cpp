#include "seller_fixture.h"

#include "sync_await.h"

#include <QFocusEvent>
#include <QLabel>

using namespace SellerFixture;

namespace {
// sendEvent delivers the event before it returns, so the field's focus-out handling has run by
// then, whether or not the field really had the focus. A check started by it goes on
// asynchronously and has to be waited for by the caller.
void leaveField(QWidget *field)
{
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(field, &out);
}

// A new customer on the form, the lists read.
void newCustomer(Seller &seller)
{
    // The lookups are scripted before open because opening already asks for the lists. Tests
    // script SaveEntity and ReadEntity before they call this helper and count on those answers
    // still being in place afterwards.
    seller.scriptQuietLookups();
    seller.open();
    QVERIFY(seller.started());
    seller.state().form()._newClient();
    // Waits a second time, after _newClient, so that no list read is still running when the test
    // starts typing and counting requests.
    QVERIFY(seller.started());
}

// Counts the saves that reached the back office, whatever came of them: a save whose reply is
// dropped counts as well, which is what lostSaveReplyFindsTheCustomer relies on.
int saves(const Seller &seller)
{
    return int(seller.office.requestsFor(QStringLiteral("SaveEntity")).size());
}

// The reply to a successful save. Entidade carries the code the customer is saved under, so a form
// that started with code 0 has to hold 123 afterwards.
const QString saved123 = QStringLiteral("<NewDataSet><Table><Resultado>OK</Resultado><Entidade>123</Entidade></Table></NewDataSet>");
} // namespace

class TstSellerCustomerForm : public QObject
{
    Q_OBJECT
private slots:
    void leavingTheTaxIdChecksOnce()
    {
        Seller seller;
        // The reply carries a name and an address, so that the test can tell a field filled from
        // the register from one that was left alone.
        seller.vat.answer(VatRegisterStandIn::response(
            VatRegisterStandIn::fields(QStringLiteral("PT"), QStringLiteral("123456789"), QStringLiteral("true"),
                                       QStringLiteral("Loja Registada"), QStringLiteral("Rua do Registo 1"))));
        newCustomer(seller);
        auto &state = seller.state();
        // Set before the tax id is checked: the address must not be empty when the register
        // answers, or there would be nothing for Rua do Registo 1 to overwrite.
        state.form()._addressController = QStringLiteral("Rua Própria");
        auto *vat = seller.field(QStringLiteral("seller-vat"));
        typeInto(vat, QStringLiteral("123456789"));
        leaveField(vat);
        // leaveField returns while the check is still running; the stored result is the sign that
        // it has ended.
        QVERIFY(QTest::qWaitFor([&] { return state.form()._vatResult.has_value(); }, 10000));
        QCOMPARE(seller.vat.requests().size(), 1);
        QCOMPARE(state.form().vatStatus(), EntityTaxIdStatus::checked);
        // An empty name takes the registered one; an address already typed stays.
        QCOMPARE(seller.field(QStringLiteral("seller-name"))->text(), QStringLiteral("Loja Registada"));
        QCOMPARE(state.form()._addressController, QStringLiteral("Rua Própria"));
        QVERIFY(!seller.child<QToolButton>(QStringLiteral("seller-vat-retry"))->isVisible());
        // With an unchanged tax id, neither leaving the field again nor asking for the validation
        // directly goes back to the register. The stored result answers with true and the count
        // stays at 1.
        leaveField(vat);
        QVERIFY(syncAwait(state.form()._validateVat()));
        QCOMPARE(seller.vat.requests().size(), 1);
    }

    void registerOutcomes_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("valid"); // the register's answer; empty: it fails
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<bool>("saves");
        // A clear no from the register is the one outcome here that blocks the save. An
        // unreachable register proves nothing about the number, so that row offers the retry key
        // and still expects the customer to be saved.
        QTest::newRow("not registered") << "DE" << "false" << int(EntityTaxIdStatus::notRegistered) << false << false;
        QTest::newRow("register unreachable") << "DE" << "" << int(EntityTaxIdStatus::unavailable) << true << true;
        QTest::newRow("registered") << "DE" << "true" << int(EntityTaxIdStatus::checked) << false << true;
    }
    // Takes one register outcome through leaving the field, the retry where it is offered, and the
    // save. The scripted answer stays in force for all of them. In the unreachable row the
    // register is asked once on leaving, once on retry and once on saving, so before is 2 and the
    // final count 3; in the other rows it goes from 1 to 2.
    void registerOutcomes()
    {
        QFETCH(QString, country);
        QFETCH(QString, valid);
        QFETCH(int, status);
        QFETCH(bool, retry);
        QFETCH(bool, saves);
        Seller seller;
        if (valid.isEmpty())
            seller.vat.answer(VatRegisterStandIn::fault(QStringLiteral("MS_UNAVAILABLE")));
        else
            seller.vat.answer(VatRegisterStandIn::response(
                VatRegisterStandIn::fields(country, QStringLiteral("123456789"), valid)));
        seller.office.answer(QStringLiteral("SaveEntity"), BackOfficeReply::mobResult(saved123));
        seller.office.answer(QStringLiteral("ReadEntity"), rows({}));
        newCustomer(seller);
        auto &state = seller.state();
        // Chosen after newCustomer, because a new form starts with PT, and before the tax id is
        // typed, so that the check is made for the row's country.
        state.lookups().chooseCountry(country);
        seller.field(QStringLiteral("seller-name"))->setText(QString());
        typeInto(seller.field(QStringLiteral("seller-name")), QStringLiteral("Kunde GmbH"));
        typeInto(seller.field(QStringLiteral("seller-vat")), QStringLiteral("123456789"));
        leaveField(seller.field(QStringLiteral("seller-vat")));
        // The check and the look-up of an existing customer with that tax id both end before the note is read.
        QVERIFY(QTest::qWaitFor([&] {
            return state.form()._vatResult.has_value() && !state.customers()._lookingUpVat && !state.customers()._vatLookupTimer.isActive();
        }, 10000));
        // vatStatus gives an optional. The wait above has made sure that there is a result, so it
        // can be dereferenced here; the cast matches the int column of the data table.
        QCOMPARE(int(*state.form().vatStatus()), status);
        auto *retryButton = seller.child<QToolButton>(QStringLiteral("seller-vat-retry"));
        QCOMPARE(retryButton->isVisible(), retry);
        if (retry) {
            QCOMPARE(seller.child<QLabel>(QStringLiteral("seller-vat-note"))->text(),
                     QStringLiteral("VIES: ") + state.text().connectionError());
            tap(retryButton);
            QVERIFY(QTest::qWaitFor([&] { return seller.vat.requests().size() == 2; }, 10000));
        }
        // The wait after the retry shows just that the second request has arrived. The check
        // itself must be over too before the requests are counted, so that the save starts with no
        // check under way.
        QVERIFY(QTest::qWaitFor([&] { return !state.form()._checkingVat; }, 10000));
        const int before = int(seller.vat.requests().size());
        // Clears the earlier message, so that the wait below cannot be satisfied by text that was
        // there before the save.
        state._status.reset();
        tap(seller.button(QStringLiteral("seller-save")));
        const QString saving = state.text().ui(QStringLiteral("savingCustomer"));
        // A status alone does not mean the save is over, since the savingCustomer text is shown
        // while it runs. The wait therefore wants the form idle and a message other than that one.
        QVERIFY(QTest::qWaitFor([&] { return !state._busy && state._status && *state._status != saving; }, 10000));
        // A save always checks again.
        QCOMPARE(int(seller.vat.requests().size()), before + 1);
        // A refused tax id must stop the save before anything reaches the back office; the error
        // message alone would not prove that.
        QCOMPARE(seller.office.requestsFor(QStringLiteral("SaveEntity")).size(), saves ? 1 : 0);
        QCOMPARE(seller.status(), state.text().ui(saves ? QStringLiteral("customerSaved") : QStringLiteral("taxIdInvalid")));
    }

    // Follows one new customer from the typed fields to the request, then from the reply to the
    // form's new state, and last through the refresh of the customer list. No tax id is typed, so
    // the register needs no script and the refresh has to search by name.
    void savingANewCustomer()
    {
        Seller seller;
        seller.office.answer(QStringLiteral("SaveEntity"), BackOfficeReply::mobResult(saved123));
        // Held, so that the list refresh after the save stays open until release and the form can
        // be looked at while it is loading.
        seller.office.answer(QStringLiteral("ReadEntity"), rows({}).held());
        newCustomer(seller);
        auto &state = seller.state();
        // The colour, the state and the state registration are put straight into the form's state
        // instead of being typed into fields.
        state.form()._color = QStringLiteral("Blue");
        state.lookups()._stateController = QStringLiteral("Lisboa");
        // The name has blanks at both ends and an ampersand. It must arrive as "Nova & Filhos":
        // trimmed, and with the ampersand intact in the XML.
        const QList<std::pair<QString, QString>> typed{
            {"seller-name", "  Nova & Filhos "}, {"seller-alias", "NF"}, {"seller-address-line", "Rua A"},
            {"seller-number", "12"}, {"seller-locality", "Lisboa"}, {"seller-postal-code", "1000-001"},
            {"seller-postal-description", "LISBOA"}, {"seller-contact", "Rui"}, {"seller-phone", "21"},
            {"seller-mobile", "91"}, {"seller-email", "a@b.pt"}, {"seller-notes", "nota"}};
        for (const auto &[name, text] : typed)
            typeInto(seller.field(name), text);
        state.form()._stateRegistrationController = QStringLiteral("IE1");
        tap(seller.button(QStringLiteral("seller-save")));
        // _busy has to end with the save and not with the refresh: the ReadEntity reply is still
        // held here, so a form that stayed busy for it would run into the timeout.
        QVERIFY(QTest::qWaitFor([&] { return saves(seller) == 1 && !state._busy; }, 10000));

        const auto request = seller.office.requestsFor(QStringLiteral("SaveEntity")).first();
        QCOMPARE(request.version, QStringLiteral("2.0"));
        // Compares names and order alike, so adding, dropping or moving an element of the request
        // means changing this list. The two registrations and the colour are each sent under two
        // names, for example Color and Cor.
        QCOMPARE(jobElements(request),
                 (QStringList{"Query", "Entity", "Country", "Name", "Alias", "Type", "Activity", "VatNumber", "Address",
                              "Number", "Address_", "District", "State", "City", "ZipCode", "Zip", "Contact", "Phone",
                              "Mobile", "Email", "Note", "Date", "StateRegistration", "MunicipalRegistration",
                              "Inscricao_Estadual", "Inscricao_Municipal", "Color", "Cor"}));
        // Code 0 in both the query and Entity stands for a customer that does not exist yet. An
        // update carries the customer's code in both places, as the 55 in
        // lostSaveReplyFindsTheCustomer shows.
        QCOMPARE(request.query, QStringLiteral("0"));
        QCOMPARE(request.value(QStringLiteral("Entity")), QStringLiteral("0"));
        QCOMPARE(request.value(QStringLiteral("Country")), QStringLiteral("PT"));
        QCOMPARE(request.value(QStringLiteral("Name")), QStringLiteral("Nova & Filhos"));
        // Neither a type nor an activity was chosen, so C and 00 are what an untouched form sends.
        QCOMPARE(request.value(QStringLiteral("Type")), QStringLiteral("C"));
        QCOMPARE(request.value(QStringLiteral("Activity")), QStringLiteral("00"));
        QCOMPARE(request.value(QStringLiteral("State")), QStringLiteral("Lisboa"));
        QCOMPARE(request.value(QStringLiteral("Inscricao_Estadual")), QStringLiteral("IE1"));
        QCOMPARE(request.value(QStringLiteral("Cor")), QStringLiteral("Blue"));

        // The code comes from the reply and the name from the form, trimmed as it was sent.
        // Together they turn the form into that of an existing customer, which brings up the order
        // key.
        QCOMPARE(state._clientCode, QStringLiteral("123"));
        QCOMPARE(state._clientName, QStringLiteral("Nova & Filhos"));
        QVERIFY(seller.button(QStringLiteral("seller-create-order"))->isVisible());
        // The list is refreshed by name (no tax id); the notice keeps the save's message meanwhile.
        QVERIFY(QTest::qWaitFor([&] { return seller.office.heldCount() == 1; }, 10000));
        QCOMPARE(seller.office.requestsFor(QStringLiteral("ReadEntity")).last().query, QStringLiteral("Nova & Filhos"));
        QVERIFY(state.customers()._loadingClients);
        QCOMPARE(seller.status(), state.text().ui(QStringLiteral("customerSaved")));
        // Lets the refresh finish. Its end must not replace the message of the save, so the same
        // status is checked once more afterwards.
        seller.office.release();
        QVERIFY(QTest::qWaitFor([&] { return !state.customers()._loadingClients; }, 10000));
        QCOMPARE(seller.status(), state.text().ui(QStringLiteral("customerSaved")));
        // The form now holds a code other than 0, so the same key offers to edit the customer
        // instead of creating one.
        QCOMPARE(seller.button(QStringLiteral("seller-save"))->text(), state.text().ui(QStringLiteral("editCustomer")));
    }

    void refusedAndFailedSaves_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reply"); // empty: no reply at all
        QTest::addColumn<QString>("readBack"); // the customers read back after no reply; empty: none either
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("reads");
        // Three blanks count as no name. The save ends before any request, so the good reply
        // scripted for this row is not used.
        QTest::newRow("blank name") << "   " << saved123 << QString() << "enterCustomerName" << 0 << 0;
        // The server did answer, and with an exception. The outcome is known, so the customers are
        // not read back.
        QTest::newRow("fault") << "Ana" << "<r>Exception: duplicate</r>" << QString() << "customerSaveFailed" << 1 << 0;
        // The read-back succeeds but lists just code 9, "Outra", which is not "Ana". That settles
        // that the save did not take place, so the message is the plain failure.
        QTest::newRow("no reply, and the server holds no such customer")
            << "Ana" << "" << BackOffice::rowsXml({{{"Entidade", "9"}, {"Nome", "Outra"}}}) << "customerSaveFailed" << 1 << 1;
        // With the read-back lost as well, nobody can tell whether the customer was saved. The
        // message must say so, because reporting a failure would invite a second save of the same
        // customer.
        QTest::newRow("no reply, and the customers cannot be read either")
            << "Ana" << "" << QString() << "customerSaveUnanswered" << 1 << 1;
    }
    // Each row must leave the form as it was, with the name untouched and the code still 0, so
    // that the operator can correct it or try again as a new customer.
    void refusedAndFailedSaves()
    {
        QFETCH(QString, name);
        QFETCH(QString, reply);
        QFETCH(QString, readBack);
        QFETCH(QString, status);
        QFETCH(int, sent);
        QFETCH(int, reads);
        Seller seller;
        // An empty reply column becomes a status 500 with an empty body. The form treats that as a
        // save without an answer, and reads the customers back to find out what happened.
        seller.office.answer(QStringLiteral("SaveEntity"), reply.isEmpty() ? BackOfficeReply::text(QString()).withStatus(500)
                                                                           : BackOfficeReply::mobResult(reply));
        seller.office.answer(QStringLiteral("ReadEntity"), readBack.isEmpty() ? BackOfficeReply::dropped()
                                                                              : BackOfficeReply::mobResult(readBack));
        newCustomer(seller);
        auto &state = seller.state();
        // The name is set in the state, blanks included, so that the later comparison shows it was
        // not trimmed or cleared by the failed save.
        state.form()._nameController = name;
        syncAwait(state.form()._saveClient());
        QCOMPARE(seller.status(), state.text().ui(status));
        QCOMPARE(saves(seller), sent);
        QVERIFY(!state._busy);
        QCOMPARE(state._clientCode, QStringLiteral("0"));
        QCOMPARE(state.form()._nameController, name);
        QCOMPARE(int(seller.office.requestsFor(QStringLiteral("ReadEntity")).size()), reads);
        // No tax id was given, so the name is the search key of the read-back.
        if (reads > 0)
            QCOMPARE(seller.office.requestsFor(QStringLiteral("ReadEntity")).first().query, name);
    }

    // A new customer's save whose reply is lost: the customers are read back by the tax id, the one the save made is
    // taken, and saving again updates it instead of making it twice.
    void lostSaveReplyFindsTheCustomer()
    {
        Seller seller;
        seller.vat.answer(VatRegisterStandIn::response(VatRegisterStandIn::fields("PT", "123456789", "true")));
        // The dropped reply serves the first save; the lasting answer on the next line serves the
        // second one.
        seller.office.answerOnce(QStringLiteral("SaveEntity"), BackOfficeReply::dropped());
        seller.office.answer(QStringLiteral("SaveEntity"), BackOfficeReply::mobResult(saved123));
        // The row that matches comes second. Taking the first customer returned would give 8
        // instead of 55, so the test passes just when the rows are compared with what was typed.
        seller.office.answer(QStringLiteral("ReadEntity"),
                             rows({{{"Entidade", "8"}, {"Nome", "Outra Loja"}, {"Contribuinte", "999999990"}},
                                   {{"Entidade", "55"}, {"Nome", "Loja Nova"}, {"Contribuinte", "123456789"}}}));
        newCustomer(seller);
        auto &state = seller.state();
        typeInto(seller.field(QStringLiteral("seller-name")), QStringLiteral("Loja Nova"));
        typeInto(seller.field(QStringLiteral("seller-vat")), QStringLiteral("123456789"));
        tap(seller.button(QStringLiteral("seller-save")));
        // The code 55 can come only from the read-back, since the scripted save reply would have
        // given 123.
        QVERIFY(QTest::qWaitFor([&] { return state._clientCode == u"55" && !state._busy; }, 10000));
        QCOMPARE(saves(seller), 1);
        QCOMPARE(seller.office.requestsFor(QStringLiteral("ReadEntity")).first().query, QStringLiteral("123456789"));
        QCOMPARE(seller.status(), state.text().ui(QStringLiteral("customerSaveUnansweredFound"),
                                                  {{QStringLiteral("name"), QStringLiteral("Loja Nova")},
                                                   {QStringLiteral("code"), QStringLiteral("55")}}));
        QVERIFY(seller.button(QStringLiteral("seller-create-order"))->isVisible());
        QCOMPARE(seller.button(QStringLiteral("seller-save"))->text(), state.text().ui(QStringLiteral("editCustomer")));

        // The second save must go out with 55 as query and Entity. With 0 it would create the
        // customer a second time.
        tap(seller.button(QStringLiteral("seller-save")));
        QVERIFY(QTest::qWaitFor([&] { return saves(seller) == 2 && !state._busy; }, 10000));
        const auto again = seller.office.requestsFor(QStringLiteral("SaveEntity")).last();
        QCOMPARE(again.query, QStringLiteral("55"));
        QCOMPARE(again.value(QStringLiteral("Entity")), QStringLiteral("55"));
    }

    // A tap on the save key right after typing the tax id saves: the focus leaving the field for the key starts no
    // check that would hold the key before the tap is over; the save checks the tax id itself, once.
    void tapOnSaveRightAfterTheTaxId()
    {
        Seller seller;
        seller.vat.answer(VatRegisterStandIn::response(VatRegisterStandIn::fields("PT", "123456789", "true")));
        seller.office.answer(QStringLiteral("SaveEntity"), BackOfficeReply::mobResult(saved123));
        seller.office.answer(QStringLiteral("ReadEntity"), rows({}));
        newCustomer(seller);
        auto &state = seller.state();
        typeInto(seller.field(QStringLiteral("seller-name")), QStringLiteral("Loja Nova"));
        auto *vat = seller.field(QStringLiteral("seller-vat"));
        // The field gets the real focus here, unlike in the tests that use leaveField, so that the
        // tap on the key takes the focus away from it as it would for an operator.
        vat->setFocus();
        typeInto(vat, QStringLiteral("123456789"));
        tap(seller.button(QStringLiteral("seller-save")));
        // Passes the status text as the failure message, so that a timeout shows what the form was
        // reporting at the time.
        QVERIFY2(QTest::qWaitFor([&] { return saves(seller) == 1 && !state._busy; }, 10000), qPrintable(seller.status()));
        // One request in all: a check started by the lost focus in addition to the one made by the
        // save would make it two.
        QCOMPARE(seller.vat.requests().size(), 1);
        QCOMPARE(seller.status(), state.text().ui(QStringLiteral("customerSaved")));
    }

    // A second press while the save's tax-id check waits for the register sends nothing: one customer is saved.
    void secondPressDuringTheCheckSendsNothing()
    {
        Seller seller;
        // The register takes the request but does not answer, which leaves the first save waiting
        // inside its tax-id check.
        seller.vat.answer({200, {}, /*stall*/ true});
        seller.office.answer(QStringLiteral("SaveEntity"), BackOfficeReply::mobResult(saved123));
        seller.office.answer(QStringLiteral("ReadEntity"), rows({}));
        newCustomer(seller);
        auto &state = seller.state();
        typeInto(seller.field(QStringLiteral("seller-name")), QStringLiteral("Loja Nova"));
        typeInto(seller.field(QStringLiteral("seller-vat")), QStringLiteral("123456789"));
        // Kept in a variable and not awaited yet, because it cannot finish before the register
        // answers. It runs up to the register request in the meantime, which the next line waits
        // for.
        auto first = state.form()._saveClient();
        QVERIFY(syncAwait(seller.vat.waitForRequests(1)));
        QVERIFY(!seller.button(QStringLiteral("seller-save"))->isEnabled());
        // Calls the save directly, as a tap on the disabled key would not get this far. It has to
        // return at once: the register is still stalled, so a second save that waited for it would
        // never end here.
        syncAwait(state.form()._saveClient()); // the press the key would not take
        const auto confirmed = VatRegisterStandIn::response(VatRegisterStandIn::fields("PT", "123456789", "true"));
        // The lasting answer is replaced first, so that a further check would not stall again;
        // release then completes the request that is waiting.
        seller.vat.answer(confirmed);
        seller.vat.release(confirmed);
        syncAwait(std::move(first));
        QCOMPARE(saves(seller), 1);
        QCOMPARE(seller.status(), state.text().ui(QStringLiteral("customerSaved")));
        QCOMPARE(state._clientCode, QStringLiteral("123"));
    }

    // A save still under way when another customer is chosen names only the customer it was for.
    void aLateSaveDoesNotRenameTheNextCustomer()
    {
        Seller seller;
        // Holds the save's reply until another customer has been chosen, which makes the reply
        // arrive late on purpose.
        seller.office.answer(QStringLiteral("SaveEntity"), BackOfficeReply::mobResult(saved123).held());
        seller.office.answer(QStringLiteral("ReadEntity"),
                             rows({{{"Entidade", "7"}, {"Nome", "Sete"}, {"Contribuinte", "123456789"}}}));
        seller.office.answer(QStringLiteral("ReadAddress"), rows({}));
        newCustomer(seller);
        auto &state = seller.state();
        state.form()._nameController = QStringLiteral("Nova");
        auto save = state.form()._saveClient();
        // The save request must have reached the back office before the choice is made; otherwise
        // the form could still change what the save sends.
        QVERIFY(QTest::qWaitFor([&] { return seller.office.heldCount() == 1; }, 10000));
        state._busy = false; // the choice does not wait for the save
        syncAwait(state.customers()._selectClient(customerNamed("7", "Sete")));
        // Now the reply with code 123 arrives for "Nova" while the form shows customer 7. Code,
        // name and name field must all still be those of "Sete".
        seller.office.release();
        syncAwait(std::move(save));
        QCOMPARE(state._clientCode, QStringLiteral("7"));
        QCOMPARE(state._clientName, QStringLiteral("Sete"));
        QCOMPARE(state.form()._nameController, QStringLiteral("Sete"));
    }

    // The registration fields show for BR and hide for PT, but hiding them does not empty them:
    // what was typed is still sent with a customer of another country.
    void brazilShowsTheRegistrations()
    {
        Seller seller;
        seller.office.answer(QStringLiteral("SaveEntity"), BackOfficeReply::mobResult(saved123));
        seller.office.answer(QStringLiteral("ReadEntity"), rows({}));
        newCustomer(seller);
        auto &state = seller.state();
        auto *brazil = seller.child(QStringLiteral("seller-brazil-fields"));
        // isVisible is true only if the parents are shown as well, so the later check for BR also
        // shows that the form itself is on screen.
        QVERIFY(!brazil->isVisible());
        state.lookups().chooseCountry(QStringLiteral("BR"));
        QVERIFY(brazil->isVisible());
        typeInto(seller.field(QStringLiteral("seller-state-registration")), QStringLiteral("IE-9"));
        typeInto(seller.field(QStringLiteral("seller-municipal-registration")), QStringLiteral("IM-3"));
        typeInto(seller.field(QStringLiteral("seller-name")), QStringLiteral("Cliente Brasil"));
        seller.screen->resize(900, 1800);
        seller.shot(QStringLiteral("seller_form_br.png"));
        // Going back to PT before the save is the point of the test: IE-9 and IM-3 must reach the
        // request although their fields are hidden by then.
        state.lookups().chooseCountry(QStringLiteral("PT"));
        QVERIFY(!brazil->isVisible());
        syncAwait(state.form()._saveClient());
        const auto request = seller.office.requestsFor(QStringLiteral("SaveEntity")).first();
        QCOMPARE(request.value(QStringLiteral("StateRegistration")), QStringLiteral("IE-9"));
        QCOMPARE(request.value(QStringLiteral("Inscricao_Municipal")), QStringLiteral("IM-3"));
    }
};

// The test class is declared in a .cpp file, so the .moc include below has to supply its
// meta-object code; the data functions and test slots are found through it.
QTEST_MAIN(TstSellerCustomerForm)
#include "tst_seller_customer_form.moc"
