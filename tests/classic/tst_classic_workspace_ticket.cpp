/*
 * Checks how a workspace turns back-office rows into the ticket it shows: which request finds the
 * ticket, how lines are ordered and summed, and what happens to customer, tax id, waiting time and
 * panel when the ticket is read again. TicketServer answers from plain lists that a test fills
 * before started() runs the first read; the test may then change the lists and await _ticket() for
 * another read on the same state. That second read is where the carry-over rules show, since the
 * state compares new rows with what it already holds. The last test covers entry-only terminals,
 * which read through POS.Entry instead.
 */
#include "back_office.h"
#include "classic_button.h"
#include "classic_pos_screen.h"
#include "classic_workspace_state.h"
#include "money_printing.h"
#include "pos_error.h"
#include "shared_functions.h"
#include "sync_await.h"
#include "test_context.h"
#include "widget_actions.h"
#include "workspace_fixture.h"

#include <QLineEdit>
#include <QTest>

using namespace WorkspaceFixture;
using namespace std::chrono_literals;

namespace {

// A ticket row of table 0.
Pairs ticketRow(const QString &talao, const QString &type = QStringLiteral("TK"), const Pairs &extra = {})
{
    // Mesa stays the first pair: cardTypedOnTheKeypadFindsItsTicket replaces its value through
    // index 0. The extra fields follow the three fixed ones.
    return Pairs{{"Mesa", "0"}, {"Talao", talao}, {"Tipo_Documento", type}} + extra;
}

// A back office whose table read, open-tables read, ticket read and POS.Lines answer with what the test holds.
struct TicketServer
{
    // Held by reference, so the back office has to outlive the server.
    BackOffice &office;
    // Rows for a read by position, the query that starts with a minus sign.
    QList<Pairs> tableRows;
    // Rows for the "%" query, the open tickets of all tables.
    QList<Pairs> openRows;
    // Line rows by ticket number, for a query that is neither of the other two.
    QMap<QString, QList<Pairs>> ticketLines;
    // Rows for POS.Lines, which gives a table's lines without a ticket number. The handler ignores
    // which table was asked for.
    QList<Pairs> tableLines;

    // Sets up all that a start needs: a configuration with just the document type TK, a layout and
    // an empty catalogue. The POS.Get and POS.Lines handlers capture this, so they see the lists
    // as they are at the time of each request, and the object must neither move nor end while
    // requests can still come.
    explicit TicketServer(BackOffice &backOffice) : office(backOffice)
    {
        office.answer("POS.Config", BackOfficeReply::mobResult(configRow({{"Tipo_Documento", "TK"}})));
        office.answer("POS.XML", BackOfficeReply::mobResult(layoutXml));
        office.answer("POS.Catalog", BackOfficeReply::mobResult(BackOffice::rowsXml({})));
        // The query alone picks the list: "-0" takes tableRows, "%" takes openRows, and "41" looks
        // up ticketLines["41"]. A number without an entry gives an empty list, not a failure.
        office.answerWith("POS.Get", [this](const BackOfficeRequest &request) {
            const QString query = request.query.value_or(QString());
            const QString version = request.version.value_or(QString());
            if (query.startsWith(u'-'))
                return BackOfficeReply::mobResult(getResult(tableRows, version));
            if (query == u"%")
                return BackOfficeReply::mobResult(getResult(openRows, version));
            return BackOfficeReply::mobResult(getResult(ticketLines.value(query), version));
        });
        office.answerWith("POS.Lines", [this](const BackOfficeRequest &) {
            return BackOfficeReply::mobResult(BackOffice::rowsXml(tableLines));
        });
    }
};

// A restaurant terminal on table 0 after its start.
std::unique_ptr<_ClassicWorkspaceState> started(BackOffice &office, PosTerminal terminal = PosTerminal::restaurante)
{
    // The server's answers must be in place by now, because initState() sends its requests here.
    // On a table terminal this already includes the first ticket read; a card terminal comes back
    // without one.
    auto state = std::make_unique<_ClassicWorkspaceState>(sessionAt(office), terminal, std::make_shared<ScriptedHost>());
    syncAwait(state->initState());
    return state;
}

} // namespace

class TstClassicWorkspaceTicket : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { knowWorkspaceTexts(); }
    // Runs after each test function and each data row, also when one has failed, so the short
    // limit that readFailures() sets for the whole process does not reach the tests behind it.
    void cleanup() { SharedFunctions::setDefaultLimit(SharedFunctions::defaultTimeout); }

    // Amounts are read with the money parser: a thousands point before a decimal comma does not make them 0.
    void amounts_data()
    {
        // The three texts go into one line row; the cents are what the panel must show for them.
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("tax");
        QTest::addColumn<QString>("total");
        QTest::addColumn<qint64>("netCents");
        QTest::addColumn<qint64>("taxCents");
        QTest::addColumn<qint64>("totalCents");
        QTest::newRow("decimal comma") << "10,16" << "2,34" << "12,50" << 1016ll << 234ll << 1250ll;
        // With a comma present the point only groups digits: "1.003,66" is 100366 cents, and with
        // 23084 cents of tax it makes up the total of 123450.
        QTest::newRow("thousands point") << "1.003,66" << "230,84" << "1.234,50" << 100366ll << 23084ll << 123450ll;
        QTest::newRow("blanks in the number") << "1 003,66" << "230,84" << "1 234,50" << 100366ll << 23084ll << 123450ll;
        // A point without any comma is the decimal sign, so "10.16" is 1016 cents and not 101600.
        QTest::newRow("decimal point") << "10.16" << "2.34" << "12.50" << 1016ll << 234ll << 1250ll;
        // A text that is no amount counts as 0 and does not make the read fail; "1,2,3" is not
        // read in part either.
        QTest::newRow("unreadable is 0") << "abc" << "" << "1,2,3" << 0ll << 0ll << 0ll;
    }

    void amounts()
    {
        QFETCH(QString, net);
        QFETCH(QString, tax);
        QFETCH(QString, total);
        QFETCH(qint64, netCents);
        QFETCH(qint64, taxCents);
        QFETCH(qint64, totalCents);
        TestContext context;
        BackOffice office;
        TicketServer server(office);
        server.tableRows = {ticketRow("31")};
        // The total is passed twice, as unit price and as line total, which agree because the
        // quantity is 1.
        server.ticketLines["31"] = {lineRow("31", "1", "A1", "Água", "1", total, total, net, tax)};
        const auto state = started(office);

        const ClassicTicketPanelData panel = state->ticket().ticketPanel().value();
        QCOMPARE(panel.subtotal, Money::fromCents(netCents));
        QCOMPARE(panel.tax, Money::fromCents(taxCents));
        QCOMPARE(panel.total, Money::fromCents(totalCents));
        QCOMPARE(panel.lines.size(), 1);
        QCOMPARE(panel.lines.first().total, Money::fromCents(totalCents));
        QCOMPARE(state->ticket().total(), panel.total);
    }

    // The lines of several rows fold into one line whose total is the sum, read back with the money parser.
    void groupedTotals()
    {
        TestContext context;
        BackOffice office;
        TicketServer server(office);
        server.tableRows = {ticketRow("31")};
        server.ticketLines["31"] = {lineRow("31", "2", "P1", "Bitoque", "1", "1.200,00", "1.200,00"),
                                    lineRow("31", "1", "A1", "Água", "1", "1,50", "1,50"),
                                    lineRow("31", "2", "P1", "Bitoque", "1", "34,50", "34,50")};
        const auto state = started(office);
        const auto lines = state->ticket().ticketPanel().value().lines;
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).reference, QStringLiteral("A1"));
        QCOMPARE(lines.at(1).reference, QStringLiteral("P1"));
        QCOMPARE(lines.at(1).total, Money::whole(1200));
        // The ticket total takes in every row: 1.200,00 + 1,50 + 34,50 = 1.236,00.
        QCOMPARE(state->ticket().ticketPanel().value().total, Money::whole(1236));
        QCOMPARE(state->ticket().ticketLines().first().numeroLinha(), QStringLiteral("1"));
    }

    // Each panel line shows its own quantity, however the quantities of the lines before it repeat.
    void quantitiesShown()
    {
        TestContext context;
        BackOffice office;
        TicketServer server(office);
        server.tableRows = {ticketRow("31")};
        // Whole quantities are shown as they came, and fractions are filled up to three decimals:
        // "0,5" becomes "0,500" and "1,25" becomes "1,250".
        const QStringList quantities{"1", "2", "0,5", "3", "1", "4", "1,25", "2", "7", "0,5", "12"};
        const QStringList shown{"1", "2", "0,500", "3", "1", "4", "1,250", "2", "7", "0,500", "12"};
        // Each row has its own reference, so nothing folds. The numbers run to 11, which also
        // checks the order: compared as text, 10 and 11 would come between 1 and 2.
        for (qsizetype i = 0; i < quantities.size(); ++i)
            server.ticketLines["31"].append(lineRow("31", QString::number(i + 1), "R" + QString::number(i), "Artigo",
                                                    quantities.at(i), "1,00", "1,00"));
        const auto state = started(office);
        QStringList got;
        for (const ClassicTicketLine &line : state->ticket().ticketPanel().value().lines)
            got.append(line.quantity);
        QCOMPARE(got, shown);
    }

    void lineRows()
    {
        TestContext context;
        BackOffice office;
        TicketServer server(office);
        server.tableRows = {ticketRow("31")};
        // One row lacks a reference, one lacks both reference and description, and one lacks a
        // description and all amounts. A row needs at least one of the two texts to count as a
        // line.
        server.ticketLines["31"] = {
            lineRow("31", "1", "", "Serviço de mesa", "1", "2,00", "2,00"),
            {{"Talao", "31"}, {"Numero_Linha", "2"}, {"Quantidade", "1"}, {"Valor_Linha_Total", "5,00"}},
            {{"Talao", "31"}, {"Numero_Linha", "3"}, {"Referencia", "A9"}, {"Iva", "23"}, {"Flavor", "Limão"}},
        };
        const auto state = started(office);
        const QList<LinhaPos> read = state->ticket().ticketLines();
        // The second row is dropped although it carries 5,00, and the total at the end is
        // therefore 2,00.
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(0).referencia(), QString());
        QCOMPARE(read.at(0).descricao(), QStringLiteral("Serviço de mesa"));
        // The reference stands in for the missing description; the missing quantity and amounts
        // below read as "0", not as empty texts.
        QCOMPARE(read.at(1).descricao(), QStringLiteral("A9"));
        QCOMPARE(read.at(1).quantidade(), QStringLiteral("0"));
        QCOMPARE(read.at(1).valor(), QStringLiteral("0"));
        QCOMPARE(read.at(1).valorLinhaTotal(), QStringLiteral("0"));
        QCOMPARE(read.at(1).percentagemImposto(), QStringLiteral("23"));
        QCOMPARE(read.at(1).flavours(), QStringLiteral("Limão"));
        QCOMPARE(state->ticket().total(), Money::whole(2));
    }

    // No rows for the table: the open tickets of all tables are read instead.
    void openTablesFallback()
    {
        TestContext context;
        BackOffice office;
        TicketServer server(office);
        // The row of table 5 comes first and has the right document type, so ticket 41 can be
        // found only by comparing Mesa with the terminal's own table.
        server.openRows = {Pairs{{"Mesa", "5"}, {"Talao", "40"}, {"Tipo_Documento", "TK"}}, ticketRow("41")};
        server.ticketLines["41"] = {lineRow("41", "1", "A1", "Água", "2", "1,00", "2,00")};
        const auto state = started(office);
        // mid(3) skips the configuration, layout and catalogue requests. The three reads left are
        // "-0", which finds nothing, then "%", then the ticket itself.
        QCOMPARE(actions(office).mid(3), QStringList({"POS.Get", "POS.Get", "POS.Get"}));
        QCOMPARE(office.requests().at(4).query, std::optional<QString>("%"));
        QCOMPARE(office.requests().at(5).query, std::optional<QString>("41"));
        QCOMPARE(state->ticket().talao(), QStringLiteral("41"));
        QCOMPARE(state->ticket().lines().size(), 1);
    }

    // No open ticket of the company's document type: the table's lines come from POS.Lines; none leave the panel
    // empty, with no waiting time.
    void noTicketOfTheDocumentType()
    {
        TestContext context;
        BackOffice office;
        TicketServer server(office);
        // The table does have a row, so the open tickets of all tables are not asked for; but its
        // type FT is not the company's TK, so ticket 50 is not read either.
        server.tableRows = {ticketRow("50", "FT")};
        server.tableLines = {lineRow("", "1", "A1", "Água", "1", "1,00", "1,00")};
        const auto state = started(office);
        QCOMPARE(actions(office).mid(3), QStringList({"POS.Get", "POS.Lines"}));
        QCOMPARE(office.requests().last().value("Table"), std::optional<QString>("0"));
        QCOMPARE(state->ticket().talao(), QString());
        QCOMPARE(state->ticket().lines().size(), 1);
        // Lines alone are enough to start the waiting time, even without a ticket number.
        QVERIFY(state->ticket().ticketOpenedAt());

        // The same state reads again with nothing to show: the line, the amounts and the waiting
        // time of the first read must all go.
        server.tableLines.clear();
        syncAwait(state->ticket()._ticket());
        QCOMPARE(state->ticket().talao(), QString());
        QVERIFY(state->ticket().lines().isEmpty());
        QCOMPARE(state->ticket().ticketPanel().value(), (ClassicTicketPanelData{{}, Money(), Money(), Money()}));
        QCOMPARE(state->ticket().ticketOpenedAt(), std::nullopt);
    }

    // A ticket number written on the line rows is the ticket's.
    void ticketNumberFromTheLines()
    {
        TestContext context;
        BackOffice office;
        TicketServer server(office);
        // No ticket rows are set at all, so both the table read and the open-tables read come back
        // empty and the line comes from POS.Lines; the 77 on it is the one place the number can
        // come from.
        server.tableLines = {lineRow("77", "1", "A1", "Água", "1", "1,00", "1,00")};
        const auto state = started(office);
        QCOMPARE(state->ticket().talao(), QStringLiteral("77"));
    }

    // Without a date on the rows, the first read with lines starts the waiting time, and later reads keep it.
    void waitingTime()
    {
        TestContext context;
        BackOffice office;
        TicketServer server(office);
        server.tableRows = {ticketRow("31")};
        server.ticketLines["31"] = {lineRow("31", "1", "A1", "Água", "1", "1,00", "1,00")};
        const QDateTime opened(QDate(2024, 6, 3), QTime(12, 30, 15));
        // Set before the start, because the first read with lines takes its time from this clock.
        context.clock.setLocal(opened);
        const auto state = started(office);
        QCOMPARE(state->ticket().ticketOpenedAt(), std::optional<QDateTime>(opened));
        // Five minutes on, a read that started the time afresh would give 12:35:15 instead of
        // 12:30:15.
        context.clock.advance(std::chrono::minutes(5));
        syncAwait(state->ticket()._ticket());
        QCOMPARE(state->ticket().ticketOpenedAt(), std::optional<QDateTime>(opened));

        // A date on the line row takes precedence over the time noted from the clock, even when
        // the waiting time is already running.
        server.ticketLines["31"].first().append(QPair<QString, QString>("DataAbertura", "2024-05-01T08:15:00"));
        syncAwait(state->ticket()._ticket());
        QCOMPARE(state->ticket().ticketOpenedAt(), std::optional<QDateTime>(QDateTime(QDate(2024, 5, 1), QTime(8, 15))));
    }

    // The message depends on which read failed, not on how: a silent server and a broken body give
    // the same text for the same request.
    void readFailures_data()
    {
        QTest::addColumn<QString>("stalled");
        QTest::addColumn<bool>("brokenChunk"); // answered at once, with a chunk size past any number
        QTest::addColumn<QString>("message");
        QTest::newRow("table read") << "POS.Get" << false << "Não foi possível confirmar o talão.";
        QTest::newRow("table lines") << "POS.Lines" << false << "Não foi possível confirmar as linhas do talão.";
        QTest::newRow("table read, broken chunk") << "POS.Get" << true << "Não foi possível confirmar o talão.";
        QTest::newRow("table lines, broken chunk")
            << "POS.Lines" << true << "Não foi possível confirmar as linhas do talão.";
    }

    // No answer, or a body whose framing broke, leaves every field and the panel as they were; the job shows the
    // failure.
    void readFailures()
    {
        QFETCH(QString, stalled);
        QFETCH(bool, brokenChunk);
        QFETCH(QString, message);
        TestContext context;
        BackOffice office;
        TicketServer server(office);
        // With no ticket rows, the start ends in POS.Lines and puts one line on the panel. That
        // line is what the failed read below must leave alone.
        server.tableLines = {lineRow("", "1", "A1", "Água", "1", "1,00", "1,00")};
        const auto state = started(office);
        const ClassicTicketPanelData before = state->ticket().ticketPanel().value();
        QCOMPARE(before.lines.size(), 1);

        // Shortened only after the start, which keeps the normal limit; a stalled reply then costs
        // 300 ms instead of the default timeout.
        SharedFunctions::setDefaultLimit(300ms);
        const QByteArray document = BackOfficeReply::mobResult(getResult(server.tableRows, {})).body;
        // The body after the size line is an ordinary reply, so the framing alone makes the read
        // fail: the size has more hexadecimal digits than a 64-bit number can hold.
        const BackOfficeReply broken = BackOfficeReply::chunkedAs("ffffffffffffffffff\r\n" + document + "\r\n0\r\n\r\n");
        office.answer(stalled, brokenChunk ? broken : BackOfficeReply::stalled());
        // The server no longer has a line to give, so a panel that still shows one has kept it
        // from the earlier read.
        if (stalled == u"POS.Lines")
            server.tableLines.clear();
        // Goes through _run(), which catches the exception of the failed read and puts its text on
        // the status line; awaited directly, _ticket() would throw into the test.
        syncAwait(state->_run([&state] { return state->ticket()._ticket(); }));
        QCOMPARE(state->message().value_or("<none>"), message);
        QCOMPARE(state->ticket().ticketPanel().value(), before);
        QCOMPARE(state->ticket().lines().size(), 1);
    }

    // On a card terminal the number field starts as "00" and keypad digits are appended: the keys 1, 2 and Enter
    // give "0012", which is card 12, whose open ticket the server lists under Mesa "12".
    void cardTypedOnTheKeypadFindsItsTicket()
    {
        TestContext context;
        BackOffice office;
        TicketServer server(office);
        // The start of a card terminal reads no ticket, so the rows for card 12 can be set
        // afterwards and are first read when the number is submitted.
        const auto state = started(office, PosTerminal::balcao);
        Pairs card12 = ticketRow("44", "TK", {{"Contribuinte", "123456789"}, {"Data_Talao", "2024-05-01 09:00:00"}});
        // Index 0 is Mesa, as ticketRow() puts it first.
        card12[0].second = QStringLiteral("12");
        server.openRows = {card12};
        server.ticketLines["44"] = {lineRow("44", "1", "A1", "Água", "1", "1,00", "1,00")};

        ClassicPosScreen screen(state->inputs());
        // The screen works on a snapshot of the inputs and has to be given a new one at each
        // change. As the connection's context object it also ends the connection when it is
        // destroyed.
        QObject::connect(state.get(), &_ClassicWorkspaceState::changed, &screen,
                         [&] { screen.setInputs(state->inputs()); });
        screen.resize(970, 600);
        screen.show();
        // The field goes from "00" to "001" and then "0012": the digits are appended and the
        // leading zeros stay.
        for (const char *key : {"key-1", "key-2"})
            tap(screen.findChild<ClassicButton *>(QString::fromLatin1(key)));
        auto *field = screen.findChild<QLineEdit *>(QStringLiteral("position-input"));
        QCOMPARE(field->text(), QStringLiteral("0012"));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);

        // Submitting starts a job that ends later. Not being busy would also hold before that job
        // begins, so the wait asks for the ticket's tax id as well.
        QVERIFY(waitUntil([&] { return !state->busy() && state->ticket().vat() == u"123456789"; }));
        QCOMPARE(state->inputs().customerTaxId, QStringLiteral("123456789"));
        QCOMPARE(state->ticket().lines().size(), 1);
        QCOMPARE(state->_activeMesa(), QStringLiteral("0012")); // the number as typed stays the position
    }

    void customerOfTheTicket()
    {
        TestContext context;
        BackOffice office;
        TicketServer server(office);
        server.tableRows = {ticketRow("31", "TK",
                                      {{"Entidade", "C7"}, {"Nome", "Ana Lopes"}, {"Contribuinte", "123456789"},
                                       {"Email", "ana@example.pt"}})};
        server.ticketLines["31"] = {lineRow("31", "1", "A1", "Água", "1", "1,00", "1,00")};
        const auto state = started(office);
        // Code, name and e-mail form the customer, while the tax id is also kept by itself in
        // vat(). inputs() passes the name and the tax id on to the screen.
        QCOMPARE(state->ticket().entity()->code(), QStringLiteral("C7"));
        QCOMPARE(state->ticket().entity()->name(), QStringLiteral("Ana Lopes"));
        QCOMPARE(state->ticket().entity()->email(), QStringLiteral("ana@example.pt"));
        QCOMPARE(state->ticket().vat(), QStringLiteral("123456789"));
        QCOMPARE(state->ticket().ticketEntity(), QStringLiteral("C7"));
        QCOMPARE(state->inputs().customerName, QStringLiteral("Ana Lopes"));
        QCOMPARE(state->inputs().customerTaxId, QStringLiteral("123456789"));

        // The same customer without an e-mail on the row keeps the one it had.
        server.tableRows = {ticketRow("31", "TK", {{"Entidade", "C7"}, {"Nome", "Ana Lopes"}})};
        syncAwait(state->ticket()._ticket());
        QCOMPARE(state->ticket().entity()->email(), QStringLiteral("ana@example.pt"));
        // Unlike the e-mail, the tax id is not carried over: the row has none, so the ticket has
        // none.
        QCOMPARE(state->ticket().vat(), QString());

        // A ticket with the final consumer, "0" or no entity keeps the chosen customer.
        for (const QString &code : {QStringLiteral("99999990"), QStringLiteral("0"), QStringLiteral("-1")}) {
            server.tableRows = {ticketRow("31", "TK", {{"Entidade", code}, {"Nome", "Consumidor final"}})};
            syncAwait(state->ticket()._ticket());
            // The row's name "Consumidor final" does not matter here; these codes do not count as
            // a customer, so C7 stays chosen through all three reads.
            QCOMPARE(state->ticket().entity()->code(), QStringLiteral("C7"));
        }
        // The chosen customer and the ticket's own entity are separate values: entity() still
        // gives C7, while ticketEntity() gives "0" after the last of these rows.
        QCOMPARE(state->ticket().ticketEntity(), QStringLiteral("0"));

        // Another entity replaces it.
        server.tableRows = {ticketRow("31", "TK", {{"Cliente", "C9"}, {"NIF", "987654321"}})};
        syncAwait(state->ticket()._ticket());
        // Cliente and NIF are read like Entidade and Contribuinte, so the row yields both the code
        // and the tax id without either of those columns.
        QCOMPARE(state->ticket().entity()->code(), QStringLiteral("C9"));
        QCOMPARE(state->ticket().entity()->name(), QStringLiteral("Consumidor final"));
        QCOMPARE(state->ticket().vat(), QStringLiteral("987654321"));

        // A ticket that names no entity keeps it as well.
        server.tableRows = {ticketRow("31")};
        syncAwait(state->ticket()._ticket());
        // The ticket number is still 31. With a new number the customer would go, as
        // newTicketForgetsTheCustomer() shows.
        QCOMPARE(state->ticket().entity()->code(), QStringLiteral("C9"));
    }

    // A row without an e-mail takes the chosen customer's when it names the same customer: the same code, or the
    // same tax id once both are normalised. Two customers that both lack a tax id are not the same customer.
    void emailOfTheChosenCustomer()
    {
        TestContext context;
        BackOffice office;
        TicketServer server(office);
        server.tableRows = {ticketRow("31", "TK",
                                      {{"Entidade", "C7"}, {"Nome", "Ana Lopes"}, {"Contribuinte", "123456789"},
                                       {"Email", "ana@example.pt"}})};
        server.ticketLines["31"] = {lineRow("31", "1", "A1", "Água", "1", "1,00", "1,00")};
        // The first read makes C7 the chosen customer, with an e-mail and the tax id 123456789;
        // the reads below are each compared with the customer left by the one before.
        const auto state = started(office);
        QCOMPARE(state->ticket().entity()->email(), QStringLiteral("ana@example.pt"));

        server.tableRows = {ticketRow("31", "TK", {{"Entidade", "C8"}, {"Nome", "Ana"}, {"NIF", "PT 123 456 789"}})};
        syncAwait(state->ticket()._ticket());
        // The code changes from C7 to C8, but "PT 123 456 789" without its prefix and blanks is
        // 123456789, the tax id of C7. That match carries the e-mail over.
        QCOMPARE(state->ticket().entity()->code(), QStringLiteral("C8"));
        QCOMPARE(state->ticket().entity()->email(), QStringLiteral("ana@example.pt"));

        server.tableRows = {ticketRow("31", "TK", {{"Entidade", "C9"}, {"Nome", "Rui"}, {"Email", "rui@example.pt"}})};
        syncAwait(state->ticket()._ticket());
        QCOMPARE(state->ticket().entity()->email(), QStringLiteral("rui@example.pt"));
        // C9 has an e-mail and an empty tax id, which prepares the next step, where the new row
        // has no tax id either.
        QCOMPARE(state->ticket().entity()->taxId(), QString());

        server.tableRows = {ticketRow("31", "TK", {{"Entidade", "C10"}, {"Nome", "Eva"}})};
        syncAwait(state->ticket()._ticket());
        QCOMPARE(state->ticket().entity()->code(), QStringLiteral("C10"));
        // Both tax ids are empty here. If two empty ones counted as equal, C10 would be given the
        // e-mail of C9.
        QCOMPARE(state->ticket().entity()->email(), QString());
    }

    // A tax id alone on the rows gives no customer, only the tax id.
    void taxIdAlone()
    {
        TestContext context;
        BackOffice office;
        TicketServer server(office);
        server.tableRows = {ticketRow("31")};
        // The tax id stands on the line row, not on the ticket row, so the lines are searched for
        // customer fields too.
        server.ticketLines["31"] = {lineRow("31", "1", "A1", "Água", "1", "1,00", "1,00") + Pairs{{"VatNumber", "555555555"}}};
        const auto state = started(office);
        // Without a code or a name there is nobody to choose, so entity() stays without a value
        // while vat() and ticketVat() both hold the number.
        QCOMPARE(state->ticket().entity(), std::nullopt);
        QCOMPARE(state->ticket().vat(), QStringLiteral("555555555"));
        QCOMPARE(state->ticket().ticketVat(), QStringLiteral("555555555"));
        QCOMPARE(state->ticket().ticketEntity(), QString());
    }

    // A new ticket number at the same position forgets the customer of the old ticket.
    void newTicketForgetsTheCustomer()
    {
        TestContext context;
        BackOffice office;
        TicketServer server(office);
        server.tableRows = {ticketRow("31", "TK", {{"Entidade", "C7"}, {"Nome", "Ana Lopes"}})};
        server.ticketLines["31"] = {lineRow("31", "1", "A1", "Água", "1", "1,00", "1,00")};
        const auto state = started(office);
        QCOMPARE(state->ticket().entity()->code(), QStringLiteral("C7"));

        // The row for ticket 32 names no customer. With the number unchanged, C7 would have
        // stayed; here it is the change from 31 to 32 that removes it.
        server.tableRows = {ticketRow("32")};
        server.ticketLines["32"] = {lineRow("32", "1", "A1", "Água", "1", "1,00", "1,00")};
        syncAwait(state->ticket()._ticket());
        QCOMPARE(state->ticket().talao(), QStringLiteral("32"));
        QCOMPARE(state->ticket().entity(), std::nullopt);
        QCOMPARE(state->ticket().vat(), QString());
    }

    // Entry-only terminals read the temporary entry: a total and no subtotal or tax.
    void entryOnlyPanel()
    {
        TestContext context;
        BackOffice office;
        TicketServer server(office);
        // Adds the POS.Entry answers to those of the TicketServer, which still serves
        // configuration, layout and catalogue.
        EntryTill entry(office);
        entry.install();
        entry.lines = {{{"Numero_Linha", "2"}, {"Numero_Linha_Documento", "12"}, {"Referencia", "P1"}, {"Descricao", "Bitoque"}, {"Quantidade", "1"},
                        {"Valor", "1.200,00"}, {"Valor_Linha_Total", "1.200,00"}},
                       {{"Numero_Linha", "1"}, {"Numero_Linha_Documento", "11"}, {"Referencia", "A1"}, {"Descricao", "Água"}, {"Quantidade", "2"},
                        {"Valor", "1,50"}, {"Valor_Linha_Total", "3,00"}}};
        const auto state = started(office, PosTerminal::restaurante2);
        // One POS.Entry read takes the place of the POS.Get reads, so a ticket number is not
        // looked up and stays empty.
        QCOMPARE(actions(office), QStringList({"POS.Config", "POS.XML", "POS.Catalog", "POS.Entry"}));
        QCOMPARE(office.requests().last().query, std::optional<QString>("Read"));
        QCOMPARE(office.requests().last().value("Table"), std::optional<QString>("0"));
        QCOMPARE(state->message(), std::nullopt);
        const ClassicTicketPanelData panel = state->ticket().ticketPanel().value();
        QCOMPARE(panel.lines.size(), 2);
        QCOMPARE(panel.lines.first().reference, QStringLiteral("A1"));
        // Without a value, not zero: an entry has no net or tax to show, which differs from a
        // ticket where they come to 0.
        QCOMPARE(panel.subtotal, std::nullopt);
        QCOMPARE(panel.tax, std::nullopt);
        // 1.200,00 + 3,00 = 1.203,00, from the line totals and not from the unit price of 1,50.
        QCOMPARE(panel.total, Money::whole(1203));
        QCOMPARE(state->ticket().talao(), QString());
        // The waiting time runs for a temporary entry as well, although there is no ticket number.
        QVERIFY(state->ticket().ticketOpenedAt());
    }
};

QTEST_MAIN(TstClassicWorkspaceTicket)
#include "tst_classic_workspace_ticket.moc"
