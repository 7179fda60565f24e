// The classic front's roads through the whole program, as an operator takes them: the login, the sale screen, the
// pages it opens and the receipt printer, driven only by the keys on screen.

#include "flow_steps.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Flows;


// Drives the point-of-sale program through its widgets, found by object name, and checks both what
// the screen shows and what a simulated back office was asked to do. Each flow builds its own
// FlowBackOffice and hands its office to a ProgramUnderTest, so no ticket, request log or printer
// connection carries over between flows or data rows. Control then goes through sign-in, key
// presses and waits on the screen, and the recorded requests are read back by operation name.
// Answers that differ from the usual ones must be queued before the step that triggers them. Local
// order matters too: the program is built on the office, so it is declared after it and destroyed
// first.
class TstFlowsClassic : public QObject
{
    Q_OBJECT
private slots:
    // When this check fails Qt Test skips the test functions altogether, so a broken TLS set-up is
    // reported once, with its own error text, instead of as a string of failed sign-ins.
    void initTestCase() { QVERIFY2(TestTls::instance().isValid(), qPrintable(TestTls::instance().error())); }

    // Table zero: the login, two articles, the close (Quick, or Fechar through the payment screen with two
    // tenders), the preview, and the receipt printed or the preview left by its back key.
    void tableZeroSale_data()
    {
        // The column names and types have to match the QFETCH calls in tableZeroSale, because Qt
        // Test looks them up by name at run time. A mismatch stops the test and does not show when
        // compiling.
        QTest::addColumn<QString>("closeKey");
        QTest::addColumn<bool>("print");
        QTest::newRow("Quick, printed") << QStringLiteral("key-Quick") << true;
        QTest::newRow("Fechar with two tenders, printed") << QStringLiteral("key-Fechar") << true;
        QTest::newRow("Quick, preview left by its back key") << QStringLiteral("key-Quick") << false;
    }
    // Runs once per data row. Both close keys have to end in the same document, so the checks on
    // POS.Close are shared and just the tenders differ.
    void tableZeroSale()
    {
        QFETCH(QString, closeKey);
        QFETCH(bool, print);
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        // The screen and request trace go into the failure message because a sign-in can stall on
        // either side: a page that never came up, or a request that was never sent.
        QVERIFY2(signedIn(program, day), qPrintable(onScreen() + u' ' + trace(day)));
        QCOMPARE(day.value(day.requests("Access").first(), "Username"), QStringLiteral("ana"));

        QVERIFY2(addArticles({0, 1}), qPrintable(onScreen() + u' ' + trace(day)));
        // The extra parentheses keep the preprocessor from splitting the braced list at its comma
        // into further macro arguments. The same form recurs wherever a list is compared.
        QCOMPARE(ticketLines(), (QStringList{"1. Artigo A1", "2. Artigo A2"}));
        const auto inserts = day.requests("POS.Insert");
        // Two taps must give two separate inserts, in tap order: i = 0 expects Reference A1 and i
        // = 1 expects A2. Checking the size first also keeps the indexing below within bounds.
        QCOMPARE(inserts.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(day.value(inserts[i], "Table"), QStringLiteral("0"));
            QCOMPARE(day.value(inserts[i], "Command"), QStringLiteral("I"));
            QCOMPARE(day.value(inserts[i], "Reference"), QStringLiteral("A%1").arg(i + 1));
        }

        QVERIFY(press(closeKey));
        if (closeKey == u"key-Fechar") {
            // 2,00 in cash, then the rest by visa.
            QVERIFY2(await(QStringLiteral("classic-payment-screen")), qPrintable(onScreen()));
            QVERIFY(seriesListed(day, 1));
            // The articles come to 3,00. Typing 2 and pressing the close key therefore covers just
            // part of it, which shows up as payment-part-0 instead of issuing the document.
            QVERIFY(press(QStringLiteral("payment-key-2")));
            QVERIFY(press(QStringLiteral("payment-close")));
            QVERIFY2(await(QStringLiteral("payment-part-0")), qPrintable(onScreen()));
            // No amount is typed for the second tender. The screen has to propose what is left,
            // 3,00 - 2,00 = 1,00, and the same close key now completes the sale because nothing
            // remains.
            QVERIFY(press(QStringLiteral("payment-tender-V")));
            QVERIFY(seriesListed(day, 2));
            QVERIFY(press(QStringLiteral("payment-close")));
        }
        // The result is kept in a variable so that the picture can be taken before QVERIFY2, which
        // returns from the function when it fails.
        const bool previewShown = await(QStringLiteral("invoice-preview"));
        if (!previewShown)
            picture(QStringLiteral("no-preview"));
        QVERIFY2(previewShown, qPrintable(onScreen() + u' ' + trace(day)));
        QCOMPARE(shown<QLabel>(QStringLiteral("preview-title"))->text(), QStringLiteral("Documento"));

        // What the server was asked to do, field by field.
        const auto tenders = day.requests("POS.Payment.Add");
        // Quick pays the whole 3.00 in cash as a single tender, while the payment screen sends
        // 2.00 and 1.00 in the order they were entered. Requests write amounts with a point,
        // whereas the screen and the receipt use a comma.
        const QList<QStringList> expected = closeKey == u"key-Quick"
            ? QList<QStringList>{{"N", "3.00", "Dinheiro"}}
            : QList<QStringList>{{"N", "2.00", "Dinheiro"}, {"V", "1.00", "Visa"}};
        // The sizes are compared before the loop, since the loop runs over the tenders sent and
        // indexes the expected list with the same i. One tender too many would otherwise read past
        // its end.
        QCOMPARE(tenders.size(), expected.size());
        for (qsizetype i = 0; i < tenders.size(); ++i)
            QCOMPARE((QStringList{day.value(tenders[i], "Payment_Type"), day.value(tenders[i], "Amount"),
                                  day.value(tenders[i], "Method")}),
                     expected[i]);
        // However many tenders were entered, there is one close. Its Amount is 0 and its
        // Payment_Type is N for the split payment too, as the tenders have already gone out
        // through POS.Payment.Add.
        const auto closes = day.requests("POS.Close");
        QCOMPARE(closes.size(), 1);
        QCOMPARE(day.value(closes[0], "Doc_Type"), QStringLiteral("TK"));
        QCOMPARE(day.value(closes[0], "Serie"), QStringLiteral("A"));
        QCOMPARE(day.value(closes[0], "Amount"), QStringLiteral("0"));
        QCOMPARE(day.value(closes[0], "Payment_Type"), QStringLiteral("N"));

        if (print) {
            const QByteArray bytes = printFromPreview(program);
            QVERIFY(!bytes.isEmpty());
            // checkReceipt does its own checks, and a failed check inside a helper returns from
            // the helper alone. Testing currentTestFailed afterwards is what stops this function
            // from carrying on with a broken receipt.
            checkReceipt(bytes, QStringLiteral("1"), QStringLiteral("3,00"));
            if (QTest::currentTestFailed())
                return;
        } else {
            QVERIFY(press(QStringLiteral("preview-back")));
        }
        // Back at the sale screen, with nothing on the ticket.
        QVERIFY2(backAtAnEmptySale(), qPrintable(onScreen()));
        // Showing the preview must not contact the printer: the row left by the back key expects
        // no connection at all, and the printed row exactly one.
        QCOMPARE(program.printer.connections().size(), print ? 1 : 0);
    }

    // Through a server that holds its answers, each tap shows its article on the ticket at once, marked as waiting
    // for the server, until the server's ticket takes its place; a change the server refuses leaves the ticket and
    // the status line says why.
    void aTapShowsAtOnce_data()
    {
        // The two rows share the same taps and differ in how the first insert is answered. That
        // shows whether a refusal of one waiting line leaves the other one intact.
        QTest::addColumn<bool>("firstRefused");
        QTest::newRow("both taken") << false;
        QTest::newRow("the first refused") << true;
    }
    void aTapShowsAtOnce()
    {
        QFETCH(bool, firstRefused);
        FlowBackOffice day;
        // Holding has to be switched on before the program sends its first insert, otherwise the
        // answer could arrive before the waiting lines have been looked at.
        day.till.till.holdInserts = true;
        // The one-off refusal is marked as held as well, so that it stays pending like the
        // ordinary answers until the test releases it. The second insert then gets its normal
        // answer.
        if (firstRefused)
            day.office.answerOnce(QStringLiteral("POS.Insert"),
                                  BackOfficeReply::mobResult(QStringLiteral("<Status>ERROR</Status>")).held());
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        QVERIFY2(signedIn(program, day), qPrintable(onScreen() + u' ' + trace(day)));
        const QString mark = waitingMark();

        // The lines shown at once read Água and Sumo, while the server's ticket reads Artigo A1
        // and Artigo A2. The differing texts let the checks tell a local line from one the server
        // has confirmed.
        QVERIFY(press(QStringLiteral("article-cell-0")));
        QVERIFY(press(QStringLiteral("article-cell-1")));
        // Seen before any answer came.
        QCOMPARE(ticketLines(), (QStringList{"1. Água" + mark, "2. Sumo" + mark}));
        // Two taps were made but one request is held: the second change waits for the answer to
        // the first, which keeps the inserts in tap order.
        QVERIFY2(waitUntil([&] { return day.office.heldCount() == 1; }), qPrintable(trace(day)));
        picture(QStringLiteral("tap-waiting"));

        // The first answer: the line refused goes and the status line says why; a line taken keeps its mark until
        // the ticket is read again, after the last change.
        QCOMPARE(day.office.release(), 1);
        // Both conditions are needed. Two recorded inserts show that the first answer let the
        // second go out, and one held answer shows that the second is still pending, so the ticket
        // is examined between the two.
        QVERIFY2(waitUntil([&] { return day.requests("POS.Insert").size() == 2 && day.office.heldCount() == 1; }),
                 qPrintable(trace(day)));
        if (firstRefused) {
            // The refused line is removed and the remaining one moves up, so Sumo changes from
            // number 2 to number 1 and keeps its mark because its own answer is still held.
            QVERIFY2(waitUntil([&] { return ticketLines() == QStringList{"1. Sumo" + mark}; }),
                     qPrintable(ticketLines().join(u'|')));
            QCOMPARE(boxText(QStringLiteral("status-line")), QStringLiteral("O Soap_Mob recusou a operação."));
            picture(QStringLiteral("tap-refused"));
            // The notice says it too, where it hides neither the ticket (with its total) nor a key.
            QCOMPARE(snackText(), QStringLiteral("O Soap_Mob recusou a operação."));
            QWidget *notice = nullptr;
            // The notice may sit under any top-level window, so they are searched in turn. Hidden
            // snacks are skipped, and the pointer stays null if none is visible, which the check
            // after the loop catches before it is used.
            for (QWidget *top : QApplication::topLevelWidgets())
                for (QWidget *snack : top->findChildren<QWidget *>(QStringLiteral("snack")))
                    if (snack->isVisible())
                        notice = snack;
            QVERIFY(notice);
            // Maps a widget's rectangle into the coordinates of its window. Widgets with different
            // parents can then be compared, provided they are in the same window.
            const auto onWindow = [](QWidget *widget) { return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()); };
            // QRect::bottom() is the last row inside the rectangle, top + height - 1. A notice at
            // 10 with height 40 ends at 49, so a customer box starting at 50 passes and one
            // starting at 49 fails.
            const QRect covered = onWindow(notice);
            // Above the ticket: its customer box, total, lines and totals all lie below.
            QVERIFY2(covered.bottom() < onWindow(shown(QStringLiteral("customer-box"))).top(),
                     qPrintable(QStringLiteral("%1 %2").arg(covered.bottom()).arg(onWindow(shown(QStringLiteral("customer-box"))).top())));
            // The search covers the notice's whole window, including buttons on pages not
            // currently shown. Those are passed over, because their geometry says nothing about
            // what an operator could press.
            for (QAbstractButton *key : notice->window()->findChildren<QAbstractButton *>())
                QVERIFY2(!key->isVisible() || !covered.intersects(onWindow(key)), qPrintable(key->objectName()));
        } else {
            QCOMPARE(ticketLines(), (QStringList{"1. Água" + mark, "2. Sumo" + mark}));
        }

        QCOMPARE(day.office.release(), 1);
        const QStringList read = firstRefused ? QStringList{"1. Artigo A2"} : QStringList{"1. Artigo A1", "2. Artigo A2"};
        QVERIFY2(waitUntil([&] { return ticketLines() == read; }), qPrintable(ticketLines().join(u'|') + u' ' + trace(day)));
        // The count is still two, so a refused insert is not sent again behind the operator's
        // back, and neither is one that was taken.
        QCOMPARE(day.requests("POS.Insert").size(), 2);
        QVERIFY(press(QStringLiteral("key-Quick")));
        QVERIFY2(await(QStringLiteral("invoice-preview")), qPrintable(onScreen() + u' ' + trace(day)));
        QCOMPARE(day.requests("POS.Close").size(), 1);
    }

    // While the sale screen starts, its busy ring says in words which answer it waits for.
    void startUpSaysWhatItWaitsFor_data()
    {
        // Each row pairs the operation whose answer is held with the text key of the caption
        // expected meanwhile. The key is looked up in PosText later, so the test does not depend
        // on the wording.
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("caption");
        QTest::newRow("the configuration") << QStringLiteral("POS.Config") << QStringLiteral("startReadingConfiguration");
        QTest::newRow("the articles") << QStringLiteral("POS.XML") << QStringLiteral("startReadingArticles");
    }
    void startUpSaysWhatItWaitsFor()
    {
        QFETCH(QString, held);
        QFETCH(QString, caption);
        FlowBackOffice day;
        // The held answer carries the proper body for its operation, the configuration row or the
        // article layout. Once released, start-up can therefore carry on to a usable screen.
        day.office.answerOnce(held, held == u"POS.Config"
                                        ? BackOfficeReply::mobResult(WorkspaceFixture::configRow(day.till.till.config)).held()
                                        : BackOfficeReply::mobResult(WorkspaceFixture::layoutXml).held());
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        // Start and login are taken as separate steps here, because the checks have to run while
        // start-up is still stuck on the held answer.
        QVERIFY(program.start());
        program.logIn();
        const QString words = PosText::current().ui(caption);
        QVERIFY2(waitUntil([&] {
            const QList<QWidget *> rings = shownNamed(QStringLiteral("classic-workspace-loading"));
            // The held count ties the caption to the right moment: the request has arrived and is
            // unanswered. The emptiness test comes before first(), which must not be called on an
            // empty list.
            return day.office.heldCount() == 1 && !rings.isEmpty() && rings.first()->accessibleName() == words;
        }), qPrintable(onScreen() + u' ' + trace(day)));
        picture(QStringLiteral("start-up-") + held);
        QCOMPARE(day.office.release(), 1);
        // The ring going away is not enough by itself. The first article key must be on screen as
        // well, which shows that start-up finished instead of merely dropping its overlay.
        QVERIFY2(waitUntil([] { return !busyOverlay() && shown(QStringLiteral("article-cell-0")); }), qPrintable(onScreen()));
    }

    // While the server cannot be reached the sale screen says so on its status line, until the server answers again.
    void anUnreachableServerIsSaid()
    {
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        QVERIFY2(signedIn(program, day), qPrintable(onScreen() + u' ' + trace(day)));
        // Start-up reads have to be over before the POS.Get requests are counted below. A late one
        // would raise the count, or use up the dropped answer meant for the read after the tap.
        QVERIFY(waitUntil([] { return !busyOverlay(); }));
        const QString unreachable = PosText::current().ui(QStringLiteral("serverUnreachable"));
        const qsizetype reads = day.requests("POS.Get").size();
        // The insert and the read that follows it are both dropped. Each is a one-off, so the
        // server is reachable again for the next tap without any further set-up.
        day.office.answerOnce(QStringLiteral("POS.Insert"), BackOfficeReply::dropped(true));
        day.office.answerOnce(QStringLiteral("POS.Get"), BackOfficeReply::dropped(true));

        QVERIFY(press(QStringLiteral("article-cell-0")));
        // Waiting for a new POS.Get besides the status text makes sure that the dropped read has
        // been asked for. Otherwise it could still be pending when the next tap is made, and fail
        // that one.
        QVERIFY2(waitUntil([&] {
            return day.requests("POS.Get").size() > reads && boxText(QStringLiteral("status-line")) == unreachable;
        }), qPrintable(boxText(QStringLiteral("status-line")) + u' ' + trace(day)));
        // The change that found no server left the ticket.
        QVERIFY(waitUntil([] { return ticketLines().isEmpty(); }));
        picture(QStringLiteral("unreachable"));

        // The server answers the next tap: the status line no longer says it is out of reach.
        QVERIFY2(addArticles({1}), qPrintable(ticketLines().join(u'|') + u' ' + trace(day)));
        QCOMPARE(ticketLines(), QStringList{"1. Artigo A2"});
        QVERIFY(boxText(QStringLiteral("status-line")) != unreachable);
    }

    // A table terminal: the table chosen on the table selector, its lines, the close, and the table free again.
    void tableTerminalSale()
    {
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::restaurante);
        QVERIFY2(signedIn(program, day), qPrintable(onScreen() + u' ' + trace(day)));

        QVERIFY(press(QStringLiteral("position-control")));
        QWidget *table = await(QStringLiteral("table-selector-table-5"));
        if (!table)
            picture(QStringLiteral("no-selector"));
        QVERIFY2(table, qPrintable(onScreen()));
        // Table 6 is left untouched, so the part of its name after the first comma serves as the
        // wording for a free table. From "Mesa 06, X" the section from 1 on, trimmed, is X. Table
        // 5 is compared with it here and again after the close.
        const QString free = await(QStringLiteral("table-selector-table-6"))->accessibleName().section(u',', 1).trimmed();
        QCOMPARE(table->accessibleName(), QStringLiteral("Mesa 05, ") + free);
        QVERIFY(press(QStringLiteral("table-selector-table-5")));
        // The choice takes effect after the key press returns, so the articles must wait until the
        // sale screen shows the table. The box pads the number to 05, while the inserts below send
        // plain 5.
        QVERIFY2(waitUntil([] { return boxText(QStringLiteral("position-control")) == u"05"; }),
                 qPrintable(onScreen() + u' ' + boxText(QStringLiteral("position-control"))));

        QVERIFY2(addArticles({0, 1}), qPrintable(onScreen() + u' ' + trace(day)));
        for (const auto &insert : day.requests("POS.Insert"))
            QCOMPARE(day.value(insert, "Table"), QStringLiteral("5"));
        // The selector shows the table taken, with its total; going back keeps the ticket.
        QVERIFY(press(QStringLiteral("position-control")));
        // The table key is looked up anew on each pass and tested for null, since it may not be on
        // screen yet. The total is that of the two articles, 3,00.
        QVERIFY(waitUntil([] {
            auto *five = shown(QStringLiteral("table-selector-table-5"));
            return five && five->accessibleName() == u"Mesa 05, 3,00 €";
        }));
        QVERIFY(press(QStringLiteral("table-selector-back")));
        QVERIFY(await(QStringLiteral("classic-pos-screen")));
        QCOMPARE(ticketLines().size(), 2);

        QVERIFY(press(QStringLiteral("key-Quick")));
        QVERIFY2(await(QStringLiteral("invoice-preview")), qPrintable(onScreen() + u' ' + trace(day)));
        const auto closes = day.requests("POS.Close");
        QCOMPARE(closes.size(), 1);
        // The close names its ticket through the request's query, which must equal the talao the
        // back office gave that ticket. The model still holds the ticket after it has been closed.
        QCOMPARE(closes[0].query, day.office.model.tickets.first().talao);
        const QByteArray bytes = printFromPreview(program);
        checkReceipt(bytes, QStringLiteral("1"), QStringLiteral("3,00"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(backAtAnEmptySale(), qPrintable(onScreen()));
        // Closing empties the ticket but keeps the terminal at table 05, ready for another order
        // there.
        QVERIFY(waitUntil([] { return boxText(QStringLiteral("position-control")) == u"05"; }));

        // The table is free again.
        QVERIFY(press(QStringLiteral("position-control")));
        QVERIFY(await(QStringLiteral("classic-terminal-selector")));
        // The selector may open before it has the new table state, so the name is polled until it
        // matches the free wording taken from table 6 at the start.
        QVERIFY(waitUntil([&] {
            auto *five = shown(QStringLiteral("table-selector-table-5"));
            return five && five->accessibleName() == QStringLiteral("Mesa 05, ") + free;
        }));
        QVERIFY(press(QStringLiteral("table-selector-back")));
        QVERIFY(await(QStringLiteral("classic-pos-screen")));
    }

    // The customer: Entidades, a search, the pick; the customer goes onto the ticket, and the close sends it again.
    void customerOnTheTicket()
    {
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        QVERIFY2(signedIn(program, day), qPrintable(onScreen() + u' ' + trace(day)));
        QVERIFY(addArticles({0}));

        QVERIFY(press(QStringLiteral("command-entities")));
        auto *search = await<QLineEdit>(QStringLiteral("entity-search-field"));
        QVERIFY2(search, qPrintable(onScreen()));
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("lop"));
        QVERIFY2(press(QStringLiteral("entity-row-select-0")), qPrintable(onScreen() + u' ' + trace(day)));
        QVERIFY(await(QStringLiteral("classic-pos-screen")));
        // The first query already carries the full text, so no search went out for "l" or "lo",
        // nor an empty one when the page opened.
        QCOMPARE(day.requests("Entity.Query").first().query, std::optional<QString>(QStringLiteral("lop")));
        // Picking the customer sends the tax id at once, because the article added earlier means
        // that the ticket already exists. taxIdBeforeTheFirstArticle covers the case where it does
        // not.
        QVERIFY(waitUntil([&] { return day.requests("Pos.Vat").size() == 1; }));
        QCOMPARE(day.value(day.requests("Pos.Vat").first(), "Entity"), QStringLiteral("31"));
        QCOMPARE(day.value(day.requests("Pos.Vat").first(), "VatNumber"), QStringLiteral("501964843"));
        QVERIFY2(waitUntil([] {
            auto *customer = shown(QStringLiteral("customer-box"));
            return customer && customer->accessibleName().contains(u"501964843");
        }), qPrintable(shown(QStringLiteral("customer-box")) ? shown(QStringLiteral("customer-box"))->accessibleName() : QString()));

        QVERIFY(press(QStringLiteral("key-Quick")));
        QVERIFY2(await(QStringLiteral("invoice-preview")), qPrintable(onScreen() + u' ' + trace(day)));
        const auto vats = day.requests("Pos.Vat");
        // One Pos.Vat comes from the pick and one from the close. The second must repeat the same
        // customer and also name table 0, position 00.
        QCOMPARE(vats.size(), 2);
        QCOMPARE(day.value(vats[1], "Entity"), QStringLiteral("31"));
        QCOMPARE(day.value(vats[1], "VatNumber"), QStringLiteral("501964843"));
        QCOMPARE(day.value(vats[1], "Table"), QStringLiteral("0"));
        QCOMPARE(day.value(vats[1], "Position"), QStringLiteral("00"));
        const auto closes = day.requests("POS.Close");
        QCOMPARE(closes.size(), 1);
        QCOMPARE(day.value(closes[0], "Contribuinte"), QStringLiteral("501964843"));
        QCOMPARE(day.value(closes[0], "Nome"), QStringLiteral("Ana Lopes"));
        // The tax id went to the ticket before the tender and the close.
        const QStringList order = CloseFixture::trace(day.office);
        // The last Pos.Vat is compared with the first tender, so no tax id may follow a payment.
        // If no tender were sent, indexOf would give -1 and the check would fail instead of
        // passing unnoticed.
        QVERIFY(order.lastIndexOf(QStringLiteral("Pos.Vat")) < order.indexOf(QStringLiteral("POS.Payment.Add")));
        checkReceipt(printFromPreview(program), QStringLiteral("1"), QStringLiteral("1,50"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(backAtAnEmptySale(), qPrintable(onScreen()));
    }

    // A new customer that the server refuses by its status: the form stays with what was typed and says why; once the
    // server takes it, the list is back.
    void newCustomerRefusedByTheServer()
    {
        FlowBackOffice day;
        // Wraps rows of name and value pairs as a SOAP result named SX, the shape that the lookups
        // and Entity.Create are answered in here.
        const auto sx = [](const QList<QList<QPair<QString, QString>>> &rows) {
            return BackOfficeReply::soapResult(QStringLiteral("SX"), BackOffice::rowsXml(rows));
        };
        // Each lookup is given one row, which is enough for the form to have something to offer in
        // its lists, such as the Estado box that is waited for below.
        day.office.answer(QStringLiteral("Lookup.Country"), sx({{{"Pais", "PT"}, {"Descricao", "Portugal"}}}));
        day.office.answer(QStringLiteral("Lookup.Activity"), sx({{{"Actividade", "00"}, {"Descricao", "Geral"}}}));
        day.office.answer(QStringLiteral("Lookup.EntityType"), sx({{{"Tipo_Entidade", "C"}, {"Descricao", "Cliente"}}}));
        day.office.answer(QStringLiteral("Lookup.PriceType"), sx({{{"Tipo_Preco", "-"}, {"Descricao", "Normal"}}}));
        day.office.answer(QStringLiteral("Lookup.PaymentTerm"), sx({{{"Prazo_Pagamento", "30"}, {"Descricao", "30 dias"}}}));
        day.office.answer(QStringLiteral("Lookup.Vat"), sx({{{"Codigo_Iva_Empresa", "23"}, {"Descricao", "Normal"}}}));
        day.office.answer(QStringLiteral("Lookup.State"), sx({{{"Estado", "11"}, {"Descricao", "Lisboa"}}}));
        day.office.answer(QStringLiteral("Lookup.City"), sx({{{"Municipio", "1106"}, {"Descricao", "Lisboa"}}}));
        // The refusal arrives in an ordinary, well-formed answer: Entidade 0, Status NOK and a
        // reason in Erro. The program has to read those fields to notice it, as nothing fails at
        // transport level.
        day.office.answerOnce(QStringLiteral("Entity.Create"),
                              sx({{{"Entidade", "0"}, {"Status", "NOK"}, {"Erro", "Contribuinte duplicado"}}}));
        // This standing answer applies once the one-off refusal has been used, so the first save
        // is turned down and the second creates entity 40.
        day.office.answer(QStringLiteral("Entity.Create"), sx({{{"Entidade", "40"}, {"Confirmado", "1"}}}));
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        QVERIFY2(signedIn(program, day), qPrintable(onScreen() + u' ' + trace(day)));

        QVERIFY(press(QStringLiteral("command-entities")));
        QVERIFY(press(QStringLiteral("entity-new")));
        // Typing starts once the Estado list has entries, which shows that lookup answers have
        // reached the form and not merely that the form is open.
        QVERIFY2(waitUntil([] {
            auto *states = shown<QComboBox>(QStringLiteral("entity-lookup-Estado"));
            return states && states->count() > 0;
        }), qPrintable(onScreen() + u' ' + trace(day)));
        // The first of each pair completes the object name of an input, so Nome is typed into
        // entity-field-Nome.
        for (const auto &[key, value] : QList<std::pair<QString, QString>>{{"Nome", "Loja Nova"}, {"Morada1", "Rua 5"},
                                                                           {"Localidade", "Lisboa"}, {"Codigo_Postal", "1100"},
                                                                           {"Descricao_Postal", "Lisboa"}}) {
            auto *field = await<QLineEdit>(QStringLiteral("entity-field-") + key);
            QVERIFY2(field, qPrintable(key));
            field->setFocus();
            QTest::keyClicks(field, value);
        }
        QVERIFY(press(QStringLiteral("entity-form-save")));
        // The message expected is the program's own failure text, a space, and the server's Erro
        // unchanged, so the operator sees the actual reason.
        const QString refused = PosText::current().ui(QStringLiteral("entitySaveFailed")) + QStringLiteral(" Contribuinte duplicado");
        QVERIFY2(waitUntil([&] {
            auto *line = shown<QLabel>(QStringLiteral("entity-form-save-error"));
            return line && line->text() == refused;
        }), qPrintable(onScreen() + u' ' + trace(day)));
        // One request shows that a refusal is not retried automatically. The name still in its
        // field and the absent search panel show that the form stayed open.
        QCOMPARE(day.requests("Entity.Create").size(), 1);
        QCOMPARE(await<QLineEdit>(QStringLiteral("entity-field-Nome"))->text(), QStringLiteral("Loja Nova"));
        QVERIFY(!shown(QStringLiteral("entity-search-panel")));

        // Nothing is typed again before the second save, so it depends on the form having kept its
        // contents.
        QVERIFY(press(QStringLiteral("entity-form-save")));
        QVERIFY2(await(QStringLiteral("entity-search-panel")), qPrintable(onScreen() + u' ' + trace(day)));
        QCOMPARE(day.requests("Entity.Create").size(), 2);
    }

    // Table zero with an empty ticket: the tax id is typed in the customer box before the first article. It stays
    // in the box, goes to the ticket once the article has given the ticket a number, and the document Quick issues
    // carries it.
    void taxIdBeforeTheFirstArticle()
    {
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        QVERIFY2(signedIn(program, day), qPrintable(onScreen() + u' ' + trace(day)));
        // Gives an empty string when the box is not on screen, so the waits and failure messages
        // can use it without a null check.
        const auto customerBox = [] {
            auto *customer = shown(QStringLiteral("customer-box"));
            return customer ? customer->accessibleName() : QString();
        };

        QVERIFY(press(QStringLiteral("customer-box")));
        auto *field = await<QLineEdit>(QStringLiteral("customer-vat"));
        QVERIFY2(field, qPrintable(onScreen()));
        field->setFocus();
        typeInto(field, QStringLiteral("123456789"));
        // Return confirms the entry; the wait that follows then looks for the number in the
        // customer box itself, not in the input field.
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY2(waitUntil([&] { return customerBox().contains(u"123456789"); }), qPrintable(customerBox()));
        QVERIFY(day.requests("Pos.Vat").isEmpty()); // the ticket has no number yet

        QVERIFY2(addArticles({0}), qPrintable(onScreen() + u' ' + trace(day)));
        // The insert gives the ticket its number, and the tax id kept until then follows without
        // further input. A count of exactly one rules out sending it twice.
        QVERIFY2(waitUntil([&] { return day.requests("Pos.Vat").size() == 1; }), qPrintable(trace(day)));
        const BackOfficeRequest sent = day.requests("Pos.Vat").first();
        QCOMPARE(sent.query, std::optional<QString>(day.office.model.tickets.first().talao));
        QCOMPARE(day.value(sent, "VatNumber"), QStringLiteral("123456789"));
        // The box is checked again after the exchange with the server, since showing the server's
        // ticket must not wipe the customer typed earlier.
        QVERIFY2(customerBox().contains(u"123456789"), qPrintable(customerBox()));

        QVERIFY(press(QStringLiteral("key-Quick")));
        QVERIFY2(await(QStringLiteral("invoice-preview")), qPrintable(onScreen() + u' ' + trace(day)));
        const auto closes = day.requests("POS.Close");
        QCOMPARE(closes.size(), 1);
        QCOMPARE(day.value(closes[0], "Contribuinte"), QStringLiteral("123456789"));
        QVERIFY(press(QStringLiteral("preview-back")));
        QVERIFY2(backAtAnEmptySale(), qPrintable(onScreen()));
        // The tax id belongs to the sale just closed. If it stayed in the box, the next customer's
        // document would carry it.
        QVERIFY(!customerBox().contains(u"123456789"));
    }

    // A tap the sale screen cannot take says why on the status line, and what cannot be used goes: a quantity that
    // is not whole on table zero is cleared from the keypad, so that the next tap enters the article.
    void refusedTapIsShown()
    {
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        QVERIFY2(signedIn(program, day), qPrintable(onScreen() + u' ' + trace(day)));
        // The three keys build 2,5 in the quantity field. Waiting for that text makes sure that
        // the tap below is made with the full quantity, not with the 2 alone.
        for (const QString &key : {QStringLiteral("key-2"), QStringLiteral("key-comma"), QStringLiteral("key-5")})
            QVERIFY(press(key));
        QVERIFY2(waitUntil([] { return boxText(QStringLiteral("field-quantity")) == u"2,5"; }),
                 qPrintable(boxText(QStringLiteral("field-quantity"))));

        QVERIFY(press(QStringLiteral("article-cell-0")));
        const QString refusal = QStringLiteral("O contrato SOAP atual aceita quantidades inteiras positivas.");
        QVERIFY2(waitUntil([&] { return boxText(QStringLiteral("status-line")) == refusal; }),
                 qPrintable(boxText(QStringLiteral("status-line")) + u' ' + trace(day)));
        // The field must be empty by the time the refusal shows, otherwise the next tap would be
        // turned down for the same 2,5. No insert is recorded, so the refusal comes from the
        // program and not from the server.
        QCOMPARE(boxText(QStringLiteral("field-quantity")), QString());
        QVERIFY(day.requests("POS.Insert").isEmpty());

        // The next tap goes through.
        QVERIFY2(addArticles({0}), qPrintable(onScreen() + u' ' + trace(day)));
        QCOMPARE(day.requests("POS.Insert").size(), 1);
        // With the keypad cleared, a tap means one unit. The accepted tap also empties the status
        // line, so the old refusal does not linger beside a good ticket.
        QCOMPARE(day.value(day.requests("POS.Insert").first(), "Quantity"), QStringLiteral("1"));
        QVERIFY2(boxText(QStringLiteral("status-line")).isEmpty(), qPrintable(boxText(QStringLiteral("status-line"))));
    }

    // A partial close: the line picker, a document of one line, and the rest closed after it.
    void partialClose()
    {
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        QVERIFY2(signedIn(program, day), qPrintable(onScreen() + u' ' + trace(day)));
        QVERIFY(addArticles({0, 1}));

        QVERIFY(press(QStringLiteral("key-Fechar")));
        QVERIFY(await(QStringLiteral("classic-payment-screen")));
        QVERIFY(seriesListed(day, 1));
        QVERIFY(press(QStringLiteral("payment-partial")));
        QVERIFY2(await(QStringLiteral("partial-close-screen")), qPrintable(onScreen()));
        // One press on the first row's plus key picks one unit of article A1, worth 1,50 of the
        // 3,00 on the ticket.
        QVERIFY(press(QStringLiteral("partial-plus-0")));
        QVERIFY(press(QStringLiteral("partial-continue")));
        // Back on the payment screen, which proposes the amount of the chosen line.
        QVERIFY(waitUntil([] {
            return boxText(QStringLiteral("payment-amount-display")) == u"1,50";
        }));
        // Pressed after the display has changed to 1,50, so that the close acts on the chosen line
        // and not on the whole ticket.
        QVERIFY(press(QStringLiteral("payment-close")));
        QVERIFY2(await(QStringLiteral("invoice-preview")),
                 qPrintable(onScreen() + u' ' + boxText(QStringLiteral("status-line")) + u' ' + trace(day)));

        const auto partials = day.requests("POS.PartialClose");
        QVERIFY2(partials.size() == 1, qPrintable(trace(day)));
        QCOMPARE(partials[0].values("Numero_Linha"), QStringList{"1"});
        QCOMPARE(day.value(partials[0], "Doc_Type"), QStringLiteral("TK"));
        QVERIFY(day.requests("POS.Payment.Add").isEmpty());
        checkReceipt(printFromPreview(program), QStringLiteral("1"), QStringLiteral("1,50"));
        if (QTest::currentTestFailed())
            return;

        // The rest stays on the ticket, and closes with a further Quick.
        QVERIFY(await(QStringLiteral("classic-pos-screen")));
        QVERIFY(waitUntil([] { return ticketLines() == QStringList{"1. Artigo A2"}; }));
        QVERIFY(press(QStringLiteral("key-Quick")));
        QVERIFY2(await(QStringLiteral("invoice-preview")), qPrintable(onScreen() + u' ' + trace(day)));
        // The partial document went through POS.PartialClose, so the Quick for the remainder is
        // the first POS.Close. Its receipt is number 2, following the partial one, and the two
        // amounts of 1,50 add up to the original 3,00.
        QCOMPARE(day.requests("POS.Close").size(), 1);
        checkReceipt(printFromPreview(program), QStringLiteral("2"), QStringLiteral("1,50"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(backAtAnEmptySale(), qPrintable(onScreen()));
    }

    // The reports, each shown and printed; then the history: the document just issued found, reopened into the
    // preview, and left.
    void reportsAndHistory()
    {
        FlowBackOffice day;
        // The answer is worked out from each request, so the id asked for appears in the row: a
        // query of 4 gives Relatório 4. A request without a query gives an empty id.
        day.office.answerWith(QStringLiteral("Pos.Report"), [](const BackOfficeRequest &request) {
            const QString id = request.query.value_or(QString());
            return inlineRows({{{"Descricao_Tipo_Documento", QStringLiteral("Relatório %1").arg(id)}, {"Total", "3,00"}}});
        });
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        QVERIFY2(signedIn(program, day), qPrintable(onScreen() + u' ' + trace(day)));
        QVERIFY(addArticles({0, 1}));
        QVERIFY(press(QStringLiteral("key-Quick")));
        QVERIFY(await(QStringLiteral("invoice-preview")));
        // This sale gives the history its one document, and its receipt is the 1 in the connection
        // count at the end.
        QVERIFY(!printFromPreview(program).isEmpty());
        QVERIFY(backAtAnEmptySale());

        QVERIFY(press(QStringLiteral("command-reports")));
        QVERIFY2(await(QStringLiteral("report-screen")), qPrintable(onScreen()));
        QStringList printedTitles;
        // Walks the report chips from 1 upwards and stops at the first number not on screen, so
        // added reports are covered without changing the test as long as their numbers have no
        // gap.
        for (int id = 1;; ++id) {
            auto *chip = shown<QAbstractButton>(QStringLiteral("report-chip-%1").arg(id));
            if (!chip)
                break;
            QVERIFY(press(chip->objectName()));
            QVERIFY2(await(QStringLiteral("report-print")), qPrintable(onScreen()));
            // Taken before the print key is pressed, so the wait can tell this report's connection
            // from the earlier ones. The connection must also be closed, since until then the
            // bytes received may be incomplete.
            const qsizetype before = program.printer.connections().size();
            QVERIFY(press(QStringLiteral("report-print")));
            QVERIFY(waitUntil([&] {
                return program.printer.connections().size() == before + 1 && program.printer.connections().last().closed;
            }));
            const EscPosTicket printed = receipt(program.printer.connections().last().received);
            QVERIFY2(printed.error.isEmpty(), qPrintable(printed.error));
            QVERIFY(!printed.texts().isEmpty());
            printedTitles << printed.texts().first().trimmed();
            // The chip's text has a number in front and the printed title does not. Taking the
            // part after the first ". " turns "4. X" into X, which must be the first text on the
            // paper.
            QCOMPARE(printedTitles.last(), chip->text().section(QStringLiteral(". "), 1).trimmed());
            // Above zero means that a cut was found and that something was printed ahead of it; a
            // missing cut would give -1.
            QVERIFY(printed.indexOf(EscPosItem::Kind::cut) > 0);
        }
        // Keeps the loop from passing without having tested anything: had the first chip been
        // missing, it would have ended at once with no titles.
        QVERIFY2(printedTitles.size() >= 4, qPrintable(printedTitles.join(u'|')));
        QStringList asked;
        for (const auto &request : day.requests("Pos.Report"))
            asked << request.query.value_or(QString());
        QVERIFY2(asked.contains(u"4"), qPrintable(asked.join(u' ')));
        QVERIFY(press(QStringLiteral("report-back")));
        QVERIFY(await(QStringLiteral("classic-pos-screen")));

        QVERIFY(press(QStringLiteral("command-history")));
        QVERIFY2(await(QStringLiteral("history-screen")), qPrintable(onScreen()));
        auto *card = await(QStringLiteral("history-card-0"));
        QVERIFY2(card, qPrintable(onScreen() + u' ' + trace(day)));
        // One sale was made, so there must be exactly one card. Printing the reports adds no
        // document to the history.
        QVERIFY(!shown(QStringLiteral("history-card-1")));
        QVERIFY(press(QStringLiteral("history-card-0")));
        QVERIFY2(await(QStringLiteral("invoice-preview")), qPrintable(onScreen() + u' ' + trace(day)));
        QVERIFY(press(QStringLiteral("preview-back")));
        QVERIFY(await(QStringLiteral("history-screen")));
        QVERIFY(press(QStringLiteral("history-back")));
        QVERIFY(await(QStringLiteral("classic-pos-screen")));

        // One connection for the receipt and one for each report: five reports would make six.
        // Reopening the document from the history and leaving the preview prints nothing.
        QCOMPARE(program.printer.connections().size(), 1 + printedTitles.size());
    }
};

// Supplies main() with the application object that the widgets need and runs the slots above. The
// moc include after it is required because a class with Q_OBJECT is defined in this source file
// instead of a header.
QTEST_MAIN(TstFlowsClassic)
#include "tst_flows_classic.moc"
