/*
 * Runs the customer part of a workspace state against a scripted back office and checks what goes
 * out, in which order, and what the station shows afterwards. The Station fixture builds till,
 * ticket and state, then empties the recorded requests, so a test compares just the traffic of its
 * own call. The scripted Pos.Vat writes the customer into the model's ticket lines, and the
 * following POS.Get brings it back, so a test can tell what the server kept from what was typed.
 * Failures are looked for on the status line, in the snacks and in the alerts.
 */
#include "classic_keypad.h"
#include "classic_text_box.h"
#include "classic_ticket_customer.h"
#include "classic_workspace.h"
#include "classic_workspace_state.h"
#include "deferred.h"
#include "pos_error.h"
#include "sync_await.h"
#include "test_context.h"
#include "widget_presenter.h"
#include "workspace_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTest>

using namespace WorkspaceFixture;

namespace {
using Found = std::optional<PosEntitySearchResult>;

// Both texts are compared letter for letter, once as the message of the PosException and once,
// through shownFor, as the operator reads them.
const QString entityRefused = QStringLiteral("O servidor não confirmou a entidade no talão; o fecho foi impedido.");
const QString taxIdRefused = QStringLiteral("O servidor não confirmou o NIF no talão; o fecho foi impedido.");
// Complete on purpose: with a code, a tax id and an e-mail, a flow that is given this entity needs
// neither ReadEntity nor Entity.Read, and its first request is Pos.Vat.
const PosEntitySearchResult ana(QStringLiteral("12"), QStringLiteral("Ana Lopes"), QStringLiteral("123456789"),
                                QStringLiteral("ana@loja.pt"));

// Takes the entity by value, so the coroutine frame has its own copy and the task does not depend
// on the captures of the lambda that called it.
QCoro::Task<std::optional<PosEntitySearchResult>> chosenNow(std::optional<PosEntitySearchResult> entity)
{
    const std::optional<PosEntitySearchResult> out = entity;
    co_return out;
}

// A job of the station that lasts until the test opens the gate.
using Gate = Deferred<bool>;
// The shared pointer is a by-value parameter, so the suspended frame keeps the gate alive for as
// long as the job waits on it.
QCoro::Task<void> untilOpened(std::shared_ptr<Gate> gate)
{
    auto wait = Gate::wait(gate);
    co_await wait;
}

// A restaurant station on table 0 of the scripted till. The back office keeps the customer that Pos.Vat writes on
// the ticket's lines (Entidade "0" and "Consumidor final" for a tax id without an entity; nothing once both are
// empty), or, when told to, a customer of its own in place of what was sent.
struct Station
{
    // The order of these members counts: till is built from office, and state, declared after
    // context, office, till and host, is destroyed before them.
    TestContext context;
    BackOffice office;
    Till till{office};
    std::shared_ptr<ScriptedHost> host = std::make_shared<ScriptedHost>();
    std::unique_ptr<_ClassicWorkspaceState> state;
    // Codes the server can name. A code that is not here reads back as "Consumidor final", so a
    // test that expects another entity's name has to insert it first.
    QHash<QString, QString> names{{"12", "Ana Lopes"}};
    // Unset means that the value sent is kept; a set value replaces it, even when that value is
    // empty.
    std::optional<QString> serverEntity; // what the server writes instead of the entity sent
    std::optional<QString> serverVat;    // and instead of the tax id sent

    // Leaves a station that has finished its first reads, with no requests and nothing shown on
    // record. Without a ticket the talao stays empty, which is the case where a customer has to
    // wait.
    explicit Station(bool withTicket = true, const QString &country = QStringLiteral("PT"),
                     PosTerminal terminal = PosTerminal::restaurante)
    {
        till.install();
        if (withTicket) {
            auto &ticket = office.model.openTicket("0");
            // The customer is stored on the lines, so the ticket needs at least one line to be
            // able to carry it.
            ticket.lines.append({"1", "A1", "Água", "1", "1,50", {{"Valor_Linha_Total", "1,50"}}});
        }
        // The query holds the number of the ticket. With a number the model does not know nothing
        // is written, yet the reply is still OK. The handler reads serverEntity and serverVat at
        // the time of the request, so a test may set them after construction.
        office.answerWith("Pos.Vat", [this](const BackOfficeRequest &request) {
            const QString entity = serverEntity.value_or(request.value("Entity").value_or(QString()));
            const QString vat = serverVat.value_or(request.value("VatNumber").value_or(QString()));
            if (auto *ticket = office.model.ticket(request.query.value_or(QString())))
                for (auto &line : ticket->lines)
                    setCustomer(line, entity, vat);
            return BackOfficeReply::mobResult("<Status>OK</Status>");
        });
        // No rows by default: a tax id belongs to no entity and a record has no e-mail until a
        // test answers these two again.
        office.answer("ReadEntity", BackOfficeReply::mobResult(BackOffice::rowsXml({})));
        office.answer("Entity.Read", BackOfficeReply::soapResult("SX", BackOffice::rowsXml({})));
        state = std::make_unique<_ClassicWorkspaceState>(sessionAt(office, QStringLiteral("https://loja.example/app"),
                                                                   country),
                                                         terminal, host);
        // A restaurante2 station stays as constructed; for the other terminals initState runs to
        // its end here.
        if (terminal != PosTerminal::restaurante2)
            syncAwait(state->initState());
        // Has to come after initState, whose own requests would otherwise be counted in the lists
        // that the tests compare.
        office.clearRequests();
        context.presenter.shown.clear();
    }

    // Writes the customer as a later read will find it. For example "12" with "123456789" gives
    // Entidade "12" and Nome "Ana Lopes", while "" with "123456789" gives Entidade "0" and Nome
    // "Consumidor final".
    void setCustomer(BackOfficeModel::Line &line, const QString &entity, const QString &vat) const
    {
        // The old values go first, so that an empty pair leaves a line with no customer keys
        // rather than with the previous customer.
        for (const char *key : {"Entidade", "Contribuinte", "Nome"})
            line.extra.remove(key);
        if (entity.isEmpty() && vat.isEmpty())
            return;
        line.extra.insert("Entidade", entity.isEmpty() ? "0" : entity);
        line.extra.insert("Contribuinte", vat);
        line.extra.insert("Nome", names.value(entity, "Consumidor final"));
    }

    // The ticket on the server already carries this customer when the station reads it.
    void ticketCarries(const QString &entity, const QString &vat)
    {
        // Needs a station built with a ticket, as it takes the first one of the model.
        for (auto &line : office.model.tickets.first().lines)
            setCustomer(line, entity, vat);
        // Changing the model does not change the station; this read of the ticket brings the
        // customer in, and its requests are then dropped from the record.
        syncAwait(state->_run([s = state.get()] { return s->ticket()._ticket(); }));
        office.clearRequests();
    }

    // Dialogs are recorded in the same list as alerts, so the kind decides what counts here.
    QList<FakePresenter::Shown> alerts() const
    {
        QList<FakePresenter::Shown> out;
        for (const auto &shown : context.presenter.shown)
            if (shown.kind == u"alert")
                out << shown;
        return out;
    }

    // What the operator reads on the status line for a failure with this message.
    QString shownFor(const QString &failure) const { return state->_text().message(PosException(failure)); }
};
} // namespace

// Lets QTest keep a Found in a data column and fetch it again. It stands at global scope, after
// the unnamed namespace, and before the first addColumn that uses the type.
Q_DECLARE_METATYPE(Found)

class TstClassicWorkspaceCustomer : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with its data by the _data suffix, so the two names must change
    // together. Each test builds its own Station, so no customer or request carries over from one
    // row to the next.
    void invalidTaxIdChangesNothing_data();
    void invalidTaxIdChangesNothing();
    void taxIdWithoutAnEntity_data();
    void taxIdWithoutAnEntity();
    void taxIdOfAnEntity();
    void taxIdTypedBeforeTheTicketHasANumber_data();
    void taxIdTypedBeforeTheTicketHasANumber();
    void emptyTaxIdClearsTheCustomer();
    void ticketWithAnotherCustomerIsRefused_data();
    void ticketWithAnotherCustomerIsRefused();
    void saveFailureKeepsTheCustomerOnTheStation();
    void saveAskedForWhileBusyIsDropped();
    void selectEntity_data();
    void selectEntity();
    void emailOfTheChosenEntity_data();
    void emailOfTheChosenEntity();
    void editVatThroughTheDialog();
    void customerBoxOpensTheDialogOverTheWorkspace();
    void entryOnlyTerminalsHaveNoCustomer();
    void expiredSessionEndsTheChoice_data();
    void expiredSessionEndsTheChoice();
};

void TstClassicWorkspaceCustomer::invalidTaxIdChangesNothing_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("vat");
    // The weights 9 down to 2 over 12345678 add up to 156, which leaves 2 when divided by 11, so
    // the check digit is 11 - 2 = 9. That makes 123456789 valid and 123456788 not.
    QTest::newRow("PT, wrong check digit") << "PT" << "123456788";
    QTest::newRow("PT, eight digits") << "PT" << "12345678";
    QTest::newRow("PT, letters") << "PT" << "12345678A";
    // Blanks and lower case around the country must still lead to the Portuguese check, which
    // refuses this number.
    QTest::newRow("country written in lower case") << " pt " << "123456788";
    // 12345678 leaves 14 when divided by 23, which stands for the letter Z, so the A is wrong.
    QTest::newRow("ES, wrong control letter") << "ES" << "12345678A";
}

void TstClassicWorkspaceCustomer::invalidTaxIdChangesNothing()
{
    QFETCH(QString, country);
    QFETCH(QString, vat);
    Station station(true, country);
    // The ticket starts with a customer so that there is something to lose; on an empty ticket the
    // comparisons below would prove little.
    station.ticketCarries("12", "123456789");
    const auto entityBefore = station.state->ticket().entity();
    const QString vatBefore = station.state->ticket().vat();

    syncAwait(station.state->customer()._applyCustomerVat(vat));
    const auto alerts = station.alerts();
    // One alert and no request at all: the number is checked before the look-up, so a wrong one
    // never reaches the server.
    QCOMPARE(alerts.size(), 1);
    QCOMPARE(alerts.first().title, QString("NIF"));
    QCOMPARE(alerts.first().message, QString("NIF inválido."));
    QCOMPARE(station.state->ticket().entity(), entityBefore);
    QCOMPARE(station.state->ticket().vat(), vatBefore);
    QVERIFY2(station.office.requests().isEmpty(), qPrintable(actions(station.office).join(',')));
}

void TstClassicWorkspaceCustomer::taxIdWithoutAnEntity_data()
{
    QTest::addColumn<bool>("withTicket");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("terminal");
    QTest::addColumn<QString>("position"); // sent with Pos.Vat
    const int table = int(PosTerminal::restaurante);
    // Just the outer blanks are trimmed. The ticket, the inputs and Pos.Vat carry "123 456 789",
    // while the look-up asks for "123456789".
    QTest::newRow("sent to the ticket") << true << " 123 456 789 " << table << "00";
    QTest::newRow("kept until the ticket has a number") << false << "123456789" << table << "00";
    // A balcao station has no table: its ticket is reached by typing the command card, and the
    // save then carries the position "-1" instead of "00".
    QTest::newRow("sent to the ticket of a command card") << true << "123456789" << int(PosTerminal::balcao) << "-1";
}

void TstClassicWorkspaceCustomer::taxIdWithoutAnEntity()
{
    QFETCH(bool, withTicket);
    QFETCH(QString, typed);
    QFETCH(int, terminal);
    QFETCH(QString, position);
    Station station(withTicket, QStringLiteral("PT"), PosTerminal(terminal));
    // True for the balcao row, where no position is active after initState. Submitting "0" loads
    // the ticket, and the requests of that step are cleared so that they do not mix with the save.
    if (station.state->_activeMesa().isEmpty()) { // the command card of the ticket is typed first
        syncAwait(station.state->commands()._positionSubmitted("0"));
        station.office.clearRequests();
    }
    QCOMPARE(station.state->ticket().talao(), withTicket ? QString("1") : QString());
    // The look-up answers with an entity whose tax id is another one. It must not be taken: the
    // customer stays "Consumidor final" and no code is sent.
    station.office.answer("ReadEntity", BackOfficeReply::mobResult(BackOffice::rowsXml(
                                            {{{"Entidade", "8"}, {"Nome", "Rui"}, {"Contribuinte", "999999990"}}})));

    syncAwait(station.state->customer()._applyCustomerVat(typed));
    QVERIFY(station.alerts().isEmpty());
    const auto searches = station.office.requestsFor("ReadEntity");
    QCOMPARE(searches.size(), 1);
    QCOMPARE(searches.first().query, std::optional<QString>("123456789"));
    QVERIFY(station.office.requestsFor("Entity.Read").isEmpty()); // no code, no record to read

    const QString trimmed = typed.trimmed();
    QCOMPARE(station.state->ticket().vat(), trimmed);
    QCOMPARE(station.state->inputs().customerTaxId, trimmed);
    QCOMPARE(station.state->inputs().customerName, QString("Consumidor final"));
    QVERIFY(!station.state->message());
    // With no number there is no ticket to write to, so the tax id is held on the station. The
    // entity kept beside it has neither code nor tax id, just the name; the number is in vat().
    if (!withTicket) {
        QCOMPARE(station.state->ticket().entity(), Found(PosEntitySearchResult("", "Consumidor final", "", "")));
        QVERIFY(station.office.requestsFor("Pos.Vat").isEmpty());
        return;
    }
    // One save that names the ticket by its number in the query and the place by Table and
    // Position. Entity is sent empty, and the scripted server turns that into Entidade "0".
    const auto saves = station.office.requestsFor("Pos.Vat");
    QCOMPARE(saves.size(), 1);
    const BackOfficeRequest &save = saves.first();
    QCOMPARE(save.version, std::optional<QString>("2.0"));
    QCOMPARE(save.query, std::optional<QString>("1"));
    QCOMPARE(save.value("Table"), std::optional<QString>("0"));
    QCOMPARE(save.value("Position"), std::optional<QString>(position));
    QCOMPARE(save.value("VatNumber"), std::optional<QString>(trimmed));
    QCOMPARE(save.value("Entity"), std::optional<QString>(""));
    // Read again after the save: the customer is the one the server's ticket now carries.
    QCOMPARE(actions(station.office).mid(actions(station.office).indexOf("Pos.Vat") + 1).first(), QString("POS.Get"));
    QCOMPARE(station.state->ticket().ticketVat(), trimmed);
    QCOMPARE(station.state->ticket().entity()->name(), QString("Consumidor final"));
}

// Follows a tax id to its entity: ReadEntity gives code and name, Entity.Read is asked because
// that row has no e-mail, and Pos.Vat sends the code with the tax id as typed. The prefix does not
// stop "PT123456789" from matching the row's "123456789".
void TstClassicWorkspaceCustomer::taxIdOfAnEntity()
{
    Station station;
    station.office.answer("ReadEntity", BackOfficeReply::mobResult(BackOffice::rowsXml(
                                            {{{"Entidade", "12"}, {"Nome", "Ana Lopes"}, {"Contribuinte", "123456789"}}})));
    station.office.answer("Entity.Read", BackOfficeReply::soapResult(
                                             "SX", BackOffice::rowsXml({{{"Entidade", "12"}, {"Email", "ana@loja.pt"}}})));

    syncAwait(station.state->customer()._applyCustomerVat("PT123456789"));
    // The order is fixed: the save needs the code from the look-up, and the ticket is read after
    // the save so that the station shows what the server holds.
    QCOMPARE(actions(station.office), (QStringList{"ReadEntity", "Entity.Read", "Pos.Vat", "POS.Get", "POS.Get"}));
    const BackOfficeRequest save = station.office.requestsFor("Pos.Vat").first();
    QCOMPARE(save.value("Entity"), std::optional<QString>("12"));
    QCOMPARE(save.value("VatNumber"), std::optional<QString>("PT123456789"));
    // The ticket as read again: the entity with the tax id as the server keeps it, and the e-mail of the record.
    QCOMPARE(station.state->ticket().entity(), Found(PosEntitySearchResult("12", "Ana Lopes", "PT123456789", "ana@loja.pt")));
    QCOMPARE(station.state->ticket().ticketEntity(), QString("12"));
    QVERIFY(!station.state->message()); // the same number once the prefix is left out
}

void TstClassicWorkspaceCustomer::taxIdTypedBeforeTheTicketHasANumber_data()
{
    QTest::addColumn<QString>("entity"); // the code of the entity that has the tax id, "" when none has it
    QTest::addColumn<QString>("name");   // the customer shown
    QTest::newRow("a tax id no entity has") << "" << "Consumidor final";
    QTest::newRow("the tax id of an entity") << "12" << "Ana Lopes";
}

// On table 0 with an empty ticket the tax id is typed first: it stays through the reads of the new ticket, and
// goes to the ticket once the first article has given it a number.
void TstClassicWorkspaceCustomer::taxIdTypedBeforeTheTicketHasANumber()
{
    QFETCH(QString, entity);
    QFETCH(QString, name);
    Station station(/*withTicket*/ false);
    // When no entity is expected, the empty ReadEntity answer set by the constructor stays in
    // force.
    if (!entity.isEmpty())
        station.office.answer("ReadEntity", BackOfficeReply::mobResult(BackOffice::rowsXml(
                                                {{{"Entidade", entity}, {"Nome", name}, {"Contribuinte", "123456789"}}})));
    syncAwait(station.state->customer()._applyCustomerVat("123456789"));
    QVERIFY(station.office.requestsFor("Pos.Vat").isEmpty());
    QCOMPARE(station.state->inputs().customerTaxId, QString("123456789"));
    // Drops the look-up, so that the list checked below starts with the entry of the article.
    station.office.clearRequests();

    ClassicKeypad keypad;
    syncAwait(station.state->queue()._enter(ClassicArticle{"A1", "Água", "10", std::nullopt}, &keypad, "0"));
    // Waits for both conditions: the request is on record before its reply and the read after it
    // have been handled, so the ticket is settled once the station is no longer busy.
    QVERIFY(waitUntil([&] { return !station.office.requestsFor("Pos.Vat").isEmpty() && !station.state->busy(); }));

    // The number is taken from the model, which gave it to the ticket on the insert, so the test
    // does not depend on its value.
    const QString talao = station.office.model.tickets.first().talao;
    QCOMPARE(station.state->ticket().talao(), talao);
    const BackOfficeRequest save = station.office.requestsFor("Pos.Vat").first();
    QCOMPARE(save.query, std::optional<QString>(talao));
    QCOMPARE(save.value("VatNumber"), std::optional<QString>("123456789"));
    QCOMPARE(save.value("Entity"), std::optional<QString>(entity));
    const QStringList sent = actions(station.office);
    // Pos.Vat names the ticket by its number, and that number does not exist until the insert has
    // been answered.
    QVERIFY(sent.indexOf("POS.Insert") < sent.indexOf("Pos.Vat"));
    QCOMPARE(sent.mid(sent.indexOf("Pos.Vat") + 1).first(), QString("POS.Get"));
    QVERIFY2(!station.state->message(), qPrintable(station.state->message().value_or(QString())));
    // The customer, as the ticket now carries it.
    QCOMPARE(station.state->ticket().ticketVat(), QString("123456789"));
    QCOMPARE(station.state->inputs().customerTaxId, QString("123456789"));
    QCOMPARE(station.state->inputs().customerName, name);
    // Once the ticket carries the customer, nothing is left waiting for a number.
    QVERIFY(!station.state->ticket().customerAwaitsTicket());
}

void TstClassicWorkspaceCustomer::emptyTaxIdClearsTheCustomer()
{
    Station station;
    station.ticketCarries("12", "123456789");
    QCOMPARE(station.state->ticket().entity()->code(), QString("12"));

    // Three blanks trim to an empty tax id, which means no customer rather than an invalid one: no
    // alert and no look-up, but a save with both values empty. The server then drops the keys from
    // the lines, and the read leaves the ticket without an entity.
    syncAwait(station.state->customer()._applyCustomerVat("   "));
    QVERIFY(station.alerts().isEmpty());
    QVERIFY(station.office.requestsFor("ReadEntity").isEmpty());
    const auto saves = station.office.requestsFor("Pos.Vat");
    QCOMPARE(saves.size(), 1);
    QCOMPARE(saves.first().value("Entity"), std::optional<QString>(""));
    QCOMPARE(saves.first().value("VatNumber"), std::optional<QString>(""));
    QCOMPARE(station.state->ticket().vat(), QString());
    QVERIFY(!station.state->ticket().entity());
    QCOMPARE(station.state->inputs().customerName, QString());
    QVERIFY(!station.state->message());
    QVERIFY(station.context.presenter.snacks().isEmpty());
}

void TstClassicWorkspaceCustomer::ticketWithAnotherCustomerIsRefused_data()
{
    QTest::addColumn<QString>("serverEntity");
    QTest::addColumn<QString>("serverVat");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<Found>("shown"); // the ticket's own customer, as the station shows it afterwards
    // "12" with "123456789" is sent and "77" with "501964843" comes back. Both values differ, and
    // the entity is the one reported. The e-mail is empty because the one known belongs to entity
    // 12.
    QTest::newRow("another entity") << "77" << "501964843" << entityRefused
                                    << Found(PosEntitySearchResult("77", "Outra Entidade", "501964843", ""));
    // The code is the one sent, so the check goes on to the tax id and fails there. The e-mail
    // already known for entity 12 is kept.
    QTest::newRow("the entity without the tax id") << "12" << "999999990" << taxIdRefused
                                                   << Found(PosEntitySearchResult("12", "Ana Lopes", "999999990", "ana@loja.pt"));
}

void TstClassicWorkspaceCustomer::ticketWithAnotherCustomerIsRefused()
{
    QFETCH(QString, serverEntity);
    QFETCH(QString, serverVat);
    QFETCH(QString, failure);
    QFETCH(Found, shown);
    Station station;
    // Without this name the ticket would read back as "Consumidor final" and not match the
    // expected row.
    station.names.insert("77", "Outra Entidade");
    station.serverEntity = serverEntity;
    station.serverVat = serverVat;

    syncAwait(station.state->customer()._applyCustomerVat("123456789", ana));
    QVERIFY(station.office.requestsFor("ReadEntity").isEmpty()); // the entity was given
    QVERIFY(station.office.requestsFor("Entity.Read").isEmpty()); // with its e-mail
    QCOMPARE(station.office.requestsFor("Pos.Vat").first().value("Entity"), std::optional<QString>("12"));
    // After a refusal the station shows the customer the server holds, not the one the operator
    // chose, so that screen and ticket agree.
    QCOMPARE(station.state->ticket().entity(), shown);
    QCOMPARE(station.state->inputs().customerName, shown->name());
    QCOMPARE(station.state->inputs().customerTaxId, shown->taxId());
    QCOMPARE(station.state->message(), std::optional<QString>(station.shownFor(failure)));
    QCOMPARE(station.context.presenter.snacks(), QStringList{station.shownFor(failure)});
    QVERIFY(!station.state->busy());

    // The refusal is the check of what the ticket now carries against what was sent.
    try {
        // Called directly, it compares the ticket as last read with this pair and throws at once,
        // with the bare message rather than the text made for the status line.
        station.state->customer()._requireSelectedTicketIdentity("12", "123456789");
        QFAIL("the ticket was accepted");
    } catch (const PosException &error) {
        QCOMPARE(error.message(), failure);
    }
}

void TstClassicWorkspaceCustomer::saveFailureKeepsTheCustomerOnTheStation()
{
    Station station;
    // Takes the place of the constructor's handler, so the model's lines are not written either.
    station.office.answer("Pos.Vat", BackOfficeReply::mobResult("<Resultado><Status>ERRO</Status></Resultado>"));

    syncAwait(station.state->customer()._applyCustomerVat("123456789", ana));
    QCOMPARE(actions(station.office), QStringList{"Pos.Vat"}); // the ticket is not read again
    // A failed save does not undo the choice: entity and tax id stay on the station, and the same
    // message appears on the status line and in one snack.
    QCOMPARE(station.state->ticket().entity(), Found(ana));
    QCOMPARE(station.state->ticket().vat(), QString("123456789"));
    QVERIFY(station.state->message());
    QCOMPARE(station.context.presenter.snacks(), QStringList{*station.state->message()});
}

void TstClassicWorkspaceCustomer::saveAskedForWhileBusyIsDropped()
{
    Station station;
    const auto gate = Gate::make();
    // The job is suspended at the gate when _run returns, so the station is already busy. The task
    // is kept in a variable for as long as the job is needed.
    auto job = station.state->_run([gate] { return untilOpened(gate); });
    QVERIFY(station.state->busy());

    syncAwait(station.state->customer()._applyCustomerVat("123456789", ana));
    QCOMPARE(station.state->ticket().entity(), Found(ana)); // on the station only; the close sends it
    QVERIFY(station.office.requestsFor("Pos.Vat").isEmpty());
    gate->resolve(true);
    // No event loop runs between these two lines, so the job must have ended by the time resolve
    // returns.
    QVERIFY(!station.state->busy());
}

void TstClassicWorkspaceCustomer::selectEntity_data()
{
    QTest::addColumn<Found>("chosen");
    QTest::addColumn<QString>("snack"); // "" for none
    QTest::addColumn<Found>("entity");  // afterwards
    QTest::addColumn<bool>("refused");
    const Found none;
    QTest::newRow("with a tax id") << Found(ana) << "NIF: 123456789" << Found(ana) << false;
    // The blanks around the number must be gone from the snack as well as from the entity that is
    // kept.
    QTest::newRow("tax id trimmed")
        << Found(PosEntitySearchResult("12", "Ana Lopes", " 123456789 ", "ana@loja.pt")) << "NIF: 123456789"
        << Found(ana) << false;
    // An entity without a tax id is still a customer: it is saved by its code, and the snack
    // cannot name a number.
    QTest::newRow("without a tax id")
        << Found(PosEntitySearchResult("30", "Sem NIF", "", "s@loja.pt")) << "Entidade selecionada"
        << Found(PosEntitySearchResult("30", "Sem NIF", "", "s@loja.pt")) << false;
    // The snack names the number even though the check then refuses it with an alert; the ticket
    // gets no entity and nothing is saved.
    QTest::newRow("a tax id the check refuses")
        << Found(PosEntitySearchResult("31", "Errado", "123456788", "e@loja.pt")) << "NIF: 123456788" << none << true;
    QTest::newRow("closed without a choice") << none << "" << none << false;
}

void TstClassicWorkspaceCustomer::selectEntity()
{
    QFETCH(Found, chosen);
    QFETCH(QString, snack);
    QFETCH(Found, entity);
    QFETCH(bool, refused);
    Station station;
    // The entity is compared after the ticket has been read again, so the server must be able to
    // name code 30.
    station.names.insert("30", "Sem NIF");
    station.host->onSearchCustomer = [chosen] { return chosenNow(chosen); };

    syncAwait(station.state->customer()._selectEntity());
    QCOMPARE(station.host->calls, QStringList{"searchCustomer"});
    QCOMPARE(station.context.presenter.snacks(), snack.isEmpty() ? QStringList{} : QStringList{snack});
    QCOMPARE(station.alerts().size(), refused ? 1 : 0);
    QCOMPARE(station.state->ticket().entity(), entity);
    // A save goes out exactly in the rows that end with an entity on the ticket; a refused or
    // closed choice sends none.
    QCOMPARE(station.office.requestsFor("Pos.Vat").size(), entity ? 1 : 0);
    QVERIFY(!station.state->message());
}

void TstClassicWorkspaceCustomer::emailOfTheChosenEntity_data()
{
    QTest::addColumn<bool>("fault");
    QTest::addColumn<QString>("email");
    QTest::newRow("from the full record") << false << "ana@loja.pt";
    QTest::newRow("a fault leaves it empty") << true << "";
}

void TstClassicWorkspaceCustomer::emailOfTheChosenEntity()
{
    QFETCH(bool, fault);
    QFETCH(QString, email);
    Station station;
    // The column is called "E-mail" here and "Email" in taxIdOfAnEntity, and both must be
    // understood. The blanks around the address have to be trimmed.
    station.office.answer("Entity.Read",
                          fault ? BackOfficeReply::fault("Entity.Read: SqlException")
                                : BackOfficeReply::soapResult(
                                      "SX", BackOffice::rowsXml({{{"Entidade", "12"}, {"E-mail", " ana@loja.pt "}}})));
    // The empty e-mail is what makes the flow read the full record.
    const Found chosen = PosEntitySearchResult("12", "Ana Lopes", "123456789", "");
    station.host->onSearchCustomer = [chosen] { return chosenNow(chosen); };

    syncAwait(station.state->customer()._selectEntity());
    const auto reads = station.office.requestsFor("Entity.Read");
    // The number of reads is left open; what matters is that the first one asks for the chosen
    // code.
    QVERIFY(!reads.isEmpty());
    QCOMPARE(reads.first().query, std::optional<QString>("12"));
    QCOMPARE(station.state->ticket().entity()->email(), email);
    QCOMPARE(station.state->ticket().entity()->code(), QString("12"));
    // The same in both rows: a fault while reading the e-mail costs the e-mail alone, and the
    // choice goes on without a message.
    QCOMPARE(station.context.presenter.snacks(), QStringList{"NIF: 123456789"});
    QVERIFY(!station.state->message());
}

void TstClassicWorkspaceCustomer::editVatThroughTheDialog()
{
    Station station;
    station.ticketCarries("12", "123456789");
    QString opened;
    // Stands in for the operator: it works on the dialog while the presenter shows it and returns
    // the result that Return has set on it.
    station.context.presenter.onDialog = [&opened](QDialog *dialog) {
        auto *field = dialog->findChild<QLineEdit *>("customer-vat");
        opened = field->text();
        // The field opens with the current number; without the selection the new digits would be
        // added to it instead of replacing it.
        field->selectAll();
        QTest::keyClicks(field, " 999999990 ");
        QTest::keyClick(field, Qt::Key_Return);
        return dialog->result();
    };
    syncAwait(station.state->customer()._editVat());
    QCOMPARE(opened, QString("123456789"));
    QCOMPARE(station.context.presenter.shown.first().title, QString("Contribuinte"));
    const auto saves = station.office.requestsFor("Pos.Vat");
    QCOMPARE(saves.size(), 1);
    QCOMPARE(saves.first().value("VatNumber"), std::optional<QString>("999999990"));
    // No entity has the new number, so the code 12 the ticket carried is dropped and not sent
    // along with someone else's tax id.
    QCOMPARE(saves.first().value("Entity"), std::optional<QString>(""));
    QCOMPARE(station.state->ticket().vat(), QString("999999990"));

    // Cancelled: nothing changes.
    station.office.clearRequests();
    station.context.presenter.onDialog = [](QDialog *) { return int(QDialog::Rejected); };
    syncAwait(station.state->customer()._editVat());
    QVERIFY(station.office.requests().isEmpty());
    QCOMPARE(station.state->ticket().vat(), QString("999999990"));

    // Not while a job runs.
    station.context.presenter.shown.clear();
    const auto gate = Gate::make();
    auto job = station.state->_run([gate] { return untilOpened(gate); });
    QVERIFY(station.state->busy());
    syncAwait(station.state->customer()._editVat());
    QVERIFY(station.context.presenter.shown.isEmpty());
    gate->resolve(true);
    QVERIFY(!station.state->busy());
}

void TstClassicWorkspaceCustomer::customerBoxOpensTheDialogOverTheWorkspace()
{
    Station station; // the back office and its till; the workspace below is a second station on it
    QWidget window;
    window.resize(1024, 640);
    // Shares the session and the host with the station, so its requests land in the same record.
    // The window is its parent and owns it.
    auto *workspace = new ClassicWorkspace(station.state->session(), PosTerminal::restaurante, station.host, &window);
    workspace->resize(window.size());
    window.show();
    AppContext::instance().presenter = new WidgetPresenter(&window); // owned by the window
    // Waits for the workspace's own first read; until it has ticket 1 and is idle, the click could
    // meet a busy station, which opens no dialog.
    QVERIFY(waitUntil([&] { return !workspace->state().busy() && workspace->state().ticket().talao() == u"1"; }));

    auto *box = workspace->findChild<ClassicTextBox *>("customer-box");
    QVERIFY(box);
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    ClassicTaxIdDialog *dialog = nullptr;
    // The dialog opens some time after the click, so it is searched for until it is there.
    QVERIFY(waitUntil([&] { return (dialog = window.findChild<ClassicTaxIdDialog *>()) != nullptr; }));
    QCOMPARE(dialog->parentWidget(), static_cast<QWidget *>(workspace));
    // The field must take the focus by itself, so that the operator can type straight away. The
    // focus arrives with window events, hence the repeated comparison.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->field()));
    QTest::keyClicks(dialog->field(), "123456789");
    // The variable names the folder for the pictures; when it is not set, the test does the same
    // steps without drawing.
    if (qEnvironmentVariableIsSet("VELTARO_SHOTS")) {
        // The dialog is a window of its own: drawn into the picture where it stands over the workspace.
        QPixmap shot = window.grab();
        QPainter painter(&shot);
        // The dialog's position is on the screen, so it is mapped to the window's coordinates
        // before it is painted into the picture.
        painter.drawPixmap(window.mapFromGlobal(dialog->geometry().topLeft()), dialog->grab());
        painter.end();
        shot.save(qEnvironmentVariable("VELTARO_SHOTS") + "/customer_vat_over_workspace.png");
    }
    QTest::keyClick(dialog->field(), Qt::Key_Return);

    // The request alone is not enough: the box shows the ticket's customer after the read that
    // follows the save.
    QVERIFY(waitUntil([&] { return !station.office.requestsFor("Pos.Vat").isEmpty() && !workspace->state().busy(); }));
    QCOMPARE(station.office.requestsFor("Pos.Vat").first().value("VatNumber"), std::optional<QString>("123456789"));
    QTRY_COMPARE(box->text(), QString("123456789"));
    QCOMPARE(workspace->findChild<ClassicTextBox *>("customer-name")->text(), QString("Consumidor final"));
    if (qEnvironmentVariableIsSet("VELTARO_SHOTS"))
        window.grab().save(qEnvironmentVariable("VELTARO_SHOTS") + "/customer_vat_applied.png");
}

void TstClassicWorkspaceCustomer::entryOnlyTerminalsHaveNoCustomer()
{
    Station station(true, "PT", PosTerminal::restaurante2);
    // The host would hand out an entity if it were asked, so an empty call list and a ticket
    // without an entity show that the terminal never got that far.
    station.host->onSearchCustomer = [] { return chosenNow(ana); };
    syncAwait(station.state->customer()._selectEntity());
    syncAwait(station.state->customer()._editVat());
    QVERIFY(station.host->calls.isEmpty());
    QVERIFY(station.context.presenter.shown.isEmpty());
    // No handler is set for editing the tax id, so the customer box has nothing to call on this
    // terminal.
    QVERIFY(!station.state->inputs().onEditVat);
    QVERIFY(!station.state->ticket().entity());
}

void TstClassicWorkspaceCustomer::expiredSessionEndsTheChoice_data()
{
    QTest::addColumn<bool>("search");     // chosen in the customer search, else typed
    QTest::addColumn<bool>("foundByVat"); // the look-up by tax id finds the entity (without an e-mail)
    QTest::addColumn<QStringList>("sent");
    // The three rows end the session at different steps, and the list stops at the request that
    // met the expiry.
    QTest::newRow("look-up of a typed tax id") << false << false << QStringList{"ReadEntity"};
    QTest::newRow("e-mail of the entity found by its tax id") << false << true << QStringList{"ReadEntity", "Entity.Read"};
    // The chosen entity already has a code and a tax id, so there is no look-up; the missing
    // e-mail makes Entity.Read the first request.
    QTest::newRow("e-mail of the entity chosen in the search") << true << false << QStringList{"Entity.Read"};
}

// The program tells the operator that the session has ended and returns to the login, removing the workspace (a
// page of the navigator, as in the program): the choice of the customer ends there, and nothing more goes to the
// server with the session that has ended.
void TstClassicWorkspaceCustomer::expiredSessionEndsTheChoice()
{
    QFETCH(bool, search);
    QFETCH(bool, foundByVat);
    QFETCH(QStringList, sent);
    Station station;
    // Has to run before the state is released below, since it works through station.state.
    station.ticketCarries("12", "123456789");
    const BackOfficeReply expired = BackOfficeReply::mobResult("<Status>POS_SESSION_EXPIRED</Status>");
    station.office.answer("ReadEntity",
                          foundByVat ? BackOfficeReply::mobResult(BackOffice::rowsXml(
                                           {{{"Entidade", "30"}, {"Nome", "Rui"}, {"Contribuinte", "501964843"}}}))
                                     : expired);
    station.office.answer("Entity.Read", BackOfficeReply::soapResult("SX", "<Status>POS_SESSION_EXPIRED</Status>"));
    // These two would also report the expiry, but neither may be reached; a request sent after the
    // end would show up in the compared list.
    station.office.answer("Pos.Vat", expired);
    station.office.answer("POS.Get", expired);

    auto *page = new QWidget;
    // Ownership moves from the station to the page, so that removing the page deletes the
    // workspace. From here station.state is null, and the QPointer turns null when the object
    // goes.
    QPointer<_ClassicWorkspaceState> workspace(station.state.release());
    workspace->setParent(page);
    station.context.navigator->push(page, QStringLiteral("workspace"));
    // The flow ends with the expiry, or quietly where the workspace's runner reports it to a workspace that went.
    const auto ended = [](QCoro::Task<void> flow) {
        try {
            syncAwait(std::move(flow));
        } catch (const PosSessionExpiredException &) {
        }
    };
    if (search) {
        const Found chosen = PosEntitySearchResult("30", "Rui", "501964843", "");
        station.host->onSearchCustomer = [chosen] { return chosenNow(chosen); };
        ended(workspace->customer()._selectEntity());
    } else {
        ended(workspace->customer()._applyCustomerVat("501964843"));
    }

    QCOMPARE(actions(station.office), sent);
    QCOMPARE(station.context.sessionEnd.ends, 1);
    QCOMPARE(station.context.presenter.alerts().size(), 1); // the program's notice, once
    // The login is the one route left: the workspace page was removed and not merely covered.
    QCOMPARE(station.context.navigator->routeNames(), QStringList{"/login"});
    // The flow was still running inside the workspace when it was deleted, so after this point
    // only the pointer itself may be looked at.
    QVERIFY(!workspace);
    QVERIFY(station.context.presenter.snacks().isEmpty());
}

// Creates the QApplication that the widgets need and runs the slots. The include after it is
// needed because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TstClassicWorkspaceCustomer)
#include "tst_classic_workspace_customer.moc"
