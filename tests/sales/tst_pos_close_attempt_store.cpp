/*
 * Drives partial closes of POS tickets against a fake back office and a fake secure store, and
 * checks that a ticket is not closed twice when a reply is lost, the program restarts or the user
 * logs in again. A close first writes a record with a fingerprint and a ComId, then posts; an
 * accepted reply joins that record, and confirming removes it. Until then an identical request
 * reuses the ComId or gets the kept reply, and a different one is refused. Most tests go through
 * closeOn into the service, while the last ones call the store directly with their own callbacks.
 * TestContext supplies the store and BackOffice records the requests, so a test reads both sides
 * after each step.
 */
#include "app_config.h"
#include "partial_close_fixture.h"
#include "pos_close_attempt_store.h"
#include "pos_error.h"
#include "pos_partial_close_service.h"
#include "secure_store.h"
#include "sync_await.h"
#include "test_context.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTest>

#include <nlohmann/json.hpp>

#include <limits>

using namespace PartialCloseFixture;
using namespace std::chrono_literals;
using PosJobFixture::sessionAt;
using Lines = QList<PosPartialCloseLine>;
using Tenders = QList<PosInvoicePaymentPart>;
using json = nlohmann::ordered_json;

// Test data columns travel as QVariant values, so a type used in addColumn and QFETCH has to be
// known to Qt's meta-type system.
Q_DECLARE_METATYPE(PosCloseRequest)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
const QString ticket = QStringLiteral("15");
// The snapshot is passed as the close's context. It counts as part of the request's identity: a
// close with the same lines but another snapshot is refused as a different one.
const QString snapshot = QStringLiteral("classic-partial|15|1:CAFE:3|3:BOLO:1|18,75");

// The inputs of one close, with defaults that form a valid request. A test that needs a different
// close changes a single field of a copy, so a refusal can be put down to that field alone.
struct Close
{
    QString table = QStringLiteral("7");
    PosCloseRequest close = invoiceReceipt();
    Lines lines = twoLines();
    Tenders tenders = {{QStringLiteral("N"), QStringLiteral("Numerário"), Money::parse(u"12.50")}};
    QString context = snapshot;
};

// Not a coroutine itself: it hands on the service's task. QCoro tasks run as soon as they are
// called, up to their first suspension, so a call whose task is not yet awaited has already begun
// its work.
QCoro::Task<std::optional<PosPartialCloseAck>> closeOn(const GlobalData &session, const Close &close = {},
                                                      const QString &ticketNumber = ticket)
{
    return PosPartialCloseService::partialClosePOS(session, ticketNumber, close.table, close.close, close.lines,
                                                   close.tenders, close.context);
}

// The server acknowledges every partial close it receives.
void acknowledgeEvery(BackOffice &office, const QString &issued = QStringLiteral("41"))
{
    // The handler is kept by the office and runs after this function has returned, so it captures
    // the issued number by value. The reply repeats the ComId of the request it answers.
    office.answerWith(QStringLiteral("POS.PartialClose"), [issued](const BackOfficeRequest &request) {
        return BackOfficeReply::mobResult(acceptedResult(request.comId, issued));
    });
}

// Works out the expected key independently of the store: the prefix, then the 64 hex digits of the
// SHA-256 of endpoint, company and ticket joined by bars. For company 3 and ticket 15 the hashed
// text ends in "|3|15". The endpoint has to be given in its folded spelling, because nothing is
// normalised here.
QString keyOf(const QString &endpoint, const QString &company, const QString &ticketKey)
{
    const QString text = endpoint + u'|' + company + u'|' + ticketKey;
    return QStringLiteral("pos.close.pending.")
           + QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Reads the fake store's map directly, past the code under test. A missing key gives a null json,
// for which namesOf returns an empty list. It parses one stored value, so it suits records that
// are not split into pieces.
json recordAt(const TestContext &context, const QString &key)
{
    const auto text = context.secureStore.values.value(key);
    return text.isEmpty() ? json() : json::parse(text.toStdString());
}

// Lists the fields in the order they were written, because json is ordered_json here. Comparing
// with a QStringList therefore checks the order of the fields as well as their presence.
QStringList namesOf(const json &record)
{
    QStringList names;
    for (const auto &item : record.items())
        names << QString::fromStdString(item.key());
    return names;
}

// Awaits the task and passes only if it ends in the uncertain failure with exactly this message.
// Another type of exception goes on to the calling test. QFAIL and QCOMPARE normally return from
// this helper alone, so the caller carries on after a failure recorded here.
void expectUncertain(QCoro::Task<std::optional<PosPartialCloseAck>> task)
{
    try {
        syncAwait(std::move(task));
        QFAIL("the close went through");
    } catch (const PosCloseUncertainException &error) {
        QCOMPARE(error.message(), QStringLiteral("Fecho pendente de confirmação. Consulte o histórico. Só é possível "
                                                 "repetir o mesmo pedido, com o mesmo ComID."));
    }
}

QCoro::Task<std::optional<QString>> failingPost(QString)
{
    throw StateError(QStringLiteral("ligação perdida"));
    // Never reached, but its co_return makes the function a coroutine. The exception is then held
    // in the task and thrown where the post is awaited, as a lost connection would be, and not at
    // the call itself.
    co_return std::nullopt;
}

// The reply is taken by value so that it lives in the coroutine's frame and does not depend on the
// caller's temporary.
QCoro::Task<std::optional<QString>> replyOf(QString reply)
{
    co_return reply;
}

GlobalData otherCompany(const GlobalData &session)
{
    return session.copyWithCompany(AccessibleCompany(QStringLiteral("2"), QStringLiteral("Outra"), QString()));
}
} // namespace

// Qt Test runs each private slot, and a slot whose name ends in _data fills the rows for its
// namesake. The class has no members, so no test leans on another. Whatever must outlive a
// simulated restart is copied into a local variable.
class TstPosCloseAttemptStore : public QObject
{
    Q_OBJECT
private slots:
    // Shows the order of the two steps by looking into the store from inside the server's handler,
    // at the moment the request arrives. Were the record written after the post, a crash in
    // between would lose the ComId.
    void recordIsStoredBeforeTheRequestLeaves()
    {
        TestContext context;
        BackOffice office;
        const auto session = sessionAt(office);
        const QString key = syncAwait(PosCloseAttemptStore::_key(session, ticket));
        QCOMPARE(key, keyOf(office.url("/pos/service.asmx").toString(QUrl::FullyEncoded), "1", ticket));

        // Stays unset if the handler never runs, which differs from a handler that ran and found
        // nothing under the key. The check further down needs both cases ruled out.
        std::optional<QString> atArrival;
        office.answerWith("POS.PartialClose", [&context, &atArrival, key](const BackOfficeRequest &request) {
            atArrival = context.secureStore.values.value(key);
            return BackOfficeReply::mobResult(acceptedResult(request.comId));
        });
        const auto ack = syncAwait(closeOn(session));
        QVERIFY(ack.has_value());
        QCOMPARE(ack->talaoEmitido(), QStringLiteral("41"));

        const auto &request = office.requests().first();
        QVERIFY(atArrival.has_value() && !atArrival->isEmpty());
        const json pending = json::parse(atArrival->toStdString());
        // The names are compared first because indexing a const json with a missing key is
        // undefined behaviour. A failed QCOMPARE leaves the test before the fields are read.
        QCOMPARE(namesOf(pending), (QStringList{"fingerprint", "comId", "attempt"}));
        QCOMPARE(QString::fromStdString(pending["comId"].get<std::string>()), request.comId);
        const QString fingerprint = QString::fromStdString(pending["fingerprint"].get<std::string>());
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(fingerprint).hasMatch());

        // The accepted reply joins the record, whole.
        const json accepted = recordAt(context, key);
        // The response comes before the attempt, so the order of the fields is part of what is
        // checked. The stored text is the raw SOAP reply, which lets a later call rebuild the same
        // acknowledgement without the server.
        QCOMPARE(namesOf(accepted), (QStringList{"fingerprint", "comId", "response", "attempt"}));
        QCOMPARE(QString::fromStdString(accepted["response"].get<std::string>()), ack->rawResponse());
        QCOMPARE(ack->rawResponse(), soapReply(acceptedResult(request.comId)));
    }

    // Two closes of ticket 15 overlap while the server withholds the first reply. The second has
    // to fail during that time, and ticket 16 has to go through, which shows that the guard works
    // per ticket.
    void twoClosesStartedTogetherSendOnce()
    {
        TestContext context;
        BackOffice office;
        office.answerWith("POS.PartialClose", [](const BackOfficeRequest &request) {
            auto reply = BackOfficeReply::mobResult(acceptedResult(request.comId));
            // Only ticket 15's reply is held back. Ticket 16 gets its answer at once, so its close
            // can finish while the first is still waiting.
            return request.value("Talao") == std::optional<QString>("15") ? reply.held() : reply;
        });
        const auto session = sessionAt(office);

        auto first = closeOn(session);
        auto second = closeOn(session);
        // Another ticket is closed independently meanwhile.
        auto otherTicket = closeOn(session, {}, QStringLiteral("16"));
        // Awaited before the held reply is released, so the refusal comes from the close still
        // under way and not from a record that already has its reply.
        expectUncertain(std::move(second));
        QVERIFY(syncAwait(office.waitForRequests(2)));
        QVERIFY(syncAwait(std::move(otherTicket)).has_value());
        // The release has to come before the first task is awaited, or that wait would have no
        // reply to end it. The count of 1 also shows that a single request for ticket 15 reached
        // the server.
        QCOMPARE(office.release(), 1);
        const auto ack = syncAwait(std::move(first));
        QVERIFY(ack.has_value());
        QStringList tickets;
        for (const auto &request : office.requests())
            tickets << request.value("Talao").value_or(QString());
        // Sorted because the two requests travel independently and may arrive in either order.
        tickets.sort();
        QCOMPARE(tickets, (QStringList{"15", "16"}));
    }

    // Both rows leave the outcome unknown to the client: a success status with a blank body, and
    // an error status. The server may have closed the ticket in either case, so both must lead to
    // the same repeatable state.
    void lostReplyRepeatsTheIdenticalRequest_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("blank reply") << 200;
        QTest::newRow("no reply") << 503;
    }
    void lostReplyRepeatsTheIdenticalRequest()
    {
        QFETCH(int, status);
        TestContext context;
        BackOffice office;
        const auto session = sessionAt(office);
        // Used up by the first request. The acknowledgement set later answers the repeat.
        office.answerOnce("POS.PartialClose", BackOfficeReply::text("").withStatus(status));
        expectUncertain(closeOn(session));
        const QString key = syncAwait(PosCloseAttemptStore::_key(session, ticket));
        // No response field: a reply that settles nothing leaves the record as it was before the
        // post.
        QCOMPARE(namesOf(recordAt(context, key)), (QStringList{"fingerprint", "comId", "attempt"}));

        acknowledgeEvery(office);
        const auto ack = syncAwait(closeOn(session));
        QVERIFY(ack.has_value());
        const auto &requests = office.requests();
        QCOMPARE(requests.size(), 2);
        // The raw bytes can be compared because both closes use one session and so carry the same
        // token. After a new login the token differs, and sameCloseAfterANewLogin allows for that.
        QCOMPARE(requests.at(1).rawBody, requests.at(0).rawBody);
        QCOMPARE(requests.at(1).comId, requests.at(0).comId);
        QVERIFY(!requests.at(0).comId.isEmpty());
    }

    // The number in each row selects the case of the switch in the test, where exactly one part of
    // the close is altered.
    void changedCloseIsRefusedWithoutARequest_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("other lines") << 0;
        QTest::newRow("other quantity") << 1;
        QTest::newRow("other amount") << 2;
        QTest::newRow("other ticket snapshot") << 3;
        QTest::newRow("other tenders") << 4;
    }
    void changedCloseIsRefusedWithoutARequest()
    {
        QFETCH(int, change);
        TestContext context;
        BackOffice office;
        const auto session = sessionAt(office);
        office.answerOnce("POS.PartialClose", BackOfficeReply::text(""));
        expectUncertain(closeOn(session));
        // From here on the server would accept anything it is sent. A refusal below is therefore
        // the client's own, and the request count staying at 1 confirms it.
        acknowledgeEvery(office);

        Close changed;
        switch (change) {
        case 0: changed.lines = {changed.lines.first()}; break;
        case 1: changed.lines[0] = line("1", "11", "CAFE", 3); break;
        case 2: changed.close.amount = QStringLiteral("13,00"); break;
        case 3: changed.context = snapshot + QStringLiteral("|mudou"); break;
        // Only the tender's code differs, N becoming MB. The description and the 12.50 stay the
        // same, so the code on its own is enough to make it another request.
        case 4: changed.tenders = {{"MB", "Numerário", Money::parse(u"12.50")}}; break;
        }
        expectUncertain(closeOn(session, changed));
        QCOMPARE(office.requests().size(), 1);
    }

    // Once accepted, the record works as a stored answer: the repeat returns an equal
    // acknowledgement, and the server still counts one request.
    void acceptedReplyIsGivenBackUntilConfirmed()
    {
        TestContext context;
        BackOffice office;
        acknowledgeEvery(office);
        const auto session = sessionAt(office);

        const auto first = syncAwait(closeOn(session));
        const auto again = syncAwait(closeOn(session));
        QVERIFY(first && again);
        QCOMPARE(*again, *first);
        QCOMPARE(office.requests().size(), 1);

        // Another close of the ticket is refused until the close is confirmed, then sent with a new ComId.
        Close next;
        next.lines = {line("5", "15", "AGUA", 1)};
        expectUncertain(closeOn(session, next));
        // Confirming is what ends the attempt. It empties the store, so the next close finds no
        // record to compare with and draws a new ComId. The same close was refused one line
        // earlier.
        syncAwait(PosCloseAttemptStore().confirm(session, ticket));
        QVERIFY(context.secureStore.values.isEmpty());
        QVERIFY(syncAwait(closeOn(session, next)).has_value());
        const auto &requests = office.requests();
        QCOMPARE(requests.size(), 2);
        QVERIFY(requests.at(1).comId != requests.at(0).comId);
        QCOMPARE(requests.at(1).value("Reference"), std::optional<QString>("AGUA"));
    }

    // The token changes with every login, so it must not take part in the fingerprint. If it did,
    // a user who logged in again could not repeat a close whose reply was lost.
    void sameCloseAfterANewLogin()
    {
        TestContext context;
        BackOffice office;
        const auto before = sessionAt(office);
        office.answerOnce("POS.PartialClose", BackOfficeReply::text("").withStatus(502));
        expectUncertain(closeOn(before));

        // A new login to the same endpoint and company: new token, the same close.
        const auto after = sessionAt(office);
        // Checks the premise: with equal tokens the rest of the test would prove nothing about a
        // new login.
        QVERIFY(after.sessao() != before.sessao());
        acknowledgeEvery(office);
        QVERIFY(syncAwait(closeOn(after)).has_value());
        const auto &requests = office.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(1).comId, requests.at(0).comId);
        QCOMPARE(requests.at(1).session, after.sessao());
        // The repeated body is the first one with the old token swapped for the new. Lines,
        // amounts and ComId are thus sent again exactly, under the current login.
        QCOMPARE(requests.at(1).body, QString(requests.at(0).body).replace(before.sessao(), after.sessao()));

        // The accepted reply is given back to a third login; a changed close is refused.
        const auto third = sessionAt(office);
        // The count of 2 at the end shows that this call sent nothing. The reply came from the
        // record, although the login that earned it has been replaced.
        QVERIFY(syncAwait(closeOn(third)).has_value());
        Close changed;
        changed.lines = {changed.lines.last()};
        expectUncertain(closeOn(third, changed));
        QCOMPARE(office.requests().size(), 2);
    }

    // A restart is played by destroying one TestContext and filling a new one with a copy of its
    // stored values. Nothing held in memory crosses over, so the guard has to work from the stored
    // record alone.
    void restartKeepsTheGuard()
    {
        // Declared outside the inner block so that the same server, with its port and its list of
        // requests, lives through the restart.
        BackOffice office;
        QMap<QString, QString> kept;
        {
            TestContext context;
            office.answerOnce("POS.PartialClose", BackOfficeReply::text(""));
            expectUncertain(closeOn(sessionAt(office)));
            kept = context.secureStore.values;
        }
        TestContext context;
        context.secureStore.values = kept;
        acknowledgeEvery(office);
        const auto session = sessionAt(office);
        Close changed;
        // The customer's name is part of the request's identity too, so the changed name is
        // refused although the lines and the amount are the same.
        changed.close.customerName = QStringLiteral("Rui");
        expectUncertain(closeOn(session, changed));
        QCOMPARE(office.requests().size(), 1);

        QVERIFY(syncAwait(closeOn(session)).has_value());
        QCOMPARE(office.requests().size(), 2);
        QCOMPARE(office.requests().at(1).comId, office.requests().at(0).comId);
    }

    // Each row pairs two ways to write one endpoint, with %1 standing for the office's port, which
    // is known only when the test runs. The three rows differ in the final slash, the scheme and
    // the service file name.
    void restartWithTheEndpointRetypedKeepsTheGuard_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("slash added") << "https://127.0.0.1:%1/close" << "https://127.0.0.1:%1/close/";
        QTest::newRow("http for https") << "https://127.0.0.1:%1/close" << "http://127.0.0.1:%1/close";
        QTest::newRow("service file named") << "https://127.0.0.1:%1/close/" << "https://127.0.0.1:%1/close/service.asmx";
    }
    void restartWithTheEndpointRetypedKeepsTheGuard()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        BackOffice office;
        // The token is fixed here, so the endpoint's spelling is the one thing that differs
        // between the two sessions.
        const auto sessionOn = [&office](const QString &endpoint) {
            GlobalData::Fields fields;
            fields.empresa = QStringLiteral("1");
            fields.sessao = QStringLiteral("Tok-restart-abcdefghijklmnop");
            fields.apiOverride = endpoint.arg(office.port());
            return GlobalData(fields);
        };
        QMap<QString, QString> kept;
        {
            // The close leaves, no reply is read, and the program ends.
            TestContext context;
            office.answerOnce("POS.PartialClose", BackOfficeReply::text(""));
            expectUncertain(closeOn(sessionOn(before)));
            kept = context.secureStore.values;
        }
        QCOMPARE(office.requests().size(), 1);
        TestContext context;
        context.secureStore.values = kept;
        acknowledgeEvery(office);
        const auto session = sessionOn(after);
        Close changed;
        changed.close.customerName = QStringLiteral("Rui");
        // The changed close is tried first, while the outcome is still unknown. If the new
        // spelling gave a different key, no record would be found and this close would be sent as
        // a second one.
        expectUncertain(closeOn(session, changed));
        QVERIFY(syncAwait(closeOn(session)).has_value());
        QCOMPARE(office.requests().size(), 2);
        QCOMPARE(office.requests().at(1).target, office.requests().at(0).target);
        QCOMPARE(office.requests().at(1).comId, office.requests().at(0).comId);
        // One entry after two spellings: the repeat used the existing record and did not add
        // another beside it.
        QCOMPARE(context.secureStore.values.size(), 1);
    }

    // A reply that can be read but reports an error reaches the caller as a FormatException
    // carrying the status, not as the uncertain failure. It is still no acceptance, so no response
    // is stored, and only the identical close may follow, with its first ComId.
    void refusedReplyIsReturnedAndKeepsTheTicketBlocked()
    {
        TestContext context;
        BackOffice office;
        const auto session = sessionAt(office);
        office.answerOnce("POS.PartialClose", BackOfficeReply::mobResult(ackResult({{"Status", "ERRO"}})));
        try {
            syncAwait(closeOn(session));
            QFAIL("accepted");
        } catch (const FormatException &error) {
            QCOMPARE(error.message(), QStringLiteral("POS.PartialClose retornou ERRO."));
        }
        const QString key = syncAwait(PosCloseAttemptStore::_key(session, ticket));
        QCOMPARE(namesOf(recordAt(context, key)), (QStringList{"fingerprint", "comId", "attempt"}));

        Close changed;
        changed.lines = {changed.lines.first()};
        expectUncertain(closeOn(session, changed));
        acknowledgeEvery(office);
        QVERIFY(syncAwait(closeOn(session)).has_value());
        QCOMPARE(office.requests().size(), 2);
        QCOMPARE(office.requests().at(1).comId, office.requests().at(0).comId);
    }

    // Starts from a pending close of company 1 and ticket 15, then changes the company, the ticket
    // and the endpoint's path one at a time. Each change has to lead to a record of its own.
    void eachCompanyEndpointAndTicketHasItsOwnRecord()
    {
        TestContext context;
        BackOffice office;
        const auto session = sessionAt(office);
        office.answerOnce("POS.PartialClose", BackOfficeReply::text(""));
        expectUncertain(closeOn(session));
        acknowledgeEvery(office);

        // The three later closes have other lines than the pending one. If any of them shared its
        // key, the store would refuse it as a mismatch, so success shows that the keys are
        // separate.
        Close changed;
        changed.lines = {changed.lines.first()};
        QVERIFY(syncAwait(closeOn(otherCompany(session), changed)).has_value());
        QVERIFY(syncAwait(closeOn(session, changed, QStringLiteral("16"))).has_value());
        GlobalData::Fields elsewhere;
        elsewhere.empresa = "1";
        elsewhere.sessao = session.sessao();
        elsewhere.apiOverride = office.url("/outra/").toString();
        QVERIFY(syncAwait(closeOn(GlobalData(elsewhere), changed)).has_value());
        // The blank-answered close and the three accepted ones make four requests and four
        // records. The accepted ones remain too, since none has been confirmed.
        QCOMPARE(office.requests().size(), 4);
        QCOMPARE(context.secureStore.values.size(), 4);
    }

    // The rows follow the order in which an endpoint is chosen: the session's override unless
    // blank, then the configured endpoint, then the session's own path.
    void keyNamesTheEndpoint_data()
    {
        QTest::addColumn<std::optional<QString>>("apiOverride");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("the session's override, as it is posted to")
            << std::optional<QString>(" https://demo.example.pt/pos ") << true
            << "https://demo.example.pt/pos/service.asmx";
        QTest::newRow("the override with a slash and http")
            << std::optional<QString>("http://DEMO.example.pt/pos/") << true << "https://demo.example.pt/pos/service.asmx";
        QTest::newRow("a blank override is not used")
            << std::optional<QString>("  ") << true << "https://loja.example.pt:8443/pos/service.asmx";
        QTest::newRow("the configured endpoint")
            << std::optional<QString>() << true << "https://loja.example.pt:8443/pos/service.asmx";
        // The session's path is used in the key as it stands, without the service file name that
        // the other rows gain.
        QTest::newRow("the session's path") << std::optional<QString>() << false << "https://caminho.example.pt/";
    }
    void keyNamesTheEndpoint()
    {
        QFETCH(std::optional<QString>, apiOverride);
        QFETCH(bool, configured);
        QFETCH(QString, endpoint);
        TestContext context;
        // With nothing saved, the new TestContext has no configured endpoint, which is how the
        // last row gets as far as the session's path.
        if (configured) {
            AppConfig config;
            config.apiConfigurations = {ApiConfiguration::fromUrl("https://loja.example.pt:8443/pos")};
            config.activeApiId = config.apiConfigurations.first().id;
            syncAwait(ConfigService().save(config));
        }
        GlobalData::Fields fields;
        fields.empresa = "3";
        fields.sessao = "abc";
        fields.caminho = "https://caminho.example.pt/";
        fields.apiOverride = apiOverride;
        // The ticket is hashed with its leading blank, so " 15" and "15" have different keys. The
        // ticket text is not trimmed on its way into the key.
        QCOMPARE(syncAwait(PosCloseAttemptStore::_key(GlobalData(fields), " 15")), keyOf(endpoint, "3", " 15"));
    }

    // Spellings of one endpoint that reach the same service give one key, and the usual spelling keeps the key it
    // always had; another host, port, path or query gives a key of its own. The path is folded to lower case as the
    // service reads it (in any letter case).
    void endpointSpellings_data()
    {
        QTest::addColumn<QString>("spelling");
        QTest::addColumn<bool>("asOverride"); // the session's endpoint override, else the configured endpoint
        QTest::addColumn<bool>("same");       // the key of the configured "loja.example.pt/pos"

        QTest::newRow("the same, again") << "loja.example.pt/pos" << false << true;
        QTest::newRow("https written") << "https://loja.example.pt/pos" << false << true;
        QTest::newRow("https's own port") << "loja.example.pt:443/pos" << false << true;
        // The scheme is folded to https while the port is kept, and 443 is then the default port
        // and drops out. The result is the usual spelling.
        QTest::newRow("http to port 443") << "http://loja.example.pt:443/pos/" << false << true;
        QTest::newRow("trailing dot of the host") << "loja.example.pt./pos" << false << true;
        QTest::newRow("host in capitals") << "LOJA.Example.PT/pos" << false << true;
        QTest::newRow("path in capitals") << "loja.example.pt/POS" << false << true;
        QTest::newRow("service file named, mixed case") << "loja.example.pt/Pos/Service.ASMX" << false << true;
        QTest::newRow("override, all of them at once") << "https://LOJA.example.pt.:443/POS/" << true << true;
        QTest::newRow("override, the usual spelling") << "https://loja.example.pt/pos" << true << true;

        QTest::newRow("another port") << "loja.example.pt:8443/pos" << false << false;
        // Port 80 is not the default of https, so it remains part of the key and names another
        // endpoint.
        QTest::newRow("http's own port") << "https://loja.example.pt:80/pos" << false << false;
        QTest::newRow("another path") << "loja.example.pt/pos2" << false << false;
        QTest::newRow("a folder below") << "loja.example.pt/pos/loja" << false << false;
        QTest::newRow("no path") << "loja.example.pt" << false << false;
        QTest::newRow("another host") << "caixa.example.pt/pos" << false << false;
        QTest::newRow("a host below") << "pos.loja.example.pt/pos" << false << false;
        // A query is kept, because the server may answer differently for it. Dropping it would let
        // two endpoints share one record.
        QTest::newRow("override with a query") << "https://loja.example.pt/pos?empresa=2" << true << false;
    }
    void endpointSpellings()
    {
        QFETCH(QString, spelling);
        QFETCH(bool, asOverride);
        QFETCH(bool, same);
        TestContext context;
        // Each call saves a configuration with a single active server, replacing the one before,
        // so the two keys compared below do not affect each other.
        const auto keyFor = [](const QString &server, const std::optional<QString> &apiOverride) {
            AppConfig config;
            config.apiConfigurations = {ApiConfiguration::fromUrl(server)};
            config.activeApiId = config.apiConfigurations.first().id;
            syncAwait(ConfigService().save(config));
            GlobalData::Fields fields;
            fields.empresa = "3";
            fields.sessao = "abc";
            fields.apiOverride = apiOverride;
            return syncAwait(PosCloseAttemptStore::_key(GlobalData(fields), "15"));
        };
        const QString usual = keyFor("loja.example.pt/pos", std::nullopt);
        // Ties the usual key to a literal endpoint. Without this, a change that moved every
        // spelling to a new key would still pass the comparison below, yet leave stored records
        // out of reach.
        QCOMPARE(usual, keyOf("https://loja.example.pt/pos/service.asmx", "3", "15"));
        // For an override the configured server is an unrelated one, so a match with the usual key
        // can come only from the override.
        const QString key = asOverride ? keyFor("outra.example.pt/x", spelling) : keyFor(spelling, std::nullopt);
        // Compares the outcome with the expected flag, so one line covers the spellings that must
        // match and those that must not.
        QCOMPARE(key == usual, same);
    }

    // A pending close recorded before the spellings of its endpoint were folded together (under the endpoint as
    // the transport writes it, "/Close") still guards the ticket: a changed close is refused, the identical one
    // goes out again with its ComId, and the record now lies under the ticket's key alone.
    void recordOfAnEarlierSpellingKeepsTheGuard()
    {
        TestContext context;
        BackOffice office;
        GlobalData::Fields fields;
        fields.empresa = QStringLiteral("1");
        fields.sessao = QStringLiteral("Tok-earlier-abcdefghijklmnop");
        // The capital C matters: folding turns the path into lower case, which makes the folded
        // key differ from the one built with the path as written.
        fields.apiOverride = office.url("/Close").toString();
        const GlobalData session(fields);
        office.answerOnce("POS.PartialClose", BackOfficeReply::text(""));
        expectUncertain(closeOn(session));
        const QString key = syncAwait(PosCloseAttemptStore::_key(session, ticket));
        const QString earlier = keyOf(office.url("/Close/service.asmx").toString(), "1", ticket);
        // If both keys were equal, moving the record below would change nothing and the test would
        // pass without touching the earlier spelling.
        QVERIFY(key != earlier);
        QCOMPARE(context.secureStore.values.keys(), QStringList{key});
        // Replaces the whole map, so the record, its text unchanged, lies under the earlier key
        // alone. The store has to look there when the ticket's present key has no entry.
        context.secureStore.values = {{earlier, context.secureStore.values.value(key)}};

        acknowledgeEvery(office);
        Close changed;
        changed.close.customerName = QStringLiteral("Rui");
        expectUncertain(closeOn(session, changed));
        QCOMPARE(office.requests().size(), 1);
        QVERIFY(syncAwait(closeOn(session)).has_value());
        QCOMPARE(office.requests().size(), 2);
        QCOMPARE(office.requests().at(1).comId, office.requests().at(0).comId);
        // After the repeat the earlier entry is gone. A leftover copy could block the ticket again
        // once the present record had been confirmed.
        QCOMPARE(context.secureStore.values.keys(), QStringList{key});
        syncAwait(PosCloseAttemptStore().confirm(session, ticket));
        QVERIFY(context.secureStore.values.isEmpty());
    }

    // Each row breaks one rule of the request and names the full failure text, including the
    // prefix that tells the kind of error. The checks must come before the record is written, or
    // an invalid close would block its ticket.
    void refusedBeforeAnythingIsSentOrStored_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<PosCloseRequest>("close");
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<QString>("failure"); // PosError::toString
        const QString format = QStringLiteral("FormatException: ");
        auto invoiceOrigin = creditNote();
        invoiceOrigin.originType = "FT";
        QTest::newRow("credit note of an invoice")
            << "7" << invoiceOrigin << twoLines() << format + "CREDIT_NOTE_REFERENCE_REQUIRED";
        auto blankReason = creditNote();
        blankReason.reason = " ";
        QTest::newRow("credit note without a reason")
            << "7" << blankReason << twoLines() << format + "CREDIT_NOTE_REFERENCE_REQUIRED";
        auto finalConsumer = invoiceReceipt();
        finalConsumer.taxId = "999999990";
        QTest::newRow("invoice to the final consumer") << "7" << finalConsumer << twoLines() << format + "TAX_ID_REQUIRED";
        // 1234567 lies above the highest table number, 999999.
        QTest::newRow("table of seven digits") << "1234567" << invoiceReceipt() << twoLines()
                                               << format + "Mesa/comanda inválida. Use um número entre 0 e 999999.";
        const QString incomplete = QStringLiteral(
            "Invalid argument(s): Cada linha parcial exige Numero_Linha, Numero_Linha_Documento e quantidade positiva.");
        // Infinity is greater than zero, so a plain test for a positive quantity would let it
        // through. It sits in the second line, which shows that the check goes past the first.
        QTest::newRow("infinite quantity")
            << "7" << invoiceReceipt()
            << Lines{line("1", "11", "CAFE", 1), line("3", "13", "BOLO", std::numeric_limits<double>::infinity())}
            << incomplete;
        // Every ordered comparison with NaN is false, so a check written as "refuse if zero or
        // less" would accept it. The quantity has to be tested for being finite as well.
        QTest::newRow("quantity not a number")
            << "7" << invoiceReceipt() << Lines{line("1", "11", "CAFE", std::numeric_limits<double>::quiet_NaN())}
            << incomplete;
    }
    void refusedBeforeAnythingIsSentOrStored()
    {
        QFETCH(QString, table);
        QFETCH(PosCloseRequest, close);
        QFETCH(Lines, lines);
        QFETCH(QString, failure);
        TestContext context;
        BackOffice office;
        // The server would accept the close, so a request that slipped past the checks would
        // succeed and reach the QFAIL below.
        acknowledgeEvery(office);
        Close request;
        request.table = table;
        request.close = close;
        request.lines = lines;
        try {
            syncAwait(closeOn(sessionAt(office), request));
            QFAIL("sent");
        } catch (const PosError &error) {
            QCOMPARE(error.toString(), failure);
        }
        QVERIFY(office.requests().isEmpty());
        QVERIFY(context.secureStore.values.isEmpty());
    }

    void creditNoteGoesOutWithItsOrigin()
    {
        TestContext context;
        BackOffice office;
        acknowledgeEvery(office);
        Close note;
        note.close = creditNote();
        // The table number is sent without its leading zeros: "007" arrives as "7".
        note.table = "007";
        QVERIFY(syncAwait(closeOn(sessionAt(office), note)).has_value());
        const auto &request = office.requests().first();
        QCOMPARE(request.value("Table"), std::optional<QString>("7"));
        QCOMPARE(request.value("Original_Doc_Type"), std::optional<QString>("RC"));
        QCOMPARE(request.value("Raison"), std::optional<QString>("Devolução"));
    }

    // A record that cannot be read may stand for a close the server has already carried out. The
    // close therefore fails and leaves the stored text untouched, and does not overwrite it with a
    // new attempt.
    void unreadableRecordFailsAndStays()
    {
        TestContext context;
        BackOffice office;
        acknowledgeEvery(office);
        const auto session = sessionAt(office);
        const QString key = syncAwait(PosCloseAttemptStore::_key(session, ticket));
        // The first text does not parse at all. The second is valid JSON but an array, so parsing
        // alone is not enough and the shape has to be checked too.
        for (const QString &stored : {QStringLiteral("not json"), QStringLiteral("[1,2]")}) {
            context.secureStore.values.insert(key, stored);
            QVERIFY_THROWS_EXCEPTION(FormatException, syncAwait(closeOn(session)));
            QCOMPARE(context.secureStore.values.value(key), stored);
        }
        // An object of the right shape, but its fingerprint cannot equal the 64 hex digits of a
        // real one and its ComId is blank. It blocks the ticket like any pending close.
        context.secureStore.values.insert(key, R"({"fingerprint":"x","comId":""})");
        expectUncertain(closeOn(session));
        QVERIFY(office.requests().isEmpty());
    }

    // A ticket of many long lines: a request of some 10 KB, whose record the test store (which refuses a secret
    // over 2,560 bytes, as the Windows credential store does) keeps in pieces. Its reply lost, the close is
    // repeated after a restart from the record alone, identical and with its ComId; accepted, then confirmed.
    void aLargeTicketIsKeptWithinTheStoresLimitAndRecovered()
    {
        BackOffice office;
        Close large;
        large.lines.clear();
        for (int i = 1; i <= 60; ++i) {
            PosPartialCloseLine many = line(QString::number(i), QString::number(100 + i), QStringLiteral("REF%1").arg(i), 1);
            large.lines << PosPartialCloseLine({.numeroLinha = many.numeroLinha(),
                                                .numeroLinhaDocumento = many.numeroLinhaDocumento(),
                                                .referencia = many.referencia(),
                                                .descricao = QStringLiteral("Prato do dia com acompanhamento nº %1").arg(i),
                                                .quantity = many.quantity(),
                                                .originalQuantity = many.originalQuantity(),
                                                .valor = many.valor(),
                                                .valorLinhaTotal = many.valorLinhaTotal()});
        }
        QMap<QString, QString> kept;
        {
            TestContext context;
            office.answerOnce("POS.PartialClose", BackOfficeReply::text(""));
            expectUncertain(closeOn(sessionAt(office), large));
            QVERIFY2(office.requests().first().body.toUtf8().size() > 9000,
                     qPrintable(QString::number(office.requests().first().body.size())));
            kept = context.secureStore.values;
            // More than one entry for a single ticket shows that the record was split, and each
            // piece is then measured in UTF-8 bytes, the unit of the limit. Accented letters take
            // more than one byte each.
            QVERIFY(kept.size() > 1); // in pieces
            for (const QString &stored : std::as_const(kept))
                QVERIFY(stored.toUtf8().size() <= SecureStore::maxSecretBytes);
        }

        TestContext context;
        context.secureStore.values = kept;
        acknowledgeEvery(office);
        const auto session = sessionAt(office);
        const auto pending = syncAwait(PosCloseAttemptStore().pending(session, ticket));
        QVERIFY(pending);
        // The attempt's description carries the encoded request under requestName. After a restart
        // the close can be rebuilt from it, with no ticket on screen.
        const auto request = PosPartialCloseService::decodeRequest(pending->attempt.value(PosPartialCloseService::requestName));
        QVERIFY(request);
        QCOMPARE(request->lines.size(), 60);
        // Sends the decoded request through the service. It has to give the same fingerprint as
        // before, or the store would refuse it; the 60 lines must therefore survive encoding and
        // decoding without change.
        const auto ack = syncAwait(PosPartialCloseService::send(session, *request, pending->attempt));
        QVERIFY(ack);
        const auto &requests = office.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(1).comId, requests.at(0).comId);
        QCOMPARE(requests.at(1).body, QString(requests.at(0).body).replace(requests.at(0).session, session.sessao()));
        // The accepted reply makes the record longer still, so the size of each piece is checked
        // again after it is stored.
        QVERIFY(syncAwait(PosCloseAttemptStore().pending(session, ticket))->response);
        for (const QString &stored : std::as_const(context.secureStore.values))
            QVERIFY(stored.toUtf8().size() <= SecureStore::maxSecretBytes);

        // Confirming has to remove all the pieces, since the store is expected to be empty
        // afterwards.
        syncAwait(PosCloseAttemptStore().confirm(session, ticket));
        QVERIFY(context.secureStore.values.isEmpty());
    }

    // A record the previous version stored whole, longer than the limit (the Linux key ring took it): still the
    // guard of its ticket, and repeated as it was.
    void aLongRecordOfThePreviousVersionIsStillRead()
    {
        TestContext context;
        BackOffice office;
        const auto session = sessionAt(office);
        office.answerOnce("POS.PartialClose", BackOfficeReply::text(""));
        expectUncertain(closeOn(session));
        const QString key = syncAwait(PosCloseAttemptStore::_key(session, ticket));
        json record = recordAt(context, key);
        // 4000 characters put the record over the 2,560 bytes allowed for one secret. The value is
        // inserted straight into the map, because a normal write of that length would be refused.
        record["attempt"]["note"] = std::string(4000, 'x');
        context.secureStore.values.insert(key, QString::fromStdString(record.dump()));

        Close changed;
        changed.close.customerName = QStringLiteral("Rui");
        expectUncertain(closeOn(session, changed));
        acknowledgeEvery(office);
        QVERIFY(syncAwait(closeOn(session)).has_value());
        QCOMPARE(office.requests().size(), 2);
        QCOMPARE(office.requests().at(1).comId, office.requests().at(0).comId);
        // The note is still there after the accepted reply was added, so a long record read whole
        // keeps its description when it is written again.
        QCOMPARE(syncAwait(PosCloseAttemptStore().pending(session, ticket))->attempt.value("note"), QString(4000, u'x'));
    }

    // If the record cannot be written, the close must not leave: a lost reply would then have no
    // ComId to repeat with. The write failure reaches the caller as it is, and the office sees no
    // request.
    void storeFailuresReachTheCaller()
    {
        TestContext context;
        BackOffice office;
        acknowledgeEvery(office);
        context.secureStore.failWrites = true;
        QVERIFY_THROWS_EXCEPTION(StateError, syncAwait(closeOn(sessionAt(office))));
        QVERIFY(office.requests().isEmpty());
    }

    // What the close needs to settle an attempt it can no longer repeat: the record read back with its ComId, its
    // accepted reply and the caller's description, which stays out of the fingerprint; another request meets the
    // mismatch failure.
    void pendingRecordIsReadBackWithItsDescription()
    {
        TestContext context;
        BackOffice office;
        const auto session = sessionAt(office);
        PosCloseAttemptStore store(context.secureStore);
        // The store calls this with the ComId and the session's token to make the text it posts,
        // such as "C1|" followed by the token. The token is a separate argument, so a repeat can
        // take the current one.
        const auto body = [](const QString &comId, const QString &token) { return comId + u'|' + token; };
        const auto newComId = [] { return QStringLiteral("C1"); };
        // Decides whether a reply settles the attempt. It has to name the attempt's own ComId: "ok
        // C1" is accepted for C1 and for no other.
        const auto accepted = [](const QString &reply, const QString &comId) { return reply == QStringLiteral("ok ") + comId; };
        const QMap<QString, QString> attempt{{"table", "7"}, {"total", "5.00"}};

        QVERIFY(!syncAwait(store.pending(session, ticket)));
        const auto lost = [](QString) { return replyOf(QString()); };
        QVERIFY_THROWS_EXCEPTION(PosCloseUncertainException,
                                 syncAwait(store.send(session, ticket, "ctx", body, newComId, lost, accepted, attempt)));
        auto pending = syncAwait(store.pending(session, ticket));
        QVERIFY(pending);
        QCOMPARE(pending->comId, QStringLiteral("C1"));
        QVERIFY(!pending->response);
        QCOMPARE(pending->attempt, attempt);
        const json record = recordAt(context, syncAwait(PosCloseAttemptStore::_key(session, ticket)));
        QCOMPARE(namesOf(record), (QStringList{"fingerprint", "comId", "attempt"}));

        // The same request with another description is the same attempt; its accepted reply is kept beside it.
        const auto answered = [](QString) { return replyOf(QStringLiteral("ok C1")); };
        // The description says table 8 this time, yet the request is taken as the same attempt,
        // and the record keeps table 7. The first description stays with the ComId it was written
        // for.
        QCOMPARE(syncAwait(store.send(session, ticket, "ctx", body, newComId, answered, accepted, {{"table", "8"}})),
                 QStringLiteral("ok C1"));
        pending = syncAwait(store.pending(session, ticket));
        QCOMPARE(pending->response, std::optional<QString>("ok C1"));
        QCOMPARE(pending->attempt, attempt);

        // Only the context text differs, and that is enough for a mismatch. The accepted reply
        // already in the record is not handed out for another request.
        QVERIFY_THROWS_EXCEPTION(PosCloseAttemptMismatch,
                                 syncAwait(store.send(session, ticket, "other", body, newComId, answered, accepted)));
    }

    void failedPostLeavesTheRecordAndFreesTheTicket()
    {
        TestContext context;
        BackOffice office;
        const auto session = sessionAt(office);
        PosCloseAttemptStore store(context.secureStore);
        const auto body = [](const QString &comId, const QString &token) { return comId + u'|' + token; };
        // The counter is shared through a pointer, so the count stays visible to the test even if
        // the callback is copied.
        const auto comIds = std::make_shared<int>(0);
        const auto newComId = [comIds] { return QStringLiteral("C%1").arg(++*comIds); };
        const auto accepted = [](const QString &reply, const QString &comId) { return reply == QStringLiteral("ok ") + comId; };

        QVERIFY_THROWS_EXCEPTION(StateError,
                                 syncAwait(store.send(session, ticket, "ctx", body, newComId, failingPost, accepted)));
        const QString key = syncAwait(PosCloseAttemptStore::_key(session, ticket));
        const json record = recordAt(context, key);
        // No attempt field here, because send was called without a description.
        QCOMPARE(namesOf(record), (QStringList{"fingerprint", "comId"}));
        QCOMPARE(record["comId"].get<std::string>(), std::string("C1"));

        // The same request is sent again at once, with its ComId and the session's token.
        auto sent = std::make_shared<QStringList>();
        const auto post = [sent](QString request) {
            sent->append(request);
            return replyOf(QStringLiteral("ok C1"));
        };
        // Succeeds directly after the failed post, so the failure has also ended the state that
        // refuses a second close while one is under way.
        QCOMPARE(syncAwait(store.send(session, ticket, "ctx", body, newComId, post, accepted)), QString("ok C1"));
        QCOMPARE(*sent, QStringList{"C1|" + session.sessao()});
        // Still 1: the repeat took C1 from the record and did not ask for a new ComId, which would
        // have been C2.
        QCOMPARE(*comIds, 1);
    }
};

QTEST_MAIN(TstPosCloseAttemptStore)
#include "tst_pos_close_attempt_store.moc"
