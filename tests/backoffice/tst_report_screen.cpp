/*
 * Runs the report screen against a back office with scripted replies and a printer on the
 * loopback, so that a tap goes the whole way: request, parsing, table, and the bytes a receipt
 * printer would get. Screen builds the setting for most tests: a fixed clock, a workspace route
 * and the report screen above it, which starts loading at once. A test then adds its own replies
 * if it asked for none, waits with settled() and reads widgets by object name. Loads and prints
 * finish later than the tap that starts them, so a test has to wait before it compares.
 */
#include "backoffice_fixture.h"
#include "esc_pos_decoder.h"
#include "loopback_printer.h"
#include "pos_error.h"
#include "pos_invoice_portugal_text_formatter.h"
#include "pos_network_printer.h"
#include "pos_report_screen.h"
#include "pos_report_screen_state.h"
#include "shared_functions.h"
#include "widget_actions.h"

#include <QFile>
#include <limits>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace BackofficeFixture;

// Lets a reply be a column of a test table. The macro must stand outside every namespace, so it
// cannot move into the one below.
Q_DECLARE_METATYPE(BackOfficeReply)

namespace {

// The document type comes as a full description in the first row and as the code FR in the second,
// which the screen shows as Fac/Rec.
const QList<Pairs> documentRows = {{{"Descricao_Tipo_Documento", "Fatura Simplificada"}, {"Total", "125,40"}},
                                   {{"Tipo_Documento", "FR"}, {"Total", "80,00"}}};
const QList<Pairs> paymentRows = {
    {{"Descricao_Tipo_Documento", "Fatura Simplificada"}, {"Descricao_Tipo_Pagamento", QString::fromUtf8("Numerário")},
     {"Total", "125,40"}},
    {{"Tipo_Documento", "FT"}, {"TP", "MB"}, {"Total", "1.234,56"}},
};
// The category comes under Categoria in one row and under Familia in the next; both belong in the
// second column.
const QList<Pairs> categoryRows = {{{"Descricao", "VD"}, {"Categoria", "Bebidas"}, {"Total", "80,00"}},
                                   {{"Descricao", "FS"}, {"Familia", "Pastelaria"}, {"Total", "45,10"}}};
const QList<Pairs> productRows = {
    {{"Qtd", "12"}, {"Descricao_Artigo", QString::fromUtf8("Café expresso")}, {"Referencia", "1001"}, {"Total", "9,60"}},
    {{"Qtd", "3"}, {"Descricao_Artigo", "Tosta mista com queijo e fiambre"}, {"Referencia", "2040"}, {"Total", "10,50"}},
};

// Each report in another of the shapes the screen reads.
BackOfficeReply reportReply(const BackOfficeRequest &request)
{
    // A request without a query counts as an empty id and, like id 1, gets the report by document
    // at the end.
    const QString id = request.query.value_or(QString());
    if (id == u"2")
        return plainMobReply(rowElements(paymentRows));
    if (id == u"3")
        return plainMobReply(rowElements(categoryRows, QStringLiteral("Empresa")));
    // Linha elements inside a Message are rows because of their parent, whatever their own name
    // is.
    if (id == u"4")
        return plainMobReply(QStringLiteral("<Message>") + rowElements(productRows, QStringLiteral("Linha"))
                             + QStringLiteral("</Message>"));
    return plainMobReply(rowElements(documentRows));
}

// A Mob reply of the report by document with rows until the body is about `bytes` long or holds `maxRows`, each of
// its description `description`; the count of rows in `rows`.
BackOfficeReply reportOfSize(qint64 bytes, qsizetype maxRows, const QByteArray &description, qsizetype &rows)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                            "<MobResponse><MobResult>";
    const QByteArray tail = "</MobResult></MobResponse></soap:Body></soap:Envelope>";
    BackOfficeReply reply;
    reply.body.reserve(bytes + 512);
    reply.body = head;
    rows = 0;
    // The check comes before each row is added, so the body can pass `bytes` by less than one row.
    // Row n, counted from 0, has the total n,00, which lets a test tell from a cell which row it
    // is looking at.
    while (reply.body.size() + tail.size() < bytes && rows < maxRows) {
        reply.body += "<Table><Descricao_Tipo_Documento>" + description + "</Descricao_Tipo_Documento><Total>"
                      + QByteArray::number(rows) + ",00</Total></Table>";
        ++rows;
    }
    reply.body += tail;
    return reply;
}

// The process's peak resident memory in bytes, and a new start for it (the kernel's count from now on).
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line has the form "VmHWM: 1234 kB": the six characters of the name are cut off, the
    // first word of the rest is the number, and 1024 turns it into bytes. -1 means that the file
    // or the line was not there.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}
bool restartPeakCount()
{
    // Writing 5 here makes Linux set the peak back to the memory resident now. Without it, the
    // peak of an earlier case would hide the growth of the present one.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The members are built in this order and destroyed in reverse, so the context outlives the
// office, and both exist before the constructor makes the screen.
struct Screen
{
    TestContext context;
    BackOffice office;
    // Turns null once the screen is deleted, which child() allows for by returning null. state()
    // does not check, so it is for use only while the screen is open.
    QPointer<PosReportScreen> screen;

    // With `answer` false the test scripts the replies itself. The screen has been pushed by then,
    // so the reply must be set before the test first waits for the load.
    explicit Screen(bool answer = true)
    {
        // Fixed, because the time stands on the sheet and on the paper and is compared to the
        // second.
        context.clock.setLocal(QDateTime(QDate(2026, 12, 16), QTime(8, 15, 0)));
        if (answer)
            office.answerWith(QStringLiteral("Pos.Report"), reportReply);
        // Gives the back button a route to return to; after it, only this one is left.
        context.navigator->push(new QWidget, QStringLiteral("workspace"));
        screen = new PosReportScreen(sessionAt(office), context.navigator.get());
        context.navigator->push(screen, QString::fromLatin1(PosReportScreen::routeName));
        context.navigator->resize(900, 760);
        context.navigator->show();
    }

    _PosReportScreenState &state() const { return screen->state(); }
    template<typename W>
    W *child(const QString &name) const
    {
        return screen ? screen->findChild<W *>(name) : nullptr;
    }
    bool settled() const
    {
        // Returns at once if nothing is loading, so it is only of use after a step that has
        // already set loading, as a tap on a chip does.
        return waitUntil([this] { return !state().loading(); });
    }
    QString cell(int row, int column) const
    {
        auto *label = child<QLabel>(QStringLiteral("report-cell-%1-%2").arg(row).arg(column));
        // A missing label gives a text of its own, so that a cell that is not there cannot pass
        // for an empty one.
        return label ? label->text() : QStringLiteral("<none>");
    }
    QStringList queries() const
    {
        QStringList out;
        // One entry for each request, version before report id, such as 1.0/2.
        for (const BackOfficeRequest &request : office.requestsFor(QStringLiteral("Pos.Report")))
            out << request.version.value_or(QString()) + u'/' + request.query.value_or(QString());
        return out;
    }
};

} // namespace

// The reports as the operator opens, switches and prints them.
class TstReportScreen : public QObject
{
    Q_OBJECT
private slots:
    void opensOnTheFirstReportAndSwitchesByChip()
    {
        Screen s;
        QVERIFY(s.settled());
        // Opening the screen sends exactly one request, for report 1, without a tap.
        QCOMPARE(s.queries(), QStringList{"1.0/1"});
        auto *sheet = s.child<_ReportSheet>("report-sheet");
        QVERIFY(sheet);
        QCOMPARE(sheet->width(), 360);
        QCOMPARE(s.child<QLabel>("report-sheet-company")->text(), QStringLiteral("Loja Centro"));
        QCOMPARE(s.child<QLabel>("report-sheet-tax")->text(), QStringLiteral("NIF : 501964843"));
        QCOMPARE(s.child<QLabel>("report-sheet-time")->text(), QStringLiteral("2026-12-16 08:15:00"));
        QCOMPARE(s.cell(0, 0), QStringLiteral("Fatura S."));
        QCOMPARE(s.cell(1, 0), QStringLiteral("Fac/Rec"));
        QVERIFY(s.child<QPushButton>("report-chip-1")->isChecked());

        tap(s.child<QPushButton>("report-chip-2"));
        // Checked before any wait: loading is set within the tap itself. Until the reply is in,
        // another chip and the print button are off, so the report cannot be changed or printed
        // halfway.
        QVERIFY(s.state().loading());
        QVERIFY(!s.child<QPushButton>("report-chip-3")->isEnabled());
        QVERIFY(!s.child<QToolButton>("report-print")->isEnabled());
        QVERIFY(s.settled());
        QCOMPARE(s.cell(0, 1), QStringLiteral("Dinheiro"));
        QCOMPARE(s.cell(1, 1), QString::fromUtf8("Cartão de débito"));
        QCOMPARE(s.cell(1, 2), QStringLiteral("1.234,56"));
        QVERIFY(s.child<QPushButton>("report-chip-2")->isChecked());
        QVERIFY(!s.child<QPushButton>("report-chip-1")->isChecked());
        saveShot(s.screen, "report-2.png");

        tap(s.child<QPushButton>("report-chip-3"));
        QVERIFY(s.settled());
        QCOMPARE(s.cell(1, 1), QStringLiteral("Pastelaria"));

        tap(s.child<QPushButton>("report-chip-4"));
        QVERIFY(s.settled());
        // The sheet widens from 360 to 560 for the products. Here the description and the
        // reference have a column each, while on paper they share one.
        QCOMPARE(s.child<_ReportSheet>("report-sheet")->width(), 560);
        QCOMPARE(s.cell(0, 1), QString::fromUtf8("Café expresso"));
        QCOMPARE(s.cell(0, 2), QStringLiteral("1001"));
        saveShot(s.screen, "report-4.png");

        // The selected chip loads again; so does refresh.
        tap(s.child<QPushButton>("report-chip-4"));
        QVERIFY(s.settled());
        tap(s.child<QToolButton>("report-refresh"));
        QVERIFY(s.settled());
        // One request each for the opening, the three switches, the second tap on chip 4 and the
        // refresh: six in all, so no load is answered from an earlier one.
        QCOMPARE(s.queries(), (QStringList{"1.0/1", "1.0/2", "1.0/3", "1.0/4", "1.0/4", "1.0/4"}));

        tap(s.child<QToolButton>("report-back"));
        QCOMPARE(s.context.navigator->routeNames(), QStringList{"workspace"});
    }

    void noRowsShowNoResults()
    {
        Screen s(false);
        s.office.answer(QStringLiteral("Pos.Report"), plainMobReply(QStringLiteral("<Estado>ok</Estado>")));
        QVERIFY(s.settled());
        // A reply that parses but holds no rows is a result and not a failure, so it can be
        // printed as well.
        QVERIFY(!s.state().error());
        QVERIFY(s.child<QLabel>("report-no-results"));
        QVERIFY(!s.child<QWidget>("report-table"));
        QVERIFY(s.child<QToolButton>("report-print")->isEnabled());
    }

    void failuresShowTheErrorWithRetry_data()
    {
        QTest::addColumn<BackOfficeReply>("reply");
        QTest::addColumn<QString>("message"); // empty: any message
        QTest::addColumn<bool>("failure");    // the message is a failure's, shown as the operator's message
        // Status 500 with an empty body and a body of white space both count as no reply, and the
        // message names the report's id.
        QTest::newRow("no reply") << BackOfficeReply::text("").withStatus(500) << "Sem resposta em Pos.Report 1." << false;
        QTest::newRow("blank reply") << BackOfficeReply::text("  \n") << "Sem resposta em Pos.Report 1." << false;
        QTest::newRow("SOAP fault") << BackOfficeReply::fault("Report failed")
                                    << QString::fromUtf8("O servidor devolveu um erro SOAP.") << true;
        QTest::newRow("not XML") << BackOfficeReply::text("Erro interno") << "" << true;
    }
    void failuresShowTheErrorWithRetry()
    {
        QFETCH(BackOfficeReply, reply);
        QFETCH(QString, message);
        QFETCH(bool, failure);
        Screen s(false);
        // The failure is served once, to the opening request; the retry then gets the regular
        // replies.
        s.office.answerOnce(QStringLiteral("Pos.Report"), reply);
        s.office.answerWith(QStringLiteral("Pos.Report"), reportReply);
        QVERIFY(s.settled());
        QVERIFY(s.state().error());
        auto *error = s.child<QLabel>("report-error");
        QVERIFY(error->isVisible());
        QVERIFY(!error->text().isEmpty());
        // A failure's message is compared after the same rendering the screen gives it, while the
        // text for a missing reply is shown as it stands.
        if (!message.isEmpty())
            QCOMPARE(error->text(), failure ? s.state().texts().message(FormatException(message)) : message);
        QVERIFY(s.state().rows().isEmpty());
        // Nothing to print after a failed load: the printout would show "no results" as the report.
        QVERIFY(!s.child<QToolButton>("report-print")->isEnabled());
        // Called directly, past the disabled button: the state must refuse by itself. An empty
        // list of snacks means that neither a success nor a failure of printing was reported.
        syncAwait(s.state()._printCurrentReport());
        QVERIFY(s.context.presenter.snacks().isEmpty());

        tap(s.child<QPushButton>("report-retry"));
        QVERIFY(s.settled());
        QVERIFY(!s.state().error());
        QCOMPARE(s.cell(0, 0), QStringLiteral("Fatura S."));
        QCOMPARE(s.queries(), (QStringList{"1.0/1", "1.0/1"}));
    }

    void printsTheShownReportOn80mm()
    {
        Screen s;
        LoopbackPrinter printer;
        storeNetworkPrinter(printer.address(), PrinterPaperSize::mm80);
        QVERIFY(s.settled());
        // Not the report the screen opens with, so the paper shows whether printing follows the
        // selected one.
        tap(s.child<QPushButton>("report-chip-2"));
        QVERIFY(s.settled());

        tap(s.child<QToolButton>("report-print"));
        QVERIFY(s.state().printing());
        QVERIFY(!s.child<QToolButton>("report-print")->isEnabled());
        QVERIFY(waitUntil([&] { return !s.state().printing(); }));
        QCOMPARE(s.context.presenter.snacks(), QStringList{s.state().texts().ui("reportPrintSuccess")});
        // The screen can be done before the printer's side has seen the connection close, and only
        // after that are the received bytes complete.
        QVERIFY(waitUntil([&] { return printer.connections().size() == 1 && printer.connections().first().closed; }));

        const EscPosTicket ticket = EscPosDecoder::decode(printer.connections().first().received);
        QCOMPARE(ticket.error, QString());
        const QStringList lines = ticket.texts();
        const QString rule(48, u'-');
        // Centred on 48 columns: the company name has 11 characters, (48 - 11) / 2 = 18.5, so 18
        // spaces stand in front.
        QCOMPARE(lines.mid(0, 8), (QStringList{QString(19, u' ') + "Pagamentos", "", QString(18, u' ') + "Loja Centro",
                                               rule, QString(16, u' ') + "NIF : 501964843", QString(22, u' ') + "POS",
                                               QString(14, u' ') + "2026-12-16 08:15:00", rule}));
        // Compared through to the end, so nothing may follow the closing rule.
        QCOMPARE(lines.mid(8), (QStringList{QString::fromUtf8("Tipo de documento     Pagamento            Total"),
                                            QString::fromUtf8("Fatura S.             Dinheiro            125,40"),
                                            QString::fromUtf8("Fatura                Cartão de débit   1.234,56"),
                                            rule}));
        QVERIFY(s.child<QToolButton>("report-print")->isEnabled());
    }

    void refusedPrinterShowsTheTransportMessage()
    {
        Screen s;
        const RefusingLoopbackPort refusing;
        storeNetworkPrinter(refusing.address(), PrinterPaperSize::mm80);
        QVERIFY(s.settled());
        tap(s.child<QToolButton>("report-print"));
        QVERIFY(waitUntil([&] { return !s.state().printing(); }));
        // The snack carries the transport's failure as the operator's message renders it.
        const QString transport = failureOf(PosNetworkPrinter::write(refusing.address(), "x"));
        // The expected text comes from the test's own write to the same port, so the system's
        // wording of a refused connection need not be known; only the prefix is fixed.
        QVERIFY2(transport.startsWith("Impressora de rede: "), qPrintable(transport));
        QCOMPARE(s.context.presenter.snacks(), QStringList{s.state().texts().message(transport)});
        QVERIFY(s.child<QToolButton>("report-print")->isEnabled());
    }

    // A reply as long as the transport takes is read within a small multiple of its size and said too large to
    // show, keeping none of its rows; a report of as many rows as the sheet shows is drawn whole.
    void longRepliesShowTheirFirstRows_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qsizetype>("maxRows");
        QTest::addColumn<QByteArray>("description");
        // Only the size ends this reply. It is well over the 10,000,000 bytes from which the
        // memory bound below applies.
        QTest::newRow("50 MB: the first rows and how many were left out")
            << qint64(50'000'000) << std::numeric_limits<qsizetype>::max() << QByteArray("Fatura Simplificada");
        // One row too many makes leftOut 1, the smallest count that calls for the extra line.
        QTest::newRow("one row more than is shown")
            << std::numeric_limits<qint64>::max() << maxShownReportRows + 1 << QByteArray("FS");
        // Exactly at the limit nothing is left out. Twenty characters repeated ten times give each
        // row a description of 200 characters to lay out.
        QTest::newRow("the most rows shown, long descriptions")
            << std::numeric_limits<qint64>::max() << maxShownReportRows << QByteArray("Fatura Simplificada ").repeated(10);
    }
    // A report of more rows than the sheet shows is shown and printed with its first rows, and a line says how many
    // were left out; one that fits is shown whole, without that line.
    void longRepliesShowTheirFirstRows()
    {
        QFETCH(qint64, bytes);
        QFETCH(qsizetype, maxRows);
        QFETCH(QByteArray, description);
        qsizetype rows = 0;
        const BackOfficeReply reply = reportOfSize(bytes, maxRows, description, rows);
        // A longer reply would test the limit of the transport and not that of the rows.
        QVERIFY(reply.body.size() < SharedFunctions::replyLimit);
        const qsizetype shown = std::min(rows, maxShownReportRows);
        const qsizetype leftOut = rows - shown;
        const qint64 size = reply.body.size();
        // The peak counts from here, the reply made: what the server and the screen take on top of it.
        QVERIFY(restartPeakCount());
        // Read right after the restart, so that the difference taken further down belongs to this
        // case alone.
        const qint64 before = peakResidentBytes();

        Screen s(false);
        LoopbackPrinter printer;
        storeNetworkPrinter(printer.address(), PrinterPaperSize::mm80);
        s.office.answerWith(QStringLiteral("Pos.Report"), [reply](const BackOfficeRequest &) { return reply; });
        // Waits up to five minutes, since a reply of 50 MB has to be sent, parsed and laid out
        // first.
        QTRY_VERIFY_WITH_TIMEOUT(!s.state().loading(), 300000);
        QVERIFY(!s.state().error());
        QCOMPARE(s.state().rows().size(), shown);
        QCOMPARE(s.state().leftOutRows(), leftOut);
        // Row n has the total n,00, so this holds only if the first rows were kept, in their
        // order: with 3 shown, row 2 must read 2,00 and row 3 must have no cell.
        QCOMPARE(s.cell(int(shown) - 1, 1), QStringLiteral("%1,00").arg(shown - 1));
        QCOMPARE(s.cell(int(shown), 1), QStringLiteral("<none>"));
        const QString line = s.state().texts().ui(
            QStringLiteral("reportRowsLeftOut"),
            {{QStringLiteral("count"), QString::number(leftOut)}, {QStringLiteral("max"), QString::number(maxShownReportRows)}});
        auto *leftOutLabel = s.child<QLabel>("report-left-out");
        // When every row fits, the label must be absent and not merely empty.
        QCOMPARE(leftOutLabel != nullptr, leftOut > 0);
        if (leftOutLabel)
            QCOMPARE(leftOutLabel->text(), line);
        // The server's copies of the reply, and the client's reading and drawing of it.
        s.screen->repaint();
        // repaint() draws at once, so the drawing is part of the peak read here. For the 50 MB
        // reply the growth may reach ten times its size, about 500 MB.
        const qint64 growth = peakResidentBytes() - before;
        qInfo("reply %lld bytes, %lld rows: peak %lld MiB above the start, %.1f times the reply", size, qint64(rows),
              growth >> 20, double(growth) / double(size));
        // A drawn report costs its widgets, row by row, whatever the length of its reply; the bound is on reading.
        if (size > 10'000'000)
            QVERIFY2(growth <= 10 * size, qPrintable(QStringLiteral("%1 MiB").arg(growth >> 20)));

        QVERIFY(s.child<QToolButton>("report-print")->isEnabled());
        tap(s.child<QToolButton>("report-print"));
        QTRY_VERIFY_WITH_TIMEOUT(printer.connections().size() == 1 && printer.connections().first().closed, 60000);
        const QStringList printed = EscPosDecoder::decode(printer.connections().first().received).texts();
        // Each row's total ends in ,00, so the number of such lines is the number of rows on the
        // paper.
        QCOMPARE(printed.filter(QStringLiteral(",00")).size(), shown);
        // Under the table, above the closing rule, wrapped to the paper's 48 columns.
        const QStringList wrapped = PosInvoicePortugalTextFormatter::_wrap(line, 48);
        QCOMPARE(printed.mid(printed.size() - 1 - wrapped.size(), wrapped.size()) == wrapped, leftOut > 0);
    }

    // A reply that comes after the screen closed changes nothing.
    void lateReplyAfterClosing()
    {
        TestContext context;
        BackOffice office;
        // The held reply stays back until release(), which leaves a moment to delete the state
        // while its request is open.
        office.answer(QStringLiteral("Pos.Report"), reportReply(BackOfficeRequest{}).held());
        // A plain pointer, because the test itself deletes the state in the middle of its load.
        auto *state = new _PosReportScreenState(sessionAt(office), PosText::current());
        QSignalSpy changes(state, &_PosReportScreenState::changed);
        auto load = state->_loadReport(QStringLiteral("3"));
        QVERIFY(waitUntil([&] { return office.heldCount() == 1; }));
        // The one change so far comes from the start of the load.
        QCOMPARE(changes.size(), 1);
        delete state;
        QCOMPARE(office.release(), 1);
        // The load has to run to its end although its state is gone. That it finishes without
        // touching the deleted object matters as much as the unchanged count.
        syncAwait(std::move(load));
        QCOMPARE(changes.size(), 1);
    }
};

QTEST_MAIN(TstReportScreen)
#include "tst_report_screen.moc"
