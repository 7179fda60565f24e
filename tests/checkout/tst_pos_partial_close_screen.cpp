/*
 * Drives the partial-close picker at two levels: the state alone, through key steps and the
 * figures derived from them, and the whole page, opened on a navigator and operated by taps. State
 * tests build lines from the server's decimal-comma texts, step quantities with _change and read
 * back amounts, the continue rule and the resulting lines. Page tests open the picker above
 * another route, find widgets by object names that end in the line's index, tap them, and only
 * then wait for the result, because a tap on continue or back is what ends the wait.
 */
#include "money_printing.h"
#include "payment_fixture.h"
#include "pos_partial_close_contract.h"
#include "pos_partial_close_screen.h"
#include "sync_await.h"
#include "test_context.h"
#include "widget_actions.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace PaymentFixture;

// The partial-close line picker: quantity steps, totals, the continue rule and the lines it gives back.
class TstPosPartialCloseScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Steps of 1 within 0 .. the line's quantity; from a fractional top the steps keep the fraction.
    void fractionalSteps()
    {
        const LinhaPos half = line("1", "Vinho a copo", "2,5", "4", "10");
        _PosPartialCloseScreenState state({half});
        QStringList up;
        for (int i = 0; i < 4; ++i) {
            // Going up, 1 and 2 are followed by 2,5, since 3 would pass the line's quantity; the
            // fourth press changes nothing.
            state._change(half, +1);
            up << state.chosenQuantity(half).displayText();
        }
        // Whole quantities print without decimals and fractional ones with three, hence "2" next
        // to "2,500".
        QCOMPARE(up, QStringList({"1", "2", "2,500", "2,500"}));
        QStringList down;
        for (int i = 0; i < 4; ++i) {
            // Going down starts from 2,5, so the steps give 1,5 and 0,5; the next would be -0,5
            // and is held at 0.
            state._change(half, -1);
            down << state.chosenQuantity(half).displayText();
        }
        QCOMPARE(down, QStringList({"1,500", "0,500", "0", "0"}));
        // A line stepped back to 0 must leave no entry behind, so an empty container means that
        // nothing is chosen.
        QVERIFY(state.selectedQuantities.isEmpty());
    }

    // Qt Test runs continueRule once for each row here. The rows cover nothing, a part and
    // everything; only a part counts as a partial close.
    void continueRule_data()
    {
        QTest::addColumn<QList<int>>("plus"); // presses of the plus key, per line
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing chosen") << QList<int>{0, 0} << false;
        QTest::newRow("one of two lines") << QList<int>{1, 0} << true;
        QTest::newRow("both lines: everything") << QList<int>{1, 1} << false;
    }

    void continueRule()
    {
        // The fetched name and type must match a column of the data function, otherwise the row
        // fails at run time.
        QFETCH(QList<int>, plus);
        QFETCH(bool, enabled);
        // Both lines have quantity 1, so a single press takes a whole line: {1, 0} leaves the
        // second one open, while {1, 1} leaves nothing open.
        const QList<LinhaPos> lines{line("1", "Café", "1", "1", "1"), line("2", "Nata", "1", "1,2", "1,2")};
        _PosPartialCloseScreenState state(lines);
        for (int i = 0; i < lines.size(); ++i)
            for (int n = 0; n < plus.at(i); ++n)
                state._change(lines.at(i), +1);
        QCOMPARE(state.canContinue(), enabled);
    }

    // One line of quantity 2: half of it may go, all of it may not.
    void oneLineOfTwo()
    {
        const LinhaPos two = line("1", "Sumo", "2", "2", "4");
        _PosPartialCloseScreenState state({two});
        state._change(two, +1);
        QVERIFY(state.canContinue());
        // The second press reaches the full quantity of the only line, so nothing would stay open
        // and continuing is refused again.
        state._change(two, +1);
        QVERIFY(!state.canContinue());
    }

    // Lines without quantity or without price and total are not offered.
    void eligibleLines()
    {
        // Only the third line passes. The fourth has a price and a total, so its negative quantity
        // alone is what keeps it out.
        _PosPartialCloseScreenState state({line("1", "Sem quantidade", "0", "2", "0"),
                                           line("2", "Oferta", "1", "0", "0"), line("3", "Pão", "2", "0,5", "1"),
                                           line("4", "Devolvido", "-1", "2", "-2")});
        QCOMPARE(state.eligibleLines().size(), 1);
        QCOMPARE(state.eligibleLines().first().descricao(), QStringLiteral("Pão"));
        _PosPartialCloseScreenState empty({line("1", "Oferta", "1", "0", "0")});
        QVERIFY(empty.eligibleLines().isEmpty());
        // With no line to offer there is nothing to choose, and the continue rule has to answer
        // false for an empty list too.
        QVERIFY(!empty.canContinue());
    }

    // 1 of 3 on a line total of 10: a third of it in whole cents, as it is charged; the result carries the line's
    // own quantity.
    void amounts()
    {
        const QList<LinhaPos> lines{line("1", "Prato", "3", "3,333", "10"), line("2", "Vinho", "1", "5", "5")};
        _PosPartialCloseScreenState state(lines);
        state._change(lines.at(0), +1);
        // 10,00 x 1/3 is 3,333..., which becomes 333 cents.
        QCOMPARE(state.selectedAmount(), Money::fromCents(333));
        // The open amount covers every line, chosen or not: 10,00 + 5,00 - 3,33 = 11,67.
        QCOMPARE(state.openAmount(), Money::fromCents(1167));
        // Counts the lines with a chosen quantity, not the two that are listed.
        QCOMPARE(state.lineCount(), 1);
        const QList<PosPartialCloseLine> result = state._selectedLines();
        QCOMPARE(result.size(), 1);
        QCOMPARE(result.first().quantity(), Quantity::whole(1));
        // The original quantity travels with the chosen one, so whoever receives the result can
        // tell 1 of 3 from a whole line.
        QCOMPARE(result.first().originalQuantity(), Quantity::whole(3));
        QCOMPARE(result.first().numeroLinha(), QStringLiteral("1"));
    }

    // The amounts of one chosen unit as the server's texts give the line's quantity and total.
    void amountsOfTheTexts_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("open");
        // 10 / 2,5 = 4,00 for one unit. The test gives every row a unit price of 1, so the
        // expected figures can only come from the line's total and quantity.
        QTest::newRow("a quantity with a decimal comma") << "2,5" << "10" << "4,00" << "6,00";
        // The point separates thousands and the comma decimals: 1234,50 / 2 = 617,25.
        QTest::newRow("a total with a thousands point") << "2" << "1.234,50" << "617,25" << "617,25";
        // The blank is dropped and the quantity reads as 10, so one unit is 20 / 10 = 2,00.
        QTest::newRow("blanks inside the quantity") << "1 0" << "20" << "2,00" << "18,00";
        // 0,10 / 3 = 0,0333... rounds down to 0,03, and the rest of the total, 0,07, stays open,
        // so the two parts still add up.
        QTest::newRow("a share below half a cent") << "3" << "0,10" << "0,03" << "0,07";
        // 0,01 / 2 is exactly half a cent and rounds up to 0,01, which leaves nothing open.
        QTest::newRow("a share of exactly half a cent") << "2" << "0,01" << "0,01" << "0,00";
        // The chosen share keeps its sign, -4 / 2 = -2,00. What remains would be -2,00 as well,
        // but the open amount stops at 0.
        QTest::newRow("a negative total: nothing stays open below 0") << "2" << "-4" << "-2,00" << "0,00";
    }
    void amountsOfTheTexts()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, total);
        QFETCH(QString, selected);
        QFETCH(QString, open);
        const LinhaPos chosen = line("1", "Prato", quantity, "1", total);
        _PosPartialCloseScreenState state({chosen});
        state._change(chosen, +1);
        // Checked before the amounts, so that a misread quantity shows up here and not as a
        // puzzling figure below.
        QCOMPARE(state.chosenQuantity(chosen), Quantity::whole(1));
        QCOMPARE(state.selectedAmount().text(), selected);
        QCOMPARE(state.openAmount().text(), open);
    }

    // A line without the server's line numbers stays listed and open but
    // cannot be chosen, and the page says why; what can be chosen is what the close request takes.
    void linesTheCloseRefuses_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("documentLine");
        QTest::addColumn<QString>("quantity");
        // A document line number of blanks only counts as missing, just like the empty text in the
        // next row.
        QTest::newRow("no document line number") << "2" << " " << "1";
        QTest::newRow("no line number") << "" << "D2" << "1";
    }
    void linesTheCloseRefuses()
    {
        QFETCH(QString, number);
        QFETCH(QString, documentLine);
        QFETCH(QString, quantity);
        TestContext context;
        // Gives the navigator a page for the picker to lie on.
        context.navigator->push(new QWidget, QStringLiteral("payment"));
        const QList<LinhaPos> lines{line("1", "Prato", "1", "5", "5"),
                                    LinhaPos({.numeroLinha = number, .numeroLinhaDocumento = documentLine,
                                              .referencia = "V1", .descricao = "Vinho", .quantidade = quantity,
                                              .valor = "2", .valorLinhaTotal = "2"})};
        // The result is kept and not awaited yet: the page is already on top of the navigator and
        // has to be operated before there is an answer.
        auto picking = PosPartialCloseScreen::open(context.navigator.get(), QStringLiteral("12"), lines);
        auto *screen = qobject_cast<PosPartialCloseScreen *>(context.navigator->top());
        QVERIFY(screen);
        // Being listed and being choosable are separate rules: the line with the missing number
        // still counts as eligible.
        QCOMPARE(screen->state().eligibleLines().size(), 2);
        auto *why = screen->findChild<QLabel *>(QStringLiteral("partial-unavailable-1"));
        QVERIFY(why);
        QCOMPARE(why->text(), PosText::current().ui(QStringLiteral("partialLineUnavailable")));
        QVERIFY(!screen->findChild<QLabel *>(QStringLiteral("partial-unavailable-0")));
        auto *plus = screen->findChild<QWidget *>(QStringLiteral("partial-plus-1"));
        QVERIFY(!plus->isEnabled());
        // Steps the state directly, past the disabled key, to show that the state itself refuses
        // the line and does not rely on the widget.
        screen->state()._change(screen->state().eligibleLines().at(1), +1);
        QVERIFY(screen->state().selectedQuantities.isEmpty());

        // The line that can be chosen is all there is to choose; the other stays open, so it is a partial close.
        tap(screen->findChild<QWidget *>(QStringLiteral("partial-plus-0")));
        auto *next = screen->findChild<QPushButton *>(QStringLiteral("partial-continue"));
        QVERIFY(next->isEnabled());
        tap(next);
        const auto chosen = syncAwait(std::move(picking));
        QVERIFY(chosen);
        QCOMPARE(chosen->size(), 1);
        // Puts each returned line to the request's own check, which ties what the picker lets
        // through to what the close accepts.
        for (const PosPartialCloseLine &picked : *chosen)
            QVERIFY(PosPartialCloseContract::acceptsLine(picked));
    }

    // The server's texts on a card are shown as they are written, markup and all.
    void markupIsShownAsText()
    {
        TestContext context;
        PosPartialCloseScreen screen(QStringLiteral("<i>12</i>"),
                                     {LinhaPos({.numeroLinha = "1", .numeroLinhaDocumento = "D1", .referencia = "<u>R1</u>",
                                                .descricao = "<b>Bife</b>", .quantidade = "2", .valor = "5",
                                                .valorLinhaTotal = "10", .flavours = "<img src=\"https://127.0.0.1:9/x.png\">"})});
        screen.resize(600, 500);
        QStringList plain;
        for (const QLabel *label : screen.findChildren<QLabel *>()) {
            // A QLabel left at its default format guesses whether a text is markup, so each label
            // that shows a tag must be set to plain text explicitly.
            if (label->text().contains(u'<')) {
                QCOMPARE(label->textFormat(), Qt::PlainText);
                plain << label->text();
            }
        }
        QVERIFY2(plain.contains(QStringLiteral("<b>Bife</b>")), qPrintable(plain.join(u'|')));
        QVERIFY(plain.contains(QStringLiteral("<img src=\"https://127.0.0.1:9/x.png\">")));
        // The reference and the title's number may be part of a longer label text, so these two
        // look for a fragment where the checks above compare the whole text.
        QVERIFY(std::any_of(plain.cbegin(), plain.cend(), [](const QString &t) { return t.contains(u"<u>R1</u>"); }));
        QVERIFY(std::any_of(plain.cbegin(), plain.cend(), [](const QString &t) { return t.contains(u"<i>12</i>"); }));
        // Drawn as text: the tags take room on the line, which they would not as markup.
        auto *description = screen.findChild<QLabel *>(QStringLiteral("partial-description-0"));
        QVERIFY(description);
        // "<b>Bife</b>" has seven characters more than "Bife"; rendered as bold text it would stay
        // well below twice the plain width.
        QVERIFY(description->sizeHint().width() > QFontMetrics(description->font()).horizontalAdvance(QStringLiteral("Bife")) * 2);
    }

    void keys_data()
    {
        QTest::addColumn<QString>("documentLine");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("key");
        // Both numbers are present here: the document line wins and loses its surrounding blanks.
        QTest::newRow("document line first") << " 7 " << "3" << "7";
        QTest::newRow("then the line number") << " " << " 3 " << "3";
        // The last resort joins three texts with bars, so two unnumbered lines that agree in all
        // three get the same key.
        QTest::newRow("else reference, description and price") << "" << "" << "R|Prato|2";
    }

    void keys()
    {
        QFETCH(QString, documentLine);
        QFETCH(QString, number);
        QFETCH(QString, key);
        const LinhaPos l({.numeroLinha = number, .numeroLinhaDocumento = documentLine, .referencia = "R",
                          .descricao = "Prato", .quantidade = "1", .valor = "2", .valorLinhaTotal = "2"});
        QCOMPARE(_PosPartialCloseScreenState::_key(l), key);
    }

    // The page: the summary follows the keys, continue gives the lines, going back gives nothing.
    void page()
    {
        TestContext context;
        context.navigator->push(new QWidget, QStringLiteral("payment"));
        const QList<LinhaPos> lines{line("1", "Prato do dia", "3", "3,333", "10"),
                                    LinhaPos({.numeroLinha = "2", .numeroLinhaDocumento = "D2", .referencia = "V1",
                                              .descricao = "Vinho tinto",
                                              .quantidade = "2,5", .valor = "2", .valorLinhaTotal = "5",
                                              .flavours = "Copo grande"})};
        auto picking = PosPartialCloseScreen::open(context.navigator.get(), QStringLiteral("12"), lines);
        auto *screen = qobject_cast<PosPartialCloseScreen *>(context.navigator->top());
        QVERIFY(screen);
        screen->resize(600, 700);
        auto *next = screen->findChild<QPushButton *>(QStringLiteral("partial-continue"));
        QVERIFY(!next->isEnabled());
        tap(screen->findChild<QWidget *>(QStringLiteral("partial-plus-0")));
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("partial-selected"))->text(), QStringLiteral("3,33 €"));
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("partial-open"))->text(), QStringLiteral("11,67 €"));
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("partial-lines"))->text(), QStringLiteral("1"));
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("partial-quantity-0"))->text(), QStringLiteral("1"));
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("partial-title"))->text(),
                 PosText::current().ui(QStringLiteral("partialIssue"), {{QStringLiteral("reference"), "12"}}));
        QVERIFY(next->isEnabled());
        // Three presses go 1, 2, 2,5 and take the whole second line. It is still a partial close,
        // because the first line has 2 of its 3 units left.
        for (int i = 0; i < 3; ++i)
            tap(screen->findChild<QWidget *>(QStringLiteral("partial-plus-1")));
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("partial-quantity-1"))->text(), QStringLiteral("2,500"));
        QCOMPARE(screen->findChild<QWidget *>(QStringLiteral("partial-line-1"))->property("chosen").toBool(), true);
        const QString folder = QStringLiteral(VELTARO_SHOTS_DIR);
        // Saving a picture does not create missing folders, so the folder is made first.
        QDir().mkpath(folder);
        screen->grab().save(folder + QStringLiteral("/partial-close.png"));

        tap(next);
        const auto chosen = syncAwait(std::move(picking));
        QVERIFY(chosen);
        QCOMPARE(chosen->size(), 2);
        // 2'500'000 millionths are 2,5. Chosen and original quantity agree because this line was
        // taken whole.
        QCOMPARE(chosen->at(1).quantity(), Quantity::fromMillionths(2'500'000));
        QCOMPARE(chosen->at(1).originalQuantity(), Quantity::fromMillionths(2'500'000));
        // Continuing has also taken the picker off the navigator, leaving the page beneath it.
        QCOMPARE(context.navigator->routeNames(), QStringList{"payment"});

        auto left = PosPartialCloseScreen::open(context.navigator.get(), QStringLiteral("12"), lines);
        auto *again = qobject_cast<PosPartialCloseScreen *>(context.navigator->top());
        QVERIFY(again->state().selectedQuantities.isEmpty()); // every opening starts from nothing chosen
        tap(again->findChild<QWidget *>(QStringLiteral("partial-back")));
        // Going back ends the wait with an empty result, which a caller can tell apart from a list
        // of lines.
        QVERIFY(!syncAwait(std::move(left)));
    }
};

// Supplies main and runs the private slots as tests. The include after it brings in the
// meta-object code, needed here because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TstPosPartialCloseScreen)
#include "tst_pos_partial_close_screen.moc"
