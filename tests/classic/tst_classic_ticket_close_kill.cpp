// The close of a ticket stopped with SIGKILL at each of its steps, in a process of its own (close_driver), and then
// done again by a new process on the same stored records and the same back office: the ticket ends with exactly one
// document and one set of tenders, whatever the step the first process died at. The back office runs here and
// stops the first process at the very moment a request reaches it. After a partial close whose outcome the first
// process never saw, the operator of the second closes another line, answering the dialog of the pending close by
// its keys when it comes (the first document listed, marked as that close's).

#include "close_fixture.h"
#include "file_secure_store.h"
#include "test_tls.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace WorkspaceFixture;
using namespace CloseFixture;

namespace {

// The request at which the first process dies.
enum class KillAt {
    paymentClear,    // the first tender request reaches the server, which never answers it
    close,           // the close request (POS.Close or POS.PartialClose) reaches the server
    afterTheReply,   // the first request after the close's reply: the process had the reply
    ivaRead,         // the tax summary read, after the fiscal read
};

constexpr int processLimitMs = 20000;

struct Run
{
    QStringList output;
    bool killed = false;
    bool done() const { return output.contains(QStringLiteral("done")); }
    QStringList startingWith(const QString &word) const
    {
        QStringList out;
        for (const QString &line : output)
            if (line.startsWith(word + u' '))
                out << line.mid(word.size() + 1);
        return out;
    }
};

} // namespace

Q_DECLARE_METATYPE(KillAt)

class TstClassicTicketCloseKill : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(TestTls::instance().isValid(), qPrintable(TestTls::instance().error()));
        QVERIFY(QFile::exists(QStringLiteral(VELTARO_CLOSE_DRIVER)));
    }

    void killedAtEachStep_data()
    {
        QTest::addColumn<bool>("partial");
        QTest::addColumn<KillAt>("killAt");
        QTest::addColumn<bool>("applied"); // the server applied the request at which the process died
        QTest::newRow("full: before the tenders") << false << KillAt::paymentClear << false;
        QTest::newRow("full: after the tenders") << false << KillAt::close << false;
        QTest::newRow("full: POS.Close applied, its reply lost with the process") << false << KillAt::close << true;
        QTest::newRow("full: after the reply") << false << KillAt::afterTheReply << false;
        QTest::newRow("full: during the reads after the close") << false << KillAt::ivaRead << false;
        QTest::newRow("partial: POS.PartialClose not applied") << true << KillAt::close << false;
        QTest::newRow("partial: POS.PartialClose applied, its reply lost with the process")
            << true << KillAt::close << true;
        QTest::newRow("partial: after the reply") << true << KillAt::afterTheReply << false;
        QTest::newRow("partial: during the reads after the close") << true << KillAt::ivaRead << false;
    }
    void killedAtEachStep()
    {
        QFETCH(bool, partial);
        QFETCH(KillAt, killAt);
        QFETCH(bool, applied);

        TestContext context;
        BackOffice office;
        CloseTill till(office);
        till.install();
        BackOfficeModel::Ticket &seated = till.seat("0", 3);
        const QString talao = seated.talao;
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString storePath = folder.filePath(QStringLiteral("secure-store.json"));
        const QString closeAction = partial ? QStringLiteral("POS.PartialClose") : QStringLiteral("POS.Close");

        // ---- The first process, stopped at the chosen request.
        QProcess first;
        bool closeArrived = false;
        bool killed = false;
        office.onArrival = [&](const BackOfficeRequest &request) {
            if (killed)
                return BackOffice::Arrival::unanswered;
            bool now = false;
            switch (killAt) {
            case KillAt::paymentClear: now = request.action == u"POS.Payment.Clear"; break;
            case KillAt::close: now = request.action == closeAction; break;
            case KillAt::afterTheReply: now = closeArrived; break;
            case KillAt::ivaRead: now = request.action == u"Pos.IVA"; break;
            }
            closeArrived = closeArrived || request.action == closeAction;
            if (!now)
                return BackOffice::Arrival::answer;
            killed = ::kill(pid_t(first.processId()), SIGKILL) == 0;
            return applied ? BackOffice::Arrival::appliedUnanswered : BackOffice::Arrival::unanswered;
        };
        const Run stopped = drive(first, office, storePath, partial ? QStringLiteral("2") : QString());
        QVERIFY2(killed && stopped.killed, qPrintable(stopped.output.join(u'\n')));
        QVERIFY(!stopped.done());
        QVERIFY(stopped.startingWith("preview").isEmpty());
        office.onArrival = {};
        const qsizetype firstRequests = office.requests().size();
        const int closesBefore = int(office.requestsFor(closeAction).size());
        const int documentsBefore = int(office.model.documents.size());
        QCOMPARE(documentsBefore, applied || killAt == KillAt::afterTheReply || killAt == KillAt::ivaRead ? 1 : 0);

        // ---- A new process on the same stored records and the same back office.
        QProcess second;
        const QString again = !partial ? QString() : documentsBefore == 0 ? QStringLiteral("2") : QStringLiteral("1");
        const Run restarted = drive(second, office, storePath, again);
        QVERIFY2(restarted.done(), qPrintable(restarted.output.join(u'\n')));
        const QList<BackOfficeRequest> later = office.requests().mid(firstRequests);
        const auto count = [&later](const QString &action) {
            return int(std::count_if(later.begin(), later.end(),
                                     [&action](const BackOfficeRequest &request) { return request.action == action; }));
        };

        // Exactly one document of what the first process closed, and no close sent a second time.
        const BackOfficeModel::Document &document = office.model.documents.first();
        if (!partial) {
            QCOMPARE(int(office.model.documents.size()), 1);
            QCOMPARE(count(closeAction), documentsBefore == 0 ? 1 : 0);
        }
        if (documentsBefore == 0 && partial) {
            // The same request again, with the ComId the first process stored for it.
            const auto sent = office.requestsFor(closeAction);
            QCOMPARE(sent.size(), closesBefore + 1);
            QCOMPARE(sent.last().comId, sent.first().comId);
        }
        if (!partial) {
            const BackOfficeModel::Ticket *ticket = office.model.ticket(talao);
            QVERIFY(ticket->closed);
            QCOMPARE(document.talao, talao);
            QCOMPARE(ticket->payments.size(), 1);
            QCOMPARE(ticket->payments.first().amount, QStringLiteral("7.50"));
            QCOMPARE(count("POS.Payment.Add"), documentsBefore == 0 ? 1 : 0);
        } else {
            // Each line closed is in one document: line 2 by the first process's close, and line 1 at most once by
            // the close the second asked for (it runs once the pending one is settled).
            QStringList closedLines;
            for (const BackOfficeModel::Document &issued : office.model.documents) {
                const BackOfficeModel::Ticket *ticket = office.model.ticket(issued.talao);
                QVERIFY(ticket && ticket->talao != talao);
                QCOMPARE(ticket->lines.size(), 1);
                closedLines << ticket->lines.first().numeroLinha;
            }
            QCOMPARE(closedLines.first(), QStringLiteral("2"));
            QCOMPARE(closedLines.count(QStringLiteral("2")), 1);
            QVERIFY2(closedLines.count(QStringLiteral("1")) <= 1, qPrintable(closedLines.join(u' ')));
            QCOMPARE(office.model.ticket(talao)->lines.size(), 3 - int(closedLines.size()));
            QVERIFY(count("POS.Payment.Add") == 0 && count("POS.Close") == 0);
            // No line-2 request sent anew, save the same request once more when the server never applied it.
            const auto sent = office.requestsFor(closeAction);
            const int lineTwoCloses = int(std::count_if(sent.begin(), sent.end(), [](const BackOfficeRequest &request) {
                return request.values("Numero_Linha") == QStringList{QStringLiteral("2")};
            }));
            QCOMPARE(lineTwoCloses, closesBefore + (documentsBefore == 0 ? 1 : 0));
        }
        // The close that the first process left is settled: nothing stays pending.
        QVERIFY2(FileSecureStore(storePath).values().isEmpty(), qPrintable(restarted.output.join(u'\n')));
    }

private:
    // Runs one close in a process of its own and gives what it wrote; `partialLines` empty: the Quick key.
    static Run drive(QProcess &process, const BackOffice &office, const QString &storePath, const QString &partialLines)
    {
        QStringList arguments{QStringLiteral("--office"), office.url(QStringLiteral("/pos/")).toString(),
                              QStringLiteral("--ca"), TestTls::instance().caFile(), QStringLiteral("--store"),
                              storePath};
        if (partialLines.isEmpty())
            arguments << QStringLiteral("--quick");
        else
            arguments << QStringLiteral("--partial") << partialLines << QStringLiteral("--resolve")
                      << QStringLiteral("mark");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VELTARO_CLOSE_DRIVER), arguments);
        Run run;
        if (!process.waitForStarted(processLimitMs))
            return run;
        // The back office answers on this event loop while the process runs.
        if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, processLimitMs)) {
            process.kill();
            process.waitForFinished(processLimitMs);
        }
        run.killed = process.exitStatus() == QProcess::CrashExit;
        run.output = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return run;
    }
};

QTEST_MAIN(TstClassicTicketCloseKill)
#include "tst_classic_ticket_close_kill.moc"
