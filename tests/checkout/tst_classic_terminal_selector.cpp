/*
 * Drives the table selector with taps on its keypad and table buttons, and checks its state, its
 * widgets and the choice it hands back. A load asks the back office for two things in turn, the
 * company's tables (POS.Tables) and then the open tickets (POS.Get); the tests set the answers
 * before the page is built and may replace them before a refresh. Pages built directly are
 * inspected on the spot, while those started with open() sit on the context's navigator and end a
 * task with the chosen table. Loading runs in the event loop, so the tests wait for its end before
 * they check the tables.
 */
#include "back_office.h"
#include "classic_terminal_selector_screen.h"
#include "navigator.h"
#include "payment_fixture.h"
#include "sync_await.h"
#include "test_context.h"
#include "widget_actions.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace PaymentFixture;

namespace {
using Row = QList<QPair<QString, QString>>;

// One row per table, with the single column Mesa. The texts go out as given, so a test can also
// send letters, leading zeros or duplicates.
BackOfficeReply tablesReply(const QStringList &mesas)
{
    QList<Row> rows;
    for (const QString &mesa : mesas)
        rows << Row{{QStringLiteral("Mesa"), mesa}};
    return BackOfficeReply::mobResult(BackOffice::rowsXml(rows));
}

// The total is a text, not a number, so that tests can send forms that do not read. The date is
// the same for each ticket, as no test here looks at it.
Row openTicket(const QString &mesa, const QString &talao, const QString &type, const QString &total)
{
    return {{"Talao", talao}, {"Mesa", mesa}, {"Tipo_Documento", type}, {"Data_Talao", "2026-01-02T10:00:00"},
            {"Total", total}};
}

// Waits for the selector's first load to end.
void loaded(ClassicTerminalSelectorScreen &screen)
{
    // Runs the event loop until loading is false, for at most 10 seconds. It is also used after a
    // refresh, where it relies on the tap having set loading again; otherwise it would return
    // before the new read.
    QTRY_VERIFY_WITH_TIMEOUT(!screen.state().loading, 10000);
}

// The tables 7 and 12 on the server, none of them open, and a workspace page under the selector.
void twoTables(TestContext &context, BackOffice &office)
{
    office.answer(QStringLiteral("POS.Tables"), tablesReply({"7", "12"}));
    office.answer(QStringLiteral("POS.Get"), BackOfficeReply::mobResult(BackOffice::rowsXml({})));
    context.navigator->push(new QWidget, QStringLiteral("workspace"));
}

ClassicTerminalSelectorScreen *shownSelector(TestContext &context)
{
    return qobject_cast<ClassicTerminalSelectorScreen *>(context.navigator->top());
}

// The object name holds the table as it is listed, "5", although the button reads "05". The result
// is null while no such button exists, so callers test it before use where that can happen.
QPushButton *tableButton(ClassicTerminalSelectorScreen &screen, const QString &table)
{
    return screen.findChild<QPushButton *>(QStringLiteral("table-selector-table-") + table);
}

// Keys are named by their place in the state's key list, so a label such as the erase sign stays
// out of the object name. A label that is not in the list gives the index -1.
QPushButton *key(ClassicTerminalSelectorScreen &screen, const QString &label)
{
    return screen.findChild<QPushButton *>(
        QStringLiteral("table-selector-key-%1").arg(ClassicTerminalSelectorState::keys.indexOf(label)));
}
} // namespace

// The table selector: the table list and its fallback, the open totals, the keypad and the choice it pops.
class TstClassicTerminalSelector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tableNumbers()
    {
        // "01" becomes "1", the second "3" is dropped as a duplicate, and "x", the blank text, the
        // 0 and the row without Mesa are left out. The order is numeric: as texts, "12" would come
        // before "3".
        const QString reply = BackOffice::rowsXml({{{"Mesa", "3"}}, {{"Mesa", "01"}}, {{"Mesa", "x"}}, {{"Mesa", " 0 "}},
                                                   {{"Mesa", "3"}}, {{"Mesa", "12"}}, {{"Mesa", ""}}, {{"Nome", "7"}}});
        QCOMPARE(classicTableNumbers(reply), QStringList({"1", "3", "12"}));
        // A fault must throw and not give an empty list, or the caller could not tell a failed
        // call from a company without tables.
        QVERIFY_THROWS_EXCEPTION(std::exception, classicTableNumbers(QStringLiteral("<soap:Envelope xmlns:soap=\"x\">"
                                                                                    "<soap:Body><soap:Fault/></soap:Body>"
                                                                                    "</soap:Envelope>")));
    }

    void tableList_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QStringList>("mesas");
        QTest::addColumn<int>("tableCount");
        QTest::addColumn<QStringList>("expected");
        const QStringList none;
        // The count of 20 plays no part in this row, since the reply holds usable tables, 1 and 3.
        QTest::newRow("server's tables, 0 put back in front") << true << QStringList{"3", "01", "x", "0", "3"} << 20
                                                              << QStringList{"0", "1", "3"};
        QTest::newRow("no table in the reply: 0 to the count") << true << QStringList{"x"} << 3
                                                               << QStringList{"0", "1", "2", "3"};
        // A blank reply counts as none. The range would be just 0 for a count of 0, so the page
        // raises its upper end to 1.
        QTest::newRow("no reply, count 0: at least 0 and 1") << false << none << 0 << QStringList{"0", "1"};
    }

    void tableList()
    {
        QFETCH(bool, answered);
        QFETCH(QStringList, mesas);
        QFETCH(int, tableCount);
        QFETCH(QStringList, expected);
        TestContext context;
        BackOffice office;
        if (answered)
            office.answer(QStringLiteral("POS.Tables"), tablesReply(mesas));
        else
            office.answer(QStringLiteral("POS.Tables"), BackOfficeReply::text(QString()));
        office.answer(QStringLiteral("POS.Get"), BackOfficeReply::mobResult(BackOffice::rowsXml({})));
        ClassicTerminalSelectorScreen screen(sessionAt(office), PosTerminal::restaurante, "3", "FS", tableCount);
        loaded(screen);
        QCOMPARE(screen.state().tables, expected);
        QVERIFY(!screen.state().message);
        // The order matters to the tests that hold or replace one of the two answers: the tickets
        // are asked for after the tables, even when the tables' reply was of no use.
        QCOMPARE(office.requests().at(0).action, QStringLiteral("POS.Tables"));
        QCOMPARE(office.requests().at(1).action, QStringLiteral("POS.Get"));
    }

    // When the open tickets cannot be read no table is drawn as free: the page says the read failed and offers
    // the refresh, which reads again. A number typed on the keypad can still be opened.
    void readFailureOffersTheRefresh_data()
    {
        QTest::addColumn<BackOfficeReply>("openReply");
        QTest::addColumn<bool>("serverGone");
        QTest::newRow("SOAP fault") << BackOfficeReply::fault(QStringLiteral("Erro interno")) << false;
        QTest::newRow("blank reply") << BackOfficeReply::text(QString()) << false;
        QTest::newRow("refused") << BackOfficeReply::mobResult(QStringLiteral("<r><Status>ERRO</Status></r>")) << false;
        // The reply in this row is not used: the server is destroyed before the page is built, so
        // both reads fail and not only the one for the tickets.
        QTest::newRow("server gone") << BackOfficeReply::text(QString()) << true;
    }

    void readFailureOffersTheRefresh()
    {
        QFETCH(BackOfficeReply, openReply);
        QFETCH(bool, serverGone);
        TestContext context;
        // Held by pointer so that one row can take the server away in the middle of the test. The
        // session is made while the server still exists.
        auto office = std::make_unique<BackOffice>();
        office->answer(QStringLiteral("POS.Tables"), tablesReply({"4", "5"}));
        office->answer(QStringLiteral("POS.Get"), openReply);
        const GlobalData session = sessionAt(*office);
        if (serverGone)
            office.reset();
        ClassicTerminalSelectorScreen screen(session, PosTerminal::restaurante2, "", "FS", 5000);
        screen.resize(900, 600);
        screen.show();
        loaded(screen);
        const PosText text = PosText::current();
        QVERIFY(screen.state().readFailed);
        QVERIFY(screen.state().openTables.isEmpty());
        QVERIFY(!screen.state().message);
        auto *failed = screen.findChild<QLabel *>(QStringLiteral("table-selector-read-failed-text"));
        QVERIFY(failed && failed->isVisible());
        QCOMPARE(failed->text(), text.ui("loadTablesRetry"));
        QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("table-selector-grid-scroll"))->isVisible());
        QVERIFY(!tableButton(screen, "4") || !tableButton(screen, "4")->isVisible());
        auto *retry = screen.findChild<QPushButton *>(QStringLiteral("table-selector-retry"));
        QVERIFY(retry && retry->isVisible());
        QCOMPARE(retry->text(), text.ui("refreshTables"));
        shot(screen, QStringLiteral("table-selector-read-failed.png"));
        QCOMPARE(screen.state().title(), QStringLiteral("POS 2 · Mesa"));
        // A typed number is checked against the company's tables when they were read, else against the tables 0
        // to the count (at most 999): a table the company does not have is refused.
        auto *open = screen.findChild<QPushButton *>(QStringLiteral("table-selector-open"));
        auto *message = screen.findChild<QLabel *>(QStringLiteral("table-selector-message"));
        QVERIFY(open && message);
        if (serverGone) {
            // Without the tables' reply the range runs from 0 to the count of 5000, cut at 999,
            // which makes 1000 tables. The remaining steps need a server that answers, so this row
            // ends here.
            QCOMPARE(screen.state().tables.size(), 1000);
            return;
        }
        QCOMPARE(screen.state().tables, (QStringList{"0", "4", "5"}));
        std::optional<QString> chosen;
        // The page stands alone here, without open() and a navigator, so the test sets the
        // callback itself to catch the choice.
        screen.state().onSelected = [&chosen](const QString &table) { chosen = table; };
        tap(key(screen, "7"));
        tap(open);
        QCOMPARE(message->text(), QStringLiteral("Selecione uma mesa cadastrada."));
        QVERIFY(!message->isHidden());
        QCOMPARE(chosen, std::nullopt);
        // The number is cleared first, as the 5 would otherwise join the refused 7 to make 75.
        tap(key(screen, "C"));
        tap(key(screen, "5"));
        tap(open);
        QCOMPARE(chosen, std::optional<QString>("5"));

        office->answer(QStringLiteral("POS.Get"),
                       BackOfficeReply::mobResult(BackOffice::rowsXml({openTicket("5", "T9", "FS", "12,5")})));
        // The requests of the first load are forgotten, so the 2 counted below are those of the
        // refresh: tables and tickets are both read again.
        office->clearRequests();
        tap(retry);
        loaded(screen);
        QVERIFY(!screen.state().readFailed);
        QCOMPARE(office->requests().size(), 2);
        QVERIFY(!failed->isVisible());
        QVERIFY(tableButton(screen, "5") && tableButton(screen, "5")->isVisible());
        QCOMPARE(tableButton(screen, "5")->text(), QStringLiteral("05\n12,50 €"));
        QCOMPARE(tableButton(screen, "4")->text(), QStringLiteral("04\n") + text.ui("free"));
    }

    // A ticket's total is read plainly (blanks dropped, the comma a decimal point) and shown with two decimals; a
    // total that does not read, or is not above 0, leaves the table shown as free.
    void openTotalTexts_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("caption");
        QTest::newRow("decimal comma") << "12,5" << "12,50 €";
        QTest::newRow("blanks inside") << "1 234,5" << "1234,50 €";
        QTest::newRow("a thousands point does not read") << "1.234,5" << "Livre";
        QTest::newRow("half a cent rounds away from zero") << "0,005" << "0,01 €";
        QTest::newRow("negative") << "-3,25" << "Livre";
        QTest::newRow("letters") << "abc" << "Livre";
    }
    void openTotalTexts()
    {
        QFETCH(QString, total);
        QFETCH(QString, caption);
        TestContext context;
        BackOffice office;
        office.answer(QStringLiteral("POS.Tables"), tablesReply({"1", "2"}));
        office.answer(QStringLiteral("POS.Get"),
                      BackOfficeReply::mobResult(BackOffice::rowsXml({openTicket("2", "T2", "FS", total)})));
        ClassicTerminalSelectorScreen screen(sessionAt(office), PosTerminal::restaurante, "", "FS", 5);
        loaded(screen);
        // The ticket marks the table as open whatever its total; only the caption falls back to
        // free.
        QVERIFY(screen.state().isOpen("2"));
        QCOMPARE(screen.state().tableCaption("2"), caption);
    }

    // Open tickets of the company's document type mark their tables, with their totals.
    void openTotals()
    {
        TestContext context;
        BackOffice office;
        office.answer(QStringLiteral("POS.Tables"), tablesReply({"1", "2", "3", "4", "5"}));
        // The ticket's "03" matches table 3, and its "fs" matches the company's type, given below
        // as " FS": neither case nor the leading blank counts. Only the ticket of type FT is
        // passed over.
        office.answer(QStringLiteral("POS.Get"),
                      BackOfficeReply::mobResult(BackOffice::rowsXml(
                          {openTicket("2", "T2", "FS", "12,5"), openTicket("03", "T3", "fs", "0"),
                           openTicket("4", "T4", "FT", "30"), openTicket("5", "T5", "FS", "1 234,5")})));
        ClassicTerminalSelectorScreen screen(sessionAt(office), PosTerminal::restaurante, "", " FS", 5);
        screen.resize(900, 560);
        screen.show();
        loaded(screen);

        const ClassicTerminalSelectorState &state = screen.state();
        QCOMPARE(state.tableCaption("2"), QStringLiteral("12,50 €"));
        QCOMPARE(state.tableCaption("3"), QStringLiteral("Livre"));
        QVERIFY(state.isOpen("3")); // free, but highlighted
        QVERIFY(!state.isOpen("4")); // another document type
        QCOMPARE(state.tableCaption("4"), QStringLiteral("Livre"));
        QCOMPARE(state.tableCaption("5"), QStringLiteral("1234,50 €"));
        QVERIFY(!state.isOpen("1"));

        QPushButton *two = tableButton(screen, "2");
        QVERIFY(two);
        QCOMPARE(two->text(), QStringLiteral("02\n12,50 €"));
        QCOMPARE(two->accessibleName(), QStringLiteral("Mesa 02, 12,50 €"));
        QVERIFY(tableButton(screen, "3")->property("open").toBool());
        QVERIFY(!tableButton(screen, "4")->property("open").toBool());
        QVERIFY(screen.findChild<QWidget *>("table-selector-tables")->x()
                > screen.findChild<QWidget *>("table-selector-keypad")->geometry().right());
        shot(screen, "classic_terminal_selector_wide.png");
        // The new arrangement is made in the event loop, so the button is looked up again on each
        // try instead of being kept from the wide layout.
        screen.resize(420, 760);
        // Narrow: the grid stands under the keypad.
        QTRY_VERIFY(tableButton(screen, "2") && tableButton(screen, "2")->isVisible());
        QVERIFY(screen.findChild<QWidget *>("table-selector-tables")->y()
                > screen.findChild<QWidget *>("table-selector-keypad")->geometry().bottom());
        shot(screen, "classic_terminal_selector_narrow.png");
    }

    // The keypad types the number; open pops it as a listed table, written without leading zeros.
    void keypadAndOpen()
    {
        TestContext context;
        BackOffice office;
        twoTables(context, office);
        auto chosen = ClassicTerminalSelectorScreen::open(context.navigator.get(), sessionAt(office),
                                                          PosTerminal::restaurante, "12", "FS", 20);
        auto *screen = shownSelector(context);
        QVERIFY(screen);
        loaded(*screen);
        auto *number = screen->findChild<QLineEdit *>(QStringLiteral("table-selector-number"));
        auto *open = screen->findChild<QPushButton *>(QStringLiteral("table-selector-open"));
        auto *message = screen->findChild<QLabel *>(QStringLiteral("table-selector-message"));
        QCOMPARE(number->text(), QStringLiteral("12"));

        // An unlisted number is refused with a message; any key takes the message away.
        tap(key(*screen, "9"));
        tap(open);
        QCOMPARE(message->text(), QStringLiteral("Selecione uma mesa cadastrada."));
        QVERIFY(!message->isHidden());
        tap(key(*screen, "C"));
        QVERIFY(number->text().isEmpty());
        QVERIFY(message->isHidden());
        tap(open);
        QVERIFY(screen->state().message);
        tap(key(*screen, "\u232B")); // on an empty number
        QVERIFY(number->text().isEmpty());
        QVERIFY(!screen->state().message);

        // The eleventh digit is ignored.
        for (int i = 0; i < 11; ++i)
            tap(key(*screen, "1"));
        // The limit is ten digits, so eleven taps leave ten, and the cursor stands behind the last
        // one, at position 10. One erase then leaves nine.
        QCOMPARE(number->text(), QStringLiteral("1111111111"));
        QCOMPARE(number->cursorPosition(), 10);
        tap(key(*screen, "\u232B"));
        QCOMPARE(number->text(), QStringLiteral("111111111"));
        // The keyboard does not type into the number.
        QTest::keyClicks(screen, "5");
        QCOMPARE(number->text(), QStringLiteral("111111111"));

        tap(key(*screen, "C"));
        // With the two zeros in front, the typed number still means table 7, and it is given back
        // as "7", the way the list writes it.
        tap(key(*screen, "0"));
        tap(key(*screen, "0"));
        tap(key(*screen, "7"));
        tap(open);
        QCOMPARE(syncAwait(std::move(chosen)), std::optional<QString>("7"));
        QCOMPARE(context.navigator->routeNames(), QStringList({"workspace"}));
    }

    // The keypad types into the number and leaves the table buttons as they are; they are made again only when
    // the tables change, and a new read with the same tables gives the same buttons their new totals.
    void buttonsOutliveKeys()
    {
        TestContext context;
        BackOffice office;
        office.answer(QStringLiteral("POS.Tables"), tablesReply({"1", "2", "3"}));
        office.answer(QStringLiteral("POS.Get"),
                      BackOfficeReply::mobResult(BackOffice::rowsXml({openTicket("2", "T2", "FS", "12,5")})));
        ClassicTerminalSelectorScreen screen(sessionAt(office), PosTerminal::restaurante, "", "FS", 3);
        screen.resize(900, 560);
        screen.show();
        loaded(screen);
        // A QPointer becomes null when its object is deleted. A plain pointer would not show this,
        // and a new button could even get the same address.
        const QPointer<QPushButton> two = tableButton(screen, "2");
        QVERIFY(two);
        for (const char *label : {"4", "2", "\u232B", "C"})
            tap(key(screen, label));
        QVERIFY(two);
        QCOMPARE(tableButton(screen, "2"), two.data());

        office.answer(QStringLiteral("POS.Get"),
                      BackOfficeReply::mobResult(BackOffice::rowsXml({openTicket("2", "T2", "FS", "20")})));
        tap(screen.findChild<QPushButton *>(QStringLiteral("table-selector-refresh")));
        loaded(screen);
        QCOMPARE(tableButton(screen, "2"), two.data());
        QCOMPARE(two->text(), QStringLiteral("02\n20,00 €"));

        // A fourth table changes the list, which is what has the buttons made again. The old one
        // may be deleted only when control returns to the event loop, so its end is awaited.
        office.answer(QStringLiteral("POS.Tables"), tablesReply({"1", "2", "3", "4"}));
        tap(screen.findChild<QPushButton *>(QStringLiteral("table-selector-refresh")));
        loaded(screen);
        QTRY_VERIFY(!two);
        QVERIFY(tableButton(screen, "4"));
    }

    // A table button pops its table; the back key pops nothing.
    void tableButtonAndBack()
    {
        TestContext context;
        BackOffice office;
        twoTables(context, office);
        auto chosen = ClassicTerminalSelectorScreen::open(context.navigator.get(), sessionAt(office),
                                                          PosTerminal::restaurante, "", "FS", 20);
        auto *screen = shownSelector(context);
        loaded(*screen);
        screen->resize(900, 560);
        tap(tableButton(*screen, "12"));
        QCOMPARE(syncAwait(std::move(chosen)), std::optional<QString>("12"));

        auto left = ClassicTerminalSelectorScreen::open(context.navigator.get(), sessionAt(office),
                                                        PosTerminal::restaurante, "", "FS", 20);
        // The earlier pointer belongs to the page that was popped, so the new page is fetched. The
        // back key is tapped without waiting for the load, so it must work while the tables may
        // still be on their way.
        screen = shownSelector(context);
        tap(screen->findChild<QPushButton *>(QStringLiteral("table-selector-back")));
        QCOMPARE(syncAwait(std::move(left)), std::nullopt);
    }

    // While loading, keys and taps are ignored.
    void whileLoading()
    {
        TestContext context;
        BackOffice office;
        // The held reply is kept back until release(), so the page stays in its loading state for
        // as long as the test needs.
        office.answer(QStringLiteral("POS.Tables"), tablesReply({"7"}).held());
        office.answer(QStringLiteral("POS.Get"), BackOfficeReply::mobResult(BackOffice::rowsXml({})));
        auto screen = std::make_unique<ClassicTerminalSelectorScreen>(sessionAt(office), PosTerminal::restaurante,
                                                                      "7", "FS", 20);
        QVERIFY(screen->state().loading);
        // These calls go straight to the state, so the state itself must ignore the key, not just
        // a disabled button: the number stays "7" and does not become "71".
        screen->state().press("1");
        screen->state().select("7");
        QCOMPARE(screen->state().number, QStringLiteral("7"));
        QVERIFY(!screen->findChild<QPushButton *>(QStringLiteral("table-selector-open"))->isEnabled());
        // The request has to reach the server before the page goes, or there would be no held
        // reply to release. A single request also shows that the tickets are not asked for until
        // the tables are answered.
        QTRY_COMPARE(office.requests().size(), 1);
        screen.reset(); // the held reply then finds no page
        // No check follows: what is tried here is that the late reply does no harm once the page
        // is destroyed.
        office.release();
    }

private:
    static void shot(QWidget &widget, const QString &name)
    {
        QDir().mkpath(QStringLiteral(VELTARO_SHOTS_DIR));
        widget.grab().save(QStringLiteral(VELTARO_SHOTS_DIR "/") + name);
    }
};

QTEST_MAIN(TstClassicTerminalSelector)
#include "tst_classic_terminal_selector.moc"
