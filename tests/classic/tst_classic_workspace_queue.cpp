#include "money_printing.h"
#include "back_office.h"
#include "classic_keypad.h"
#include "classic_workspace_state.h"
#include "pos_error.h"
#include "sync_await.h"
#include "test_context.h"
#include "workspace_fixture.h"

#include <QPointer>
#include <QTest>
#include <QWidget>

using namespace WorkspaceFixture;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(PosTerminal)

namespace {

const ClassicArticle agua{QStringLiteral("A1"), QStringLiteral("Água"), QStringLiteral("10"), std::nullopt};
const ClassicArticle sumo{QStringLiteral("A2"), QStringLiteral("Sumo"), QStringLiteral("10"), std::nullopt};
const ClassicArticle bitoque{QStringLiteral("P1"), QStringLiteral("Bitoque"), QStringLiteral("20"), std::nullopt};

void type(ClassicKeypad &keypad, ClassicField field, const QString &text)
{
    keypad.select(field);
    for (const QChar c : text)
        keypad.press(QString(c));
}

std::unique_ptr<_ClassicWorkspaceState> started(BackOffice &office, PosTerminal terminal = PosTerminal::restaurante,
                                                std::shared_ptr<ScriptedHost> host = std::make_shared<ScriptedHost>())
{
    auto state = std::make_unique<_ClassicWorkspaceState>(sessionAt(office), terminal, host);
    syncAwait(state->initState());
    office.clearRequests();
    return state;
}

QStringList insertValues(const BackOffice &office, const QString &element)
{
    QStringList out;
    for (const auto &request : office.requestsFor(QStringLiteral("POS.Insert")))
        out << request.value(element).value_or(QStringLiteral("<none>"));
    return out;
}

// The ticket reads of the table (POS.Get of "-<table>") among the recorded requests.
int tableReads(const BackOffice &office)
{
    int count = 0;
    for (const auto &request : office.requestsFor(QStringLiteral("POS.Get")))
        count += request.query.value_or(QString()).startsWith(u'-') ? 1 : 0;
    return count;
}

// Whether no further request arrives within a short while (a request already under way has long arrived by then).
bool nothingMoreArrives(BackOffice &office, std::chrono::milliseconds within = 250ms)
{
    const int count = int(office.requests().size());
    return !syncAwait(office.waitForRequests(count + 1, within));
}

} // namespace

class TstClassicWorkspaceQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { knowWorkspaceTexts(); }

    void entryValues_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("sentQuantity");
        QTest::addColumn<QString>("sentPrice");
        QTest::addColumn<QString>("sentDiscount");
        QTest::newRow("empty fields") << "" << "" << "" << "1" << "0" << "0";
        QTest::newRow("quantity 3") << "3" << "" << "" << "3" << "0" << "0";
        QTest::newRow("price with a comma") << "" << "1,5" << "" << "1" << "1.50" << "0";
        QTest::newRow("price rounded to two decimals") << "2" << "12,25" << "" << "2" << "12.25" << "0";
        QTest::newRow("discount with a comma") << "" << "" << "10,5" << "1" << "0" << "10.5";
    }

    void entryValues()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, value);
        QFETCH(QString, discount);
        QFETCH(QString, sentQuantity);
        QFETCH(QString, sentPrice);
        QFETCH(QString, sentDiscount);
        TestContext context;
        BackOffice office;
        Till till(office);
        till.install();
        const auto state = started(office);
        ClassicKeypad keypad;
        type(keypad, ClassicField::quantity, quantity);
        type(keypad, ClassicField::value, value);
        type(keypad, ClassicField::discount, discount);

        syncAwait(state->queue()._insert(agua, &keypad, QStringLiteral("00")));
        for (auto field : {ClassicField::quantity, ClassicField::value, ClassicField::discount, ClassicField::reference})
            QCOMPARE(keypad.value(field), QString());
        QCOMPARE(state->queue().pendingMutations(), 1);
        QVERIFY(syncAwait(office.waitForRequests(1)));

        const BackOfficeRequest request = office.requests().first();
        QCOMPARE(request.action, QStringLiteral("POS.Insert"));
        QCOMPARE(request.version, std::optional<QString>("1.0"));
        QCOMPARE(request.value("Command"), std::optional<QString>("I"));
        QCOMPARE(request.value("Reference"), std::optional<QString>("A1"));
        QCOMPARE(request.value("Table"), std::optional<QString>("0"));
        QCOMPARE(request.value("Position"), std::optional<QString>("00"));
        QCOMPARE(request.value("Quantity"), std::optional<QString>(sentQuantity));
        QCOMPARE(request.value("Price"), std::optional<QString>(sentPrice));
        QCOMPARE(request.value("Discount"), std::optional<QString>(sentDiscount));
    }

    void refusedEntries_data()
    {
        QTest::addColumn<PosTerminal>("terminal");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("message");
        const QString whole = QStringLiteral("O contrato SOAP atual aceita quantidades inteiras positivas.");
        const QString noPosition = QStringLiteral("Selecione a mesa ou comanda.");
        QTest::newRow("quantity 2,5") << PosTerminal::restaurante << "2,5" << "" << whole;
        QTest::newRow("quantity 0") << PosTerminal::restaurante << "0" << "" << whole;
        QTest::newRow("command code of seven digits") << PosTerminal::balcao << "" << "1234567" << noPosition;
        QTest::newRow("no command code") << PosTerminal::balcao << "" << "  " << noPosition;
        QTest::newRow("command code that is not a number") << PosTerminal::balcao << "" << "12a" << noPosition;
    }

    // A refused entry queues nothing; the operator reads why on the status line, and a quantity that no entry
    // could use is cleared from the keypad (the rest of it stays), so that the next tap goes through.
    void refusedEntries()
    {
        QFETCH(PosTerminal, terminal);
        QFETCH(QString, quantity);
        QFETCH(QString, position);
        QFETCH(QString, message);
        TestContext context;
        BackOffice office;
        Till till(office);
        till.install();
        const auto state = started(office, terminal);
        ClassicKeypad keypad;
        type(keypad, ClassicField::quantity, quantity);
        type(keypad, ClassicField::value, QStringLiteral("2"));

        QString failure;
        try {
            syncAwait(state->queue()._insert(agua, &keypad, position));
        } catch (const PosError &error) {
            failure = error.message();
        }
        QCOMPARE(failure, message);
        QCOMPARE(keypad.value(ClassicField::quantity), QString());
        QCOMPARE(keypad.value(ClassicField::value), QStringLiteral("2"));
        QCOMPARE(state->queue().pendingMutations(), 0);
        QVERIFY(nothingMoreArrives(office));
        QVERIFY(office.requests().isEmpty());

        // The sale screen's tap: the same refusal, on the status line.
        type(keypad, ClassicField::quantity, quantity);
        syncAwait(state->queue()._enter(agua, &keypad, position));
        QCOMPARE(state->message(), std::optional<QString>(state->_text().message(PosException(message))));
        QCOMPARE(context.presenter.snacks(), QStringList{*state->message()});
        QCOMPARE(keypad.value(ClassicField::quantity), QString());
        QVERIFY(office.requests().isEmpty());

        // The next tap, with a position, goes through and clears the line.
        syncAwait(state->queue()._enter(agua, &keypad, QStringLiteral("12")));
        QVERIFY(syncAwait(office.waitForRequests(1)));
        QCOMPARE(office.requests().first().value("Quantity"), std::optional<QString>("1"));
        QVERIFY(!state->message());
    }

    // On a command-card terminal without a position, a command code typed in the position field becomes the
    // position, even when the entry itself is refused.
    void commandCodeBecomesThePosition()
    {
        TestContext context;
        BackOffice office;
        Till till(office);
        till.install();
        const auto state = started(office, PosTerminal::balcao);
        ClassicKeypad keypad;
        type(keypad, ClassicField::quantity, QStringLiteral("0"));
        QVERIFY_THROWS_EXCEPTION(PosException, syncAwait(state->queue()._insert(agua, &keypad, QStringLiteral(" 012 "))));
        QCOMPARE(state->_activeMesa(), QStringLiteral("012"));

        keypad.clear();
        syncAwait(state->queue()._insert(agua, &keypad, QStringLiteral("99")));
        QCOMPARE(state->_activeMesa(), QStringLiteral("012"));
        QVERIFY(syncAwait(office.waitForRequests(1)));
        const BackOfficeRequest request = office.requests().first();
        QCOMPARE(request.value("Table"), std::optional<QString>("12"));
        QCOMPARE(request.value("Position"), std::optional<QString>("-1"));
        QCOMPARE(request.version, std::optional<QString>("2.0"));
        QCOMPARE(state->inputs().positionText, QStringLiteral("012"));

        // The reread after the change reads the shared table.
        QVERIFY(waitUntil([&] { return tableReads(office) == 1; }));
        QCOMPARE(office.requestsFor("POS.Get").first().version, std::optional<QString>("0.3"));
    }

    // Three quick taps: three requests, each sent only after the reply to the one before, and one reread of the
    // ticket 450 ms after the third reply.
    void threeTapsOneAtATime()
    {
        TestContext context;
        BackOffice office;
        Till till(office);
        till.holdInserts = true;
        till.install();
        const auto state = started(office);
        ClassicKeypad keypad;
        for (const auto &article : {agua, sumo, bitoque})
            syncAwait(state->queue()._insert(article, &keypad, QStringLiteral("00")));
        QCOMPARE(state->queue().pendingMutations(), 3);

        for (int sent = 1; sent <= 3; ++sent) {
            QVERIFY(syncAwait(office.waitForRequests(sent)));
            QVERIFY(nothingMoreArrives(office));
            QCOMPARE(office.requests().size(), sent);
            QCOMPARE(office.heldCount(), 1);
            QCOMPARE(state->queue().pendingMutations(), 4 - sent);
            if (sent < 3)
                QCOMPARE(office.release(), 1);
        }
        QCOMPARE(insertValues(office, "Reference"), QStringList({"A1", "A2", "P1"}));

        const auto lastReply = std::chrono::steady_clock::now();
        QCOMPARE(office.release(), 1);
        QVERIFY(waitUntil([&] { return tableReads(office) == 1; }));
        const auto reread = office.requestsFor("POS.Get").first().arrivedAt;
        const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(reread - lastReply);
        QVERIFY2(delay >= 450ms && delay <= 650ms, qPrintable(QString::number(delay.count())));
        QVERIFY(waitUntil([&] { return state->ticket().lines().size() == 3; }));
        QCOMPARE(state->queue().pendingMutations(), 0);
        QVERIFY(nothingMoreArrives(office, 700ms));
        QCOMPARE(tableReads(office), 1);
    }

    // A failed change shows its text and does not stop the one behind it; the reread follows the last.
    void failedChangeDoesNotStopTheNext()
    {
        TestContext context;
        BackOffice office;
        Till till(office);
        till.insertDelay = 30ms;
        till.insertStatus = [](int n) -> std::optional<QString> {
            if (n == 2)
                return QStringLiteral("<Status>ERROR</Status>");
            return std::nullopt;
        };
        till.install();
        const auto state = started(office);
        ClassicKeypad keypad;
        for (const auto &article : {agua, sumo, bitoque})
            syncAwait(state->queue()._insert(article, &keypad, QStringLiteral("00")));

        QVERIFY(waitUntil([&] { return tableReads(office) == 1 && !state->queue().refreshing(); }));
        QCOMPARE(insertValues(office, "Reference"), QStringList({"A1", "A2", "P1"}));
        QCOMPARE(actions(office).indexOf("POS.Get"), 3);
        QCOMPARE(state->message(), std::optional<QString>("O Soap_Mob recusou a operação."));
        QCOMPARE(state->inputs().statusMessage, state->message());
        QCOMPARE(context.presenter.snacks(), QStringList({"O Soap_Mob recusou a operação."}));
        QVERIFY(nothingMoreArrives(office, 700ms));
        QCOMPARE(tableReads(office), 1);
    }

    // An expired session is told by the program, which returns to the login: the workspace, a page of the
    // navigator as in the program, goes with the session and adds nothing of its own, so the change behind does not
    // go out with the dead session.
    void expiredSessionIsNotShownAgain()
    {
        TestContext context;
        BackOffice office;
        Till till(office);
        till.insertStatus = [](int n) -> std::optional<QString> {
            if (n == 1)
                return QStringLiteral("<Status>POS_SESSION_EXPIRED</Status>");
            return std::nullopt;
        };
        till.install();
        auto *page = new QWidget;
        QPointer<_ClassicWorkspaceState> state(started(office).release());
        state->setParent(page);
        context.navigator->push(page, QStringLiteral("workspace"));
        ClassicKeypad keypad;
        syncAwait(state->queue()._insert(agua, &keypad, QStringLiteral("00")));
        if (state)
            syncAwait(state->queue()._insert(sumo, &keypad, QStringLiteral("00")));
        QVERIFY(waitUntil([&] { return context.navigator->routeNames() == QStringList({"/login"}); }));
        // The session is over: the change behind is not sent with it, and no reread follows.
        QVERIFY(nothingMoreArrives(office, 700ms));
        QCOMPARE(office.requestsFor("POS.Insert").size(), 1);
        QVERIFY(!state);
        QVERIFY(context.presenter.snacks().isEmpty());
        QCOMPARE(context.presenter.alerts().size(), 1);
        QCOMPARE(context.navigator->routeNames(), QStringList({"/login"}));
    }

    // "Eliminar" makes the next entry a delete, and one entry only.
    void deleteModeForOneEntry()
    {
        TestContext context;
        BackOffice office;
        Till till(office);
        till.install();
        const auto state = started(office);
        ClassicKeypad keypad;
        syncAwait(state->commands()._action(QStringLiteral("Eliminar"), &keypad, QStringLiteral("00")));
        QCOMPARE(state->queue().mode(), QStringLiteral("E"));
        QCOMPARE(state->inputs().mode, QStringLiteral("E"));
        syncAwait(state->queue()._insert(agua, &keypad, QStringLiteral("00")));
        QCOMPARE(state->queue().mode(), QStringLiteral("I"));
        syncAwait(state->queue()._insert(sumo, &keypad, QStringLiteral("00")));
        QVERIFY(syncAwait(office.waitForRequests(2)));
        QCOMPARE(insertValues(office, "Command"), QStringList({"E", "I"}));

        // With a reference typed, the delete goes at once and the mode is back on insert.
        keypad.setReference(QStringLiteral(" P1 "));
        syncAwait(state->commands()._action(QStringLiteral("Eliminar"), &keypad, QStringLiteral("00")));
        QCOMPARE(state->queue().mode(), QStringLiteral("I"));
        QVERIFY(syncAwait(office.waitForRequests(3)));
        QCOMPARE(insertValues(office, "Command"), QStringList({"E", "I", "E"}));
        QCOMPARE(insertValues(office, "Reference"), QStringList({"A1", "A2", "P1"}));
    }

    // Entry-only terminals: each reply of the temporary entry updates the panel at once.
    void entryOnlyRepliesUpdateThePanel()
    {
        TestContext context;
        BackOffice office;
        EntryTill entry(office);
        Till till(office);
        till.install();
        entry.install();
        const auto state = started(office, PosTerminal::restaurante2);
        ClassicKeypad keypad;
        int panelChanges = 0;
        connect(&state->ticket().ticketPanel(), &ValueNotifier::changed, this, [&] { ++panelChanges; });

        syncAwait(state->queue()._insert(agua, &keypad, QStringLiteral("00")));
        QVERIFY(waitUntil([&] { return state->ticket().lines().size() == 1; }));
        QCOMPARE(office.requests().size(), 1);
        QCOMPARE(office.requests().first().query, std::optional<QString>("Insert"));
        QCOMPARE(office.requests().first().value("Reference"), std::optional<QString>("A1"));
        QCOMPARE(panelChanges, 1);
        type(keypad, ClassicField::quantity, QStringLiteral("2"));
        syncAwait(state->queue()._insert(sumo, &keypad, QStringLiteral("00")));
        QVERIFY(waitUntil([&] { return state->ticket().lines().size() == 2; }));
        QCOMPARE(state->ticket().ticketLines().at(1).valorLinhaTotal(), QStringLiteral("4,00"));
        QCOMPARE(state->ticket().ticketPanel().value().total, Money::whole(6));
        QCOMPARE(state->ticket().ticketPanel().value().subtotal, std::nullopt);
        QVERIFY(office.requestsFor("POS.Insert").isEmpty());
    }

    void entryOnlyRefusedReplies_data()
    {
        QTest::addColumn<QString>("spoilt");
        QTest::newRow("another ComId") << "comId";
        QTest::newRow("two entries") << "twoEntries";
    }

    // A reply that does not confirm this very insert changes nothing on the panel and shows a failure.
    void entryOnlyRefusedReplies()
    {
        QFETCH(QString, spoilt);
        TestContext context;
        BackOffice office;
        EntryTill entry(office);
        Till till(office);
        till.install();
        entry.install();
        const auto state = started(office, PosTerminal::restaurante2);
        entry.spoil = [spoilt](const BackOfficeRequest &request, const QString &reply) {
            if (request.query.value_or(QString()) != u"Insert")
                return reply;
            if (spoilt == u"comId")
                return QString(reply).replace(request.comId, QStringLiteral("X") + request.comId);
            const qsizetype end = reply.indexOf(QStringLiteral("</PosEntry>")) + 11;
            return QStringLiteral("<Entries>") + reply.left(end) + reply.left(end) + QStringLiteral("</Entries>");
        };
        ClassicKeypad keypad;
        syncAwait(state->queue()._insert(agua, &keypad, QStringLiteral("00")));
        QVERIFY(waitUntil([&] { return state->message().has_value(); }));
        QVERIFY(state->ticket().lines().isEmpty());
        QCOMPARE(context.presenter.snacks().size(), 1);
        QCOMPARE(state->queue().pendingMutations(), 0);
    }

    void closedWhileAChangeIsHeld_data()
    {
        QTest::addColumn<PosTerminal>("terminal");
        QTest::newRow("restaurante") << PosTerminal::restaurante;
        QTest::newRow("restaurante2") << PosTerminal::restaurante2;
    }

    // Closing the workspace while a change is on its way: that change ends, nothing behind it is sent, no reread
    // follows and nothing is shown.
    void closedWhileAChangeIsHeld()
    {
        QFETCH(PosTerminal, terminal);
        TestContext context;
        BackOffice office;
        Till till(office);
        till.holdInserts = true;
        till.install();
        office.answerWith("POS.Entry", [](const BackOfficeRequest &request) {
            const QString operation = request.query.value_or(QString());
            const auto reply = BackOfficeReply::mobResult(
                EntryTill::entry(request.comId, operation, request.value("Table").value_or(QString()), {}));
            return operation == u"Insert" ? reply.held() : reply;
        });
        auto state = started(office, terminal);
        ClassicKeypad keypad;
        syncAwait(state->queue()._insert(agua, &keypad, QStringLiteral("00")));
        syncAwait(state->queue()._insert(sumo, &keypad, QStringLiteral("00")));
        QVERIFY(syncAwait(office.waitForRequests(1)));

        state.reset();
        QCOMPARE(office.release(), 1);
        QVERIFY(nothingMoreArrives(office, 700ms));
        QCOMPARE(office.requests().size(), 1);
        QVERIFY(context.presenter.snacks().isEmpty());
    }

    // The drain before a close waits for every change under the busy flag; a job asked for meanwhile does nothing.
    void drainWaitsForPendingChanges()
    {
        TestContext context;
        BackOffice office;
        Till till(office);
        till.holdInserts = true;
        till.install();
        const auto state = started(office);
        QVERIFY(syncAwait(state->queue()._drainServerQueueForClose()));

        ClassicKeypad keypad;
        for (const auto &article : {agua, sumo, bitoque})
            syncAwait(state->queue()._insert(article, &keypad, QStringLiteral("00")));
        auto drain = state->queue()._drainServerQueueForClose();
        QVERIFY(state->busy());
        QCOMPARE(state->message(), std::optional<QString>("A terminar pedidos pendentes..."));

        int jobs = 0;
        syncAwait(state->_run([&jobs]() -> QCoro::Task<void> {
            ++jobs;
            co_return;
        }));
        QCOMPARE(jobs, 0);

        for (int sent = 1; sent <= 3; ++sent) {
            QVERIFY(syncAwait(office.waitForRequests(sent)));
            QVERIFY(state->busy());
            office.release();
        }
        QVERIFY(syncAwait(std::move(drain)));
        QVERIFY(!state->busy());
        QCOMPARE(state->message(), std::nullopt);
        QCOMPARE(office.requests().size(), 3);
    }

    void leavingFinishesTheQueueFirst_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("page");
        QTest::newRow("Sair") << 3 << "exitToLogin";
        QTest::newRow("Configuração") << 2 << "configuration";
    }

    // Lines tapped before leaving reach the server before the login or the configuration replaces the workspace.
    void leavingFinishesTheQueueFirst()
    {
        QFETCH(int, choice);
        QFETCH(QString, page);
        TestContext context;
        BackOffice office;
        Till till(office);
        till.holdInserts = true;
        till.install();
        auto host = std::make_shared<ScriptedHost>();
        int insertsWhenLeft = -1;
        host->onExitToLogin = [&] { insertsWhenLeft = int(office.requestsFor("POS.Insert").size()); };
        host->onPage = [&]() -> QCoro::Task<void> {
            insertsWhenLeft = int(office.requestsFor("POS.Insert").size());
            co_return;
        };
        const auto state = started(office, PosTerminal::restaurante, host);
        ClassicKeypad keypad;
        for (const auto &article : {agua, sumo, bitoque})
            syncAwait(state->queue()._insert(article, &keypad, QStringLiteral("00")));

        context.presenter.chooseAnswers = {choice};
        auto others = state->commands()._action(QStringLiteral("Outros"), &keypad, QStringLiteral("00"));
        for (int sent = 1; sent <= 3; ++sent) {
            QVERIFY(syncAwait(office.waitForRequests(sent)));
            QCOMPARE(state->message(), std::optional<QString>("A terminar pedidos pendentes..."));
            QVERIFY(host->calls.isEmpty());
            office.release();
        }
        syncAwait(std::move(others));
        QCOMPARE(host->calls, QStringList{page});
        QCOMPARE(insertsWhenLeft, 3);
        QCOMPARE(insertValues(office, "Reference"), QStringList({"A1", "A2", "P1"}));
    }

    // An entry made while the drain waits makes it give up.
    void entryDuringTheDrainGivesUp()
    {
        TestContext context;
        BackOffice office;
        Till till(office);
        till.holdInserts = true;
        till.install();
        const auto state = started(office);
        ClassicKeypad keypad;
        syncAwait(state->queue()._insert(agua, &keypad, QStringLiteral("00")));
        auto drain = state->queue()._drainServerQueueForClose();
        syncAwait(state->queue()._insert(sumo, &keypad, QStringLiteral("00")));
        QVERIFY(syncAwait(office.waitForRequests(1)));
        office.release();
        QVERIFY(!syncAwait(std::move(drain)));
        QVERIFY(!state->busy());
        QVERIFY(syncAwait(office.waitForRequests(2)));
        office.release();
    }
};

QTEST_MAIN(TstClassicWorkspaceQueue)
#include "tst_classic_workspace_queue.moc"
