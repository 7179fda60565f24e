/*
 * Checks how the PosService ticket and table reads choose between a lean version and an old one. A
 * lean read whose reply lacks the marker can lead to a probe, and a failed probe to a read in the
 * old version; what was learned is kept in maps keyed by the session's endpoint and steers later
 * reads. The tests script the server with serve, run one or more reads on one session, and compare
 * the recorded requests as short text lines. Since the second read depends on the first, the order
 * of calls within a test matters.
 */
#include "back_office.h"
#include "pos_error.h"
#include "pos_job_fixture.h"
#include "pos_service.h"
#include "shared_functions.h"
#include "sync_await.h"
#include "test_context.h"

#include <QTest>

using namespace PosJobFixture;

namespace {
// Query that makes a POS.Get a capability probe instead of a ticket read. The expected traces
// below spell the same text out.
const QString probeQuery = QStringLiteral("__POS_GET_CAPABILITY__");

// How a server answers POS.Get.
enum class Server {
    Old,       // knows no lean version: no reply carries the marker
    Lean,      // answers the lean versions with the marker
    ProbeOnly, // the probe carries the marker, the lean reads do not
};

// Builds the reply for one POS.Get. The row repeats the requested version in Versao, so a test can
// tell which read a reply belongs to, and the marker follows the rows only where the server kind
// allows it.
BackOfficeReply answerAs(Server server, const BackOfficeRequest &request)
{
    const QString version = request.version.value_or(QString());
    // Compared as text on purpose: "1.00" is lean and "1.0" is old, though they are equal as
    // numbers; the same goes for "00.1" and "0.1".
    const bool lean = version == u"1.00" || version == u"00.1";
    // A request without a query compares as unequal here, so it counts as an ordinary read.
    const bool probe = request.query == probeQuery;
    QString body = BackOffice::rowsXml({{{"Talao", "15"}, {"Mesa", "12"}, {"Versao", version}}});
    // For ProbeOnly, version 1.00 with query "15" gets no marker, while the same version with the
    // probe query does.
    if (lean && (server == Server::Lean || (server == Server::ProbeOnly && probe)))
        body += QStringLiteral("<POS_Get_Version>%1</POS_Get_Version>").arg(version);
    return BackOfficeReply::mobResult(body);
}

// Sets the standing POS.Get behaviour. The kind is captured by value because the handler runs
// after this function has returned. A later call replaces the behaviour, which is how a test
// changes the server midway.
void serve(BackOffice &office, Server server)
{
    office.answerWith("POS.Get", [server](const BackOfficeRequest &request) { return answerAs(server, request); });
}

// "version|query" of each recorded request, with "compact" added for the compact envelope form.
QStringList trace(const BackOffice &office)
{
    QStringList out;
    for (const auto &request : office.requests()) {
        // A missing version or query shows as "-", so it stays distinct from an empty one, which
        // leaves nothing after the bar, as in "POS.Lines|1.0|".
        QString line = request.action + u'|' + request.version.value_or("-") + u'|' + request.query.value_or("-");
        if (!isFullForm(request))
            line += QStringLiteral("|compact");
        out.append(line);
    }
    return out;
}
} // namespace

// Lets the enum be a test data column; it stands after the unnamed namespace because the macro
// must be used at global scope.
Q_DECLARE_METATYPE(Server)

class TstPosTicketReads : public QObject
{
    Q_OBJECT
private slots:
    // The columns first and second are the traces of two equal reads in one session, and stored is
    // the support flag expected between them. The old server costs three requests once and then
    // one; the lean server needs one each time.
    void wholeTicketReadLearnsTheLeanVersion_data()
    {
        QTest::addColumn<Server>("server");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<bool>("stored");

        QTest::newRow("server without the lean version")
            << Server::Old
            << QStringList{"POS.Get|1.00|15", "POS.Get|1.00|__POS_GET_CAPABILITY__|compact", "POS.Get|1.0|15"}
            << QStringList{"POS.Get|1.0|15"} << false;
        QTest::newRow("lean server") << Server::Lean << QStringList{"POS.Get|1.00|15"}
                                     << QStringList{"POS.Get|1.00|15"} << true;
        // The probe passes although the read had no marker: kept as supported, and the next read probes again.
        QTest::newRow("probe passes, reply without marker")
            << Server::ProbeOnly << QStringList{"POS.Get|1.00|15", "POS.Get|1.00|__POS_GET_CAPABILITY__|compact"}
            << QStringList{"POS.Get|1.00|15", "POS.Get|1.00|__POS_GET_CAPABILITY__|compact"} << true;
    }
    // Reads the same ticket twice and compares the traces, so the second one shows what the first
    // has taught the service.
    void wholeTicketReadLearnsTheLeanVersion()
    {
        QFETCH(Server, server);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(bool, stored);
        TestContext context;
        BackOffice office;
        serve(office, server);
        const auto session = sessionAt(office);

        const auto reply = syncAwait(PosService::getTalaoCompleto(session, "15"));
        QCOMPARE(trace(office), first);
        QVERIFY(reply.has_value());
        // The reply given is the one of the last ticket read (the old version after a fallback).
        const QString lastReadVersion = first.last().section(u'|', 1, 1);
        // The text is searched in escaped form because the reply is returned with its result still
        // escaped. In the ProbeOnly row the last request is the probe, but it has the same
        // version, 1.00, as the read whose reply is returned.
        QVERIFY(reply->contains(QStringLiteral("&lt;Versao&gt;%1&lt;/Versao&gt;").arg(lastReadVersion)));
        // value() also gives false for a key that was never stored; that the old version was
        // really remembered shows in the second trace.
        QCOMPARE(PosService::_leanLinesSupport.value(PosService::_endpointKey(session)), stored);

        // Clears only the recorded requests. The session and what was learned for it stay.
        office.clearRequests();
        syncAwait(PosService::getTalaoCompleto(session, "15"));
        QCOMPARE(trace(office), second);
    }

    // A ticket text with a markup character must reach the body escaped. The lean server answers
    // with the marker, so no probe follows and one request is enough.
    void leanTicketReadEscapesTheTicket()
    {
        TestContext context;
        BackOffice office;
        serve(office, Server::Lean);
        syncAwait(PosService::getTalaoCompleto(sessionAt(office), "1<2"));
        QCOMPARE(office.requests().size(), 1);
        QVERIFY(office.requests().first().body.contains("<Query>1&lt;2</Query>"));
        QVERIFY(isFullForm(office.requests().first()));
    }

    // A failure during detection counts like a server without the lean version. The choice then
    // holds for the session, even after the server has recovered.
    void failedFirstReadMakesTheSessionUseTheOldVersion()
    {
        TestContext context;
        BackOffice office;
        // The lean read and the probe meet a failing server (a blank error reply gives nothing); the server then
        // recovers and would answer the lean version.
        office.answerOnce("POS.Get", BackOfficeReply::text("").withStatus(500));
        // The queued failures are used before the standing behaviour: the read and the probe take
        // one each, and the old-version read is the first to reach the working server.
        office.answerOnce("POS.Get", BackOfficeReply::text("").withStatus(500));
        serve(office, Server::Lean);
        const auto session = sessionAt(office);

        syncAwait(PosService::getTalaoCompleto(session, "15"));
        QCOMPARE(trace(office),
                 (QStringList{"POS.Get|1.00|15", "POS.Get|1.00|__POS_GET_CAPABILITY__|compact", "POS.Get|1.0|15"}));
        office.clearRequests();
        // Another ticket number shows that the choice belongs to the endpoint and not to the
        // ticket.
        syncAwait(PosService::getTalaoCompleto(session, "16"));
        QCOMPARE(trace(office), QStringList{"POS.Get|1.0|16"});
    }

    // The read of one table and the read of all open tables use the same stored flag. After the
    // first has fallen back, both go straight to version 0.1.
    void tableReadsShareTheSummaryCapability()
    {
        TestContext context;
        BackOffice office;
        serve(office, Server::Old);
        const auto session = sessionAt(office);

        syncAwait(PosService::getMesaTalao(session, "0012"));
        // A table is asked for with a minus sign before its number and without leading zeros, so
        // "0012" becomes "-12"; open tables are asked for with "%".
        QCOMPARE(trace(office), (QStringList{"POS.Get|00.1|-12", "POS.Get|00.1|__POS_GET_CAPABILITY__|compact",
                                             "POS.Get|0.1|-12"}));
        office.clearRequests();
        syncAwait(PosService::getMesasAbertas(session));
        syncAwait(PosService::getMesaTalao(session, "3"));
        QCOMPARE(trace(office), (QStringList{"POS.Get|0.1|%", "POS.Get|0.1|-3"}));
    }

    // Once the lean version is known, the two table reads treat a reply without the marker
    // differently, so the steps must run in this order.
    void tableReadKnownLeanDoesNotProbeAgain()
    {
        TestContext context;
        BackOffice office;
        serve(office, Server::Lean);
        const auto session = sessionAt(office);
        syncAwait(PosService::getMesasAbertas(session));
        QCOMPARE(trace(office), QStringList{"POS.Get|00.1|%"});

        // The server now answers without the marker: the table read keeps what it knows...
        office.clearRequests();
        serve(office, Server::Old);
        syncAwait(PosService::getMesaTalao(session, "5"));
        QCOMPARE(trace(office), QStringList{"POS.Get|00.1|-5"});
        // ...while the open-tables read probes, and the failed probe makes the old version final.
        office.clearRequests();
        syncAwait(PosService::getMesasAbertas(session));
        syncAwait(PosService::getMesaTalao(session, "5"));
        // The first three requests belong to the open-tables read; the last is the single-table
        // read, which now uses the old version at once.
        QCOMPARE(trace(office), (QStringList{"POS.Get|00.1|%", "POS.Get|00.1|__POS_GET_CAPABILITY__|compact",
                                             "POS.Get|0.1|%", "POS.Get|0.1|-5"}));
    }

    // A shared read has its own version, 0.3, and takes no part in the detection.
    void sharedTableReadLeavesTheCapabilityAlone()
    {
        TestContext context;
        BackOffice office;
        serve(office, Server::Old);
        const auto session = sessionAt(office);

        const auto reply = syncAwait(PosService::getMesaTalao(session, "0012", /*shared*/ true));
        QVERIFY(reply.has_value());
        QCOMPARE(trace(office), QStringList{"POS.Get|0.3|-12"});
        // contains is used instead of value because not even a false entry may be written: that
        // would send later reads to the old version.
        QVERIFY(!PosService::_leanSummarySupport.contains(PosService::_endpointKey(session)));
        QVERIFY(!PosService::_leanLinesSupport.contains(PosService::_endpointKey(session)));
    }

    // Valid tables are whole numbers from 0 to 999999, so seven digits are already too many. A
    // blank text is refused and not taken as table 0.
    void tableNumberRefusedBeforeSending_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("letter after the number") << "12a";
        QTest::newRow("seven digits") << "1234567";
        QTest::newRow("negative") << "-1";
        QTest::newRow("decimal point") << "1.5";
        QTest::newRow("blank") << " ";
    }
    void tableNumberRefusedBeforeSending()
    {
        QFETCH(QString, table);
        TestContext context;
        BackOffice office;
        serve(office, Server::Lean);
        const auto session = sessionAt(office);

        // Runs the read both unshared and shared, as each uses another version but must apply the
        // same check.
        for (int shared = 0; shared < 2; ++shared) {
            try {
                syncAwait(PosService::getMesaTalao(session, table, shared == 1));
                QFAIL("accepted");
            } catch (const FormatException &e) {
                QCOMPARE(e.message(), QString::fromUtf8("Mesa/comanda inválida. Use um número entre 0 e 999999."));
            }
        }
        QVERIFY_THROWS_EXCEPTION(FormatException, syncAwait(PosService::getMesaLinhas(session, table)));
        QVERIFY(office.requests().isEmpty());
        // A refused number must leave no trace in the stored capability either.
        QVERIFY(!PosService::_leanSummarySupport.contains(PosService::_endpointKey(session)));
    }

    // These reads have one fixed version each, so every call sends exactly one request, and the
    // answer under "Mob" serves all three actions.
    void singleShotReads()
    {
        TestContext context;
        BackOffice office;
        office.answer("Mob", BackOfficeReply::mobResult(BackOffice::rowsXml({{{"Talao", "1"}}})));
        const auto session = sessionAt(office);

        QVERIFY(syncAwait(PosService::getHistoricoUltimos50(session)).has_value());
        QVERIFY(syncAwait(PosService::getMesaLinhas(session, " 007 ")).has_value());
        QVERIFY(syncAwait(PosService::getPosTables(session)).has_value());
        QCOMPARE(trace(office), (QStringList{"POS.Get|0.2|%", "POS.Lines|1.0|", "POS.Tables|1.0|%"}));
        // For the lines of a table the number travels in a Table element, trimmed and without
        // leading zeros, while the query stays empty.
        QCOMPARE(ownElements(office.requests().at(1)), (QList<QPair<QString, QString>>{{"Table", "7"}}));
        QVERIFY(ownElements(office.requests().at(2)).isEmpty());
    }

    // Without a usable reply the reads return nullopt and do not throw, unlike editTicket, which
    // reports a refusal. The whole-ticket read gives the same result after its lean read, probe
    // and old-version read have all failed.
    void noReplyGivesNothing()
    {
        TestContext context;
        BackOffice office;
        office.answer("Mob", BackOfficeReply::text("").withStatus(500));
        const auto session = sessionAt(office);
        QCOMPARE(syncAwait(PosService::getPosTables(session)), std::nullopt);
        QCOMPARE(syncAwait(PosService::getTalaoCompleto(session, "4")), std::nullopt);
    }
};

QTEST_MAIN(TstPosTicketReads)
#include "tst_pos_ticket_reads.moc"
