/*
 * Builds a ClassicPosScreen for one of four terminals, works it with taps and keys, and checks
 * what it shows and what it hands out. Inputs go in through the constructor and setInputs, and the
 * ticket through the ClassicTicketPanel that the inputs point to; entries, selections and hints
 * are read from screen.state(), outgoing actions from the ScreenRecorder. Where geometry is
 * compared with fixed rectangles the window is 970 x 600, at which the scale is 1 and widget
 * coordinates equal design coordinates. Tests that fix the time set the clock before they build
 * the screen.
 */
#include "classic_button.h"
#include "classic_pos_screen.h"
#include "classic_screen_fixture.h"
#include "classic_text_box.h"
#include "classic_ticket_lines_model.h"
#include "pos_text.h"
#include "test_context.h"
#include "widget_actions.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {
// Gives nullptr when no ClassicButton has that name, so callers pass names that exist on the
// screen they built.
ClassicButton *button(QWidget &screen, const QString &name)
{
    return screen.findChild<ClassicButton *>(name);
}

ClassicTextBox *box(QWidget &screen, const QString &name)
{
    return screen.findChild<ClassicTextBox *>(name);
}

// Finds the list by its base class, so the tests rest on the item view interface and not on the
// concrete view type.
QAbstractItemView *lineList(QWidget &screen)
{
    return screen.findChild<QAbstractItemView *>(QStringLiteral("ticket-lines"));
}

// The pixels a button's caption adds to its picture (the button drawn with and without its caption).
QRect captionPixels(ClassicButton *button)
{
    // The button is drawn twice, with its caption and with an empty one; sprite and frame are the
    // same in both, so a pixel that differs belongs to the caption.
    const QImage with = button->grab().toImage();
    const QString caption = button->text();
    button->setText(QString());
    const QImage without = button->grab().toImage();
    // Put back before the comparison, because the caller goes on using this button and reads its
    // text for the failure message.
    button->setText(caption);
    // Starts as a null rectangle and grows to the bounding box of the differing pixels. A caption
    // that drew nothing leaves it empty, which the caller tests for.
    QRect area;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                area |= QRect(x, y, 1, 1);
    return area;
}

} // namespace

class TstClassicPosScreen : public QObject
{
    Q_OBJECT
private slots:
    void regionsSitAtTheirRectangles_data()
    {
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("shown");
        // The flags in shown are read by the index of the terminal, so they must keep the order of
        // the terminals array below.
        struct Region
        {
            const char *name;
            QRect rect;
            // shown on mesaZero, restaurante, balcao, restaurante2
            std::array<bool, 4> shown;
        };
        // position-control and position-input share the corner (81, 90) and exclude each other:
        // the two restaurante terminals show the first, balcao the second and mesaZero neither.
        const Region regions[] = {
            {"classic-brand-header", {10, 4, 255, 70}, {1, 1, 1, 1}},
            {"operator", {14, 62, 250, 15}, {1, 1, 1, 1}},
            {"field-quantity-label", {285, 4, 35, 35}, {1, 1, 1, 1}},
            {"field-quantity", {322, 4, 48, 35}, {1, 1, 1, 1}},
            {"field-value", {412, 4, 48, 35}, {1, 1, 1, 1}},
            {"field-discount", {322, 45, 48, 35}, {1, 1, 1, 1}},
            {"field-reference-label", {375, 45, 35, 35}, {1, 1, 1, 1}},
            {"field-reference", {412, 45, 48, 35}, {1, 1, 1, 1}},
            {"command-insert", {480, 4, 75, 35}, {1, 1, 1, 1}},
            {"command-entities", {720, 4, 75, 35}, {1, 1, 1, 0}},
            {"command-products", {800, 4, 75, 35}, {1, 1, 1, 1}},
            {"command-keypad", {480, 45, 75, 35}, {1, 1, 1, 1}},
            {"command-copy", {560, 45, 75, 35}, {1, 1, 1, 0}},
            {"command-reports", {640, 45, 75, 35}, {1, 1, 1, 0}},
            {"command-history", {720, 45, 75, 35}, {1, 1, 1, 0}},
            {"command-others", {800, 45, 75, 35}, {1, 1, 1, 1}},
            {"clock", {885, 19, 76, 18}, {1, 1, 1, 1}},
            {"access-time", {885, 46, 76, 30}, {1, 1, 1, 1}},
            {"position-label", {14, 95, 65, 25}, {0, 1, 1, 1}},
            {"position-control", {81, 90, 52, 35}, {0, 1, 0, 1}},
            {"position-input", {81, 90, 80, 35}, {0, 0, 1, 0}},
            {"customer-box", {14, 130, 176, 35}, {1, 1, 1, 0}},
            {"customer-name", {14, 167, 250, 14}, {1, 1, 1, 0}},
            {"waiting-time", {14, 182, 250, 18}, {1, 1, 1, 1}},
            {"rule", {14, 205, 250, 1}, {1, 1, 1, 1}},
            {"ticket-panel", {0, 0, 280, 600}, {1, 1, 1, 1}},
            {"key-1", {284, 90, 55, 45}, {1, 1, 1, 1}},
            {"key-6", {404, 140, 55, 45}, {1, 1, 1, 1}},
            {"key-comma", {404, 240, 55, 45}, {1, 1, 1, 1}},
            {"key-multiply", {284, 290, 55, 45}, {1, 1, 1, 1}},
            {"key-Fechar", {344, 290, 55, 45}, {1, 1, 1, 1}},
            {"key-Quick", {404, 290, 55, 45}, {1, 1, 1, 0}},
            {"category-cell-0", {284, 340, 85, 45}, {1, 1, 1, 1}},
            {"category-cell-9", {374, 540, 85, 45}, {1, 1, 1, 1}},
            {"article-cell-0", {480, 90, 91, 95}, {1, 1, 1, 1}},
            {"article-cell-24", {864, 490, 91, 95}, {1, 1, 1, 1}},
            {"status-line", {480, 586, 475, 12}, {1, 1, 1, 1}},
        };
        // Crosses the terminals with the regions into rows named like "balcao clock", so a failure
        // names both the terminal and the region.
        const char *terminals[] = {"mesaZero", "restaurante", "balcao", "restaurante2"};
        for (int t = 0; t < 4; ++t)
            for (const Region &r : regions)
                QTest::addRow("%s %s", terminals[t], r.name)
                    << QString::fromLatin1(terminals[t]) << QString::fromLatin1(r.name) << r.rect << r.shown[t];
    }

    void regionsSitAtTheirRectangles()
    {
        QFETCH(QString, terminal);
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        QFETCH(bool, shown);
        ScreenRecorder recorder;
        ClassicPosInputs in = recorder.inputsFor(terminal);
        // Gives status-line a text, since the table expects that line to be visible on all four
        // terminals.
        in.statusMessage = QStringLiteral("Sem ligação");
        ClassicPosScreen screen(in);
        screen.resize(970, 600);
        screen.show();
        auto *child = screen.findChild<QWidget *>(name);
        QVERIFY2(child, qPrintable(name));
        // Asks for visibility up to the screen, so a hidden parent in between counts as hidden
        // too. A region that is not shown must still exist as a widget, but its geometry is left
        // unchecked.
        QCOMPARE(child->isVisibleTo(&screen), shown);
        if (shown)
            QCOMPARE(child->geometry(), rect);
    }

    void entryOnlyTerminal()
    {
        ScreenRecorder recorder;
        ClassicPosScreen screen(recorder.inputsFor(QStringLiteral("restaurante2")));
        screen.resize(970, 600);
        screen.show();
        int commands = 0, keys = 0;
        // findChildren also returns hidden buttons, so the visibility is part of the count; each
        // condition is added as 0 or 1.
        for (auto *b : screen.findChildren<ClassicButton *>()) {
            commands += b->objectName().startsWith(u"command-") && b->isVisibleTo(&screen);
            keys += b->objectName().startsWith(u"key-") && b->isVisibleTo(&screen);
        }
        // Ten command places less entities, copy, reports and history.
        QCOMPARE(commands, 6); // four cells left empty
        // Three columns by five rows make 15 keys, less key-Quick.
        QCOMPARE(keys, 14);
        QVERIFY(!box(screen, QStringLiteral("customer-box"))->isVisibleTo(&screen));
        QVERIFY(!box(screen, QStringLiteral("customer-name"))->isVisibleTo(&screen));
        // the remaining commands keep their places and still hand on their word
        tap(button(screen, QStringLiteral("command-others")));
        // The recorder joins the word and a suffix with "@"; the suffix is "00" on this terminal
        // and "0" on mesaZero.
        QCOMPARE(recorder.actions, QStringList{QStringLiteral("Outros@00")});
    }

    void commandWordsStayPortuguese_data()
    {
        QTest::addColumn<QString>("name");
        // An empty caption means that the row checks only the word and leaves the label alone.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("word");
        QTest::newRow("insert") << "command-insert" << "Insert" << "Inserir";
        QTest::newRow("delete") << "command-delete" << "Delete" << "Eliminar";
        QTest::newRow("delete all") << "command-deleteAllShort" << "" << "Elim. tudo";
        QTest::newRow("reports") << "command-reports" << "" << "Relatórios";
        QTest::newRow("close key") << "key-Fechar" << "Close" << "Fechar";
        QTest::newRow("quick key") << "key-Quick" << "" << "Quick";
    }

    void commandWordsStayPortuguese()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, word);
        ScreenRecorder recorder;
        const ClassicPosInputs in = recorder.inputsFor(QStringLiteral("restaurante"));
        ClassicPosScreen screen(in);
        screen.resize(970, 600);
        screen.show();
        // The language is set on the state first and the same inputs are handed in again after it,
        // so the labels are read after a rebuild. The command word must not follow the language:
        // the key that now reads "Close" still sends "Fechar".
        screen.state().setText(PosText::fromCode(QStringLiteral("en")));
        screen.setInputs(in);
        if (!caption.isEmpty())
            QCOMPARE(button(screen, name)->label(), caption);
        tap(button(screen, name));
        QCOMPARE(recorder.actions, QStringList{word + QStringLiteral("@00")});
    }

    void modeSelectsItsButton()
    {
        ScreenRecorder recorder;
        ClassicPosInputs in = recorder.inputsFor(QStringLiteral("mesaZero"));
        ClassicPosScreen screen(in);
        // The recorder's own inputs already select insert. Mode "E" has to move the highlight, not
        // add a second one, hence the check of both buttons before and after.
        QVERIFY(button(screen, QStringLiteral("command-insert"))->isSelected());
        QVERIFY(!button(screen, QStringLiteral("command-delete"))->isSelected());
        in.mode = QStringLiteral("E");
        screen.setInputs(in);
        QVERIFY(!button(screen, QStringLiteral("command-insert"))->isSelected());
        QVERIFY(button(screen, QStringLiteral("command-delete"))->isSelected());
    }

    void busyStopsCommandsButNotTilesFieldsOrCustomer()
    {
        ScreenRecorder recorder;
        ClassicPosInputs in = recorder.inputsFor(QStringLiteral("restaurante"));
        in.articles = someArticles(3);
        in.categories = someCategories(3);
        in.busy = true;
        ClassicPosScreen screen(in);
        screen.resize(970, 600);
        screen.show();
        // Each name stands for a kind of control that busy must stop: commands, digit, clear and
        // multiply keys, word keys and category cells.
        for (const char *name : {"command-insert", "command-keypad", "key-1", "key-C", "key-multiply", "key-Fechar",
                                 "key-Quick", "category-cell-1"})
            tap(button(screen, QString::fromLatin1(name)));
        tap(box(screen, QStringLiteral("position-control")));
        QCOMPARE(recorder.actions, QStringList{});
        QCOMPARE(recorder.categories, QStringList{});
        QCOMPARE(recorder.choosePosition, 0);
        // key-1 and key-multiply were both tapped above, and either would have left a "1" here if
        // it had got through.
        QCOMPARE(screen.state().keypad().value(ClassicField::quantity), QString());

        // Tiles, field selection and the customer box keep working while busy is still set.
        tap(button(screen, QStringLiteral("article-cell-0")));
        QCOMPARE(recorder.inserts, QStringList{QStringLiteral("a1")});
        tap(box(screen, QStringLiteral("field-value-label")));
        QCOMPARE(toString(screen.state().keypad().selectedField()), toString(ClassicField::value));
        QVERIFY(screen.state().fieldHint());
        tap(box(screen, QStringLiteral("customer-box")));
        QCOMPARE(recorder.editVat, 1);

        in.busy = false;
        screen.setInputs(in);
        tap(button(screen, QStringLiteral("key-7")));
        // The 7 lands in the value field, so the selection made while busy outlasts the end of
        // busy.
        QCOMPARE(screen.state().keypad().value(ClassicField::value), QString("7"));
        tap(box(screen, QStringLiteral("position-control")));
        // Exactly one: the earlier tap on the same box, made while busy, was dropped and not kept
        // for later.
        QCOMPARE(recorder.choosePosition, 1);
    }

    void cardTerminalTypesTheCommandNumber()
    {
        ScreenRecorder recorder;
        ClassicPosInputs in = recorder.inputsFor(QStringLiteral("balcao"));
        ClassicPosScreen screen(in);
        screen.resize(970, 600);
        screen.show();
        auto *field = screen.findChild<QLineEdit *>(QStringLiteral("position-input"));
        // The number starts as "00", and digit keys append to it instead of replacing it, so 1 and
        // 2 give "0012".
        QCOMPARE(field->text(), QString("00"));
        for (const char *key : {"key-1", "key-2"})
            tap(button(screen, QString::fromLatin1(key)));
        QCOMPARE(field->text(), QString("0012"));
        for (const char *key : {"key-3", "key-4", "key-5"})
            tap(button(screen, QString::fromLatin1(key)));
        // After 3 and 4 the number is full, so the 5 is refused; the digits already there do not
        // shift.
        QCOMPARE(field->text(), QString("001234")); // six digits at most
        tap(button(screen, QStringLiteral("key-comma")));
        // The comma is no part of a position number and goes to the quantity, where an empty entry
        // gets a zero in front of it.
        QCOMPARE(screen.state().keypad().value(ClassicField::quantity), QString("0,")); // "," still goes to the keypad
        tap(button(screen, QStringLiteral("key-C")));
        // On this terminal key-C clears the number being typed; the quantity keeps its "0,".
        QCOMPARE(field->text(), QString());
        QCOMPARE(screen.state().keypad().value(ClassicField::quantity), QString("0,"));

        // Enter on an empty number hands nothing on
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(recorder.submitted, QStringList{});
        // letters are dropped, a seventh digit is refused
        QTest::keyClicks(field, QStringLiteral("4a2b1234567"));
        // The digits arrive as 4, 2, 1, 2, 3, 4, 5, 6, 7; the first six are kept and the last
        // three refused.
        QCOMPARE(field->text(), QString("421234"));
        QCOMPARE(screen.state().position(), QString("421234"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(recorder.submitted, QStringList{QStringLiteral("421234")});

        // once the workspace makes it the active position, digit keys go to the keypad
        in.activePosition = QStringLiteral("421234");
        in.positionText = QStringLiteral("421234");
        screen.setInputs(in);
        tap(button(screen, QStringLiteral("key-8")));
        // The old "0," is gone because a new active position clears the entry; otherwise the key
        // would have made "0,8".
        QCOMPARE(screen.state().keypad().value(ClassicField::quantity), QString("8"));
        QCOMPARE(field->text(), QString("421234"));

        // busy: the field is disabled
        in.busy = true;
        screen.setInputs(in);
        QVERIFY(!field->isEnabled());
    }

    void tableZeroDigitsGoToTheKeypad()
    {
        ScreenRecorder recorder;
        ClassicPosScreen screen(recorder.inputsFor(QStringLiteral("mesaZero")));
        screen.resize(970, 600);
        screen.show();
        for (const char *key : {"key-0", "key-5", "key-comma", "key-2"})
            tap(button(screen, QString::fromLatin1(key)));
        // The leading 0 is replaced by the 5, not kept as "05", and the comma then starts the
        // decimals.
        QCOMPARE(screen.state().keypad().value(ClassicField::quantity), QString("5,2"));
        QCOMPARE(box(screen, QStringLiteral("field-quantity"))->text(), QString("5,2"));
    }

    void multiplyAndKeyPadMoveTheSelection()
    {
        ScreenRecorder recorder;
        ClassicPosScreen screen(recorder.inputsFor(QStringLiteral("mesaZero")));
        screen.resize(970, 600);
        screen.show();
        tap(button(screen, QStringLiteral("key-multiply")));
        // Multiply on an empty quantity fills in 1 before it moves on, so a price can be typed
        // straight away.
        QCOMPARE(screen.state().keypad().value(ClassicField::quantity), QString("1"));
        QCOMPARE(toString(screen.state().keypad().selectedField()), toString(ClassicField::value));
        // The hint is dereferenced without a check because the selection has just moved, which
        // sets it.
        QCOMPARE(*screen.state().fieldHint(), QString("KeyPad: Preço"));
        // The border marks the selected field, so exactly one of the two boxes may have it.
        QVERIFY(box(screen, QStringLiteral("field-value"))->style().border);
        QVERIFY(!box(screen, QStringLiteral("field-quantity"))->style().border);
        tap(button(screen, QStringLiteral("key-multiply")));
        // A second multiply goes back from value to quantity; command-keypad then moves the same
        // way as the first one did.
        QCOMPARE(toString(screen.state().keypad().selectedField()), toString(ClassicField::quantity));
        tap(button(screen, QStringLiteral("command-keypad")));
        QCOMPARE(toString(screen.state().keypad().selectedField()), toString(ClassicField::value));
        QCOMPARE(recorder.actions, QStringList{}); // both stay on the screen
    }

    void referenceField()
    {
        ScreenRecorder recorder;
        ClassicPosScreen screen(recorder.inputsFor(QStringLiteral("mesaZero")));
        screen.resize(970, 600);
        screen.show();
        auto *reference = screen.findChild<QLineEdit *>(QStringLiteral("field-reference"));
        reference->setFocus();
        // The reference takes letters, dash and comma as typed; the comma is not diverted to a
        // number field.
        QTest::keyClicks(reference, QStringLiteral("AB-12,x"));
        QCOMPARE(screen.state().keypad().value(ClassicField::reference), QString("AB-12,x"));
        QTest::keyClick(reference, Qt::Key_Return);
        tap(box(screen, QStringLiteral("field-reference-label")));
        QCOMPARE(recorder.actions,
                 (QStringList{QStringLiteral("Inserir referência@0"), QStringLiteral("Ler código de barras@0")}));
        // the model's text is copied back into the field
        screen.state().keypad().clear();
        // The field is emptied by the change in the keypad alone, with no call of setInputs in
        // between.
        QCOMPARE(reference->text(), QString());
    }

    void newPositionClearsTheEntry()
    {
        ScreenRecorder recorder;
        ClassicPosInputs in = recorder.inputsFor(QStringLiteral("restaurante"));
        // The inputs hold a plain pointer to the panel, so the panel is created before the screen
        // and outlives it.
        auto panel = std::make_unique<ClassicTicketPanel>(
            ClassicTicketPanelData{{{"R1", "Bica", "", "1", Money::fromCents(70)}}, Money::fromCents(57), Money::fromCents(13), Money::fromCents(70)});
        in.ticketPanel = panel.get();
        ClassicPosScreen screen(in);
        screen.resize(970, 600);
        screen.show();
        // Leaves one typed digit and one selected line behind, the two things a change of position
        // has to drop.
        tap(button(screen, QStringLiteral("key-4")));
        tapRow(lineList(screen), 0);
        QCOMPARE(screen.state().selectedLine(), std::optional<QString>("R1"));
        screen.setInputs(in); // same position: kept
        QCOMPARE(screen.state().keypad().value(ClassicField::quantity), QString("4"));
        QCOMPARE(screen.state().selectedLine(), std::optional<QString>("R1"));
        // activePosition is what decides: the inputs handed in above, with the same position,
        // cleared nothing.
        in.activePosition = QStringLiteral("7");
        in.positionText = QStringLiteral("07");
        screen.setInputs(in);
        QCOMPARE(screen.state().keypad().value(ClassicField::quantity), QString());
        QVERIFY(!screen.state().selectedLine());
        // The box shows positionText, "07", and not the bare activePosition, "7".
        QCOMPARE(box(screen, QStringLiteral("position-control"))->text(), QString("07"));
    }

    void ticketPanel()
    {
        ScreenRecorder recorder;
        ClassicPosInputs in = recorder.inputsFor(QStringLiteral("mesaZero"));
        ClassicTicketPanel panel;
        in.ticketPanel = &panel;
        ClassicPosScreen screen(in);
        screen.resize(970, 600);
        screen.show();
        QAbstractItemView *lines = lineList(screen);
        QVERIFY(lines);
        // With no lines the list exists but is hidden; the panel starts out empty.
        QVERIFY(!lines->isVisibleTo(&screen));

        // The panel is changed in place and the screen follows without a call of setInputs. The
        // first two amounts add up to the total: 4,00 + 0,90 = 4,90.
        panel.setValue({{{"R1", "Bica", "", "2", Money::fromCents(140)},
                         {"R2", "Tosta mista", "Sem manteiga\nPão escuro", "1", Money::fromCents(350)}},
                        Money::whole(4),
                        Money::fromCents(90),
                        Money::fromCents(490)});
        QVERIFY(lines->isVisibleTo(&screen));
        QCOMPARE(lines->geometry(), QRect(14, 297, 250, 214));
        // The names carry the place in the ticket, counted from 1, while the rows of the model
        // count from 0.
        QCOMPARE(rowNames(lines), (QStringList{QStringLiteral("1. Bica"), QStringLiteral("2. Tosta mista")}));
        // at least 18 high, and a line more for each detail, across the list
        const QRect first = lines->visualRect(lines->model()->index(0, 0));
        const QRect second = lines->visualRect(lines->model()->index(1, 0));
        // The rows lie edge to edge: the second starts at 20, the height of the first, and its two
        // detail lines make it 43 high.
        QCOMPARE(first, QRect(0, 0, 250, 20));
        QCOMPARE(second, QRect(0, 20, 250, 43));
        tapRow(lines, 1);
        QCOMPARE(screen.state().selectedLine(), std::optional<QString>("R2"));
        // A tap on a row does two things: it highlights the line on the screen and sends the
        // selection with the id of the line, not its row number.
        QCOMPARE(recorder.actions, QStringList{QStringLiteral("Selecionar:R2@0")});

        // the line highlight works while busy; the selection command does not go out
        in.busy = true;
        screen.setInputs(in);
        tapRow(lines, 0);
        QCOMPARE(screen.state().selectedLine(), std::optional<QString>("R1"));
        // Still only the command from the first tap, although the highlight has moved to R1.
        QCOMPARE(recorder.actions.size(), 1);

        panel.setValue({});
        QVERIFY(!lines->isVisibleTo(&screen));
    }

    // A long ticket is one list view over its lines: a row deep in it acts on its own line, a line added at the end
    // is one row more and leaves the list where the operator scrolled it, and the highlight follows the selection.
    void longTicketIsAViewOverItsLines()
    {
        ScreenRecorder recorder;
        ClassicPosInputs in = recorder.inputsFor(QStringLiteral("mesaZero"));
        // Every tenth line gets a detail, so row heights differ and a row cannot be found by
        // multiplying one fixed height.
        ClassicTicketPanelData data;
        for (int i = 0; i < 2000; ++i)
            data.lines.append({QStringLiteral("R%1").arg(i), QStringLiteral("Artigo %1").arg(i),
                               i % 10 == 3 ? QStringLiteral("Sem sal") : QString(), QStringLiteral("1"), Money::fromCents(150)});
        data.total = Money::whole(3000);
        ClassicTicketPanel panel(data);
        in.ticketPanel = &panel;
        ClassicPosScreen screen(in);
        screen.resize(970, 600);
        screen.show();
        QAbstractItemView *lines = lineList(screen);
        QVERIFY(lines);
        QVERIFY(screen.findChildren<QWidget *>().size() < 200); // no widget a line

        QScrollBar *scroll = lines->verticalScrollBar();
        // The scroll bar counts pixels, not rows: 2000 rows alone could not reach 20000.
        QVERIFY(scroll->maximum() > 20000);
        scroll->setValue(scroll->maximum() / 2);
        const int scrolled = scroll->value();
        // Takes the row found 100 pixels below the top of the list. The details are spread evenly,
        // so half the scroll range lies near row 1000.
        const int row = lines->indexAt(QPoint(10, 100)).row();
        QVERIFY(row > 900 && row < 1100);
        tapRow(lines, row);
        // The tapped row is in sight already, so selecting it must not scroll the list.
        QCOMPARE(scroll->value(), scrolled);
        QCOMPARE(screen.state().selectedLine(), std::optional<QString>(QStringLiteral("R%1").arg(row)));
        QCOMPARE(recorder.actions, QStringList{QStringLiteral("Selecionar:R%1@0").arg(row)});
        // The highlight is read from the model's role, and the neighbour is read too, to show that
        // one row is marked and not a range.
        QCOMPARE(lines->model()->index(row, 0).data(ClassicTicketLinesModel::selectedRole), QVariant(true));
        QCOMPARE(lines->model()->index(row + 1, 0).data(ClassicTicketLinesModel::selectedRole), QVariant(false));

        // The spies are attached only now, so they count nothing from the building of the screen
        // or the tap.
        QSignalSpy resets(lines->model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(lines->model(), &QAbstractItemModel::rowsInserted);
        data.lines.append({QStringLiteral("N1"), QStringLiteral("Artigo novo"), {}, QStringLiteral("1"), Money::whole(2)});
        panel.setValue(data);
        // A reset would drop the view's place in the list; a single insert lets it keep the scroll
        // position.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(lines->model()->rowCount(), 2001);
        QCOMPARE(rowNames(lines).constLast(), QStringLiteral("2001. Artigo novo"));
        // The row covers y = 100 and is much lower than 100 pixels, so its top stays positive as
        // long as the list has not moved.
        QCOMPARE(lines->visualRect(lines->model()->index(row, 0)).top() > 0, true); // laid out again
        QCOMPARE(scroll->value(), scrolled);

        // a line changed in the middle (its quantity grew) changes that row only
        QSignalSpy changed(lines->model(), &QAbstractItemModel::dataChanged);
        data.lines[5].quantity = QStringLiteral("2");
        panel.setValue(data);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changed.size(), 1);
        // The first and last index of the change are both row 5, so the signal covers the changed
        // line alone.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 5);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 5);
        QCOMPARE(lines->model()->rowCount(), 2001);
        QCOMPARE(scroll->value(), scrolled);

        // lines taken away at the end: fewer rows, the rest as they were
        data.lines.resize(10);
        panel.setValue(data);
        // The same spy has been counting since before the append, so 0 covers the append, the
        // change and the removal.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(rowNames(lines).size(), 10);
        QCOMPARE(rowNames(lines).constLast(), QStringLiteral("10. Artigo 9"));
        // Waits, because the scroll range may shrink only when the view lays itself out again. Ten
        // rows fit the list, so nothing is left to scroll and the position falls from the middle
        // back to 0.
        QTRY_COMPARE(scroll->maximum(), 0);
        QCOMPARE(scroll->value(), 0);
    }

    void money_data()
    {
        // Tells "no amount" from an amount of zero, which one number could not: the first row
        // expects an empty text, the last one "0,00".
        QTest::addColumn<bool>("given");
        QTest::addColumn<qint64>("millionths");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << false << qint64(0) << "";
        // Thousands are not grouped: 1'234'500'000 millionths are 1234.5, shown as "1234,50".
        QTest::newRow("two decimals, comma") << true << qint64(1'234'500'000) << "1234,50";
        // 0.125 lies halfway between two cents and goes up to 0,13.
        QTest::newRow("rounded") << true << qint64(125'000) << "0,13";
        // -0.001 rounds to zero, and the minus sign must go with it.
        QTest::newRow("negative zero") << true << qint64(-1'000) << "0,00";
    }

    void money()
    {
        QFETCH(bool, given);
        QFETCH(qint64, millionths);
        const std::optional<Money> amount = given ? std::optional(Money::fromMillionths(millionths)) : std::nullopt;
        QTEST(ClassicPosScreenState::money(amount), "text");
    }

    void waitingTime_data()
    {
        QTest::addColumn<int>("seconds"); // now minus the start of the wait
        QTest::addColumn<QString>("text");
        // Below one hour only minutes and seconds are shown; the next row, one second later,
        // brings in the hours.
        QTest::newRow("59:59") << 3599 << "Tempo Espera : 59:59";
        QTest::newRow("one hour") << 3600 << "Tempo Espera : 01:00:00";
        // 100 hours, one minute and one second: the hours run on past 24 and do not turn into
        // days.
        QTest::newRow("over a day") << 100 * 3600 + 61 << "Tempo Espera : 100:01:01";
        // A start later than now gives zero, not a negative time.
        QTest::newRow("start in the future") << -30 << "Tempo Espera : 00:00";
    }

    void waitingTime()
    {
        QFETCH(int, seconds);
        TestContext context;
        const QDateTime now(QDate(2026, 3, 9), QTime(14, 5, 7));
        context.clock.setLocal(now);
        ScreenRecorder recorder;
        ClassicPosInputs in = recorder.inputsFor(QStringLiteral("mesaZero"));
        in.waitingSince = now.addSecs(-seconds);
        // A three-digit year is shown as it is, "987", without a leading zero, while month and day
        // are filled to two digits.
        in.accessTime = QDateTime(QDate(987, 1, 2), QTime(3, 4, 5));
        ClassicPosScreen screen(in);
        screen.resize(970, 600);
        screen.show();
        QTEST(box(screen, QStringLiteral("waiting-time"))->text(), "text");
        QCOMPARE(box(screen, QStringLiteral("clock"))->text(), QString("14:05:07"));
        QCOMPARE(box(screen, QStringLiteral("access-time"))->text(), QString("987-01-02\n03:04:05"));
    }

    void clockTicksAndHeaderTexts()
    {
        TestContext context;
        context.clock.setLocal(QDateTime(QDate(2026, 3, 9), QTime(23, 59, 59)));
        ScreenRecorder recorder;
        ClassicPosInputs in = recorder.inputsFor(QStringLiteral("mesaZero"));
        // A name of blanks only counts as none, so the operator line falls back to "POS".
        in.user = QStringLiteral("   ");
        ClassicPosScreen screen(in);
        screen.resize(970, 600);
        screen.show();
        QCOMPARE(box(screen, QStringLiteral("operator"))->text(), QString("POS"));
        QCOMPARE(box(screen, QStringLiteral("waiting-time"))->text(), QString("Tempo Espera :"));
        QCOMPARE(box(screen, QStringLiteral("access-time"))->text(), QString("—"));
        // Two seconds on and past midnight. Nothing else touches the screen, so the label can only
        // follow through its own ticking; the 2500 ms below leave room for more than one tick of a
        // second.
        context.clock.setLocal(QDateTime(QDate(2026, 3, 10), QTime(0, 0, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(box(screen, QStringLiteral("clock"))->text(), QString("00:00:01"), 2500);
    }

    void hintLastsFullyAfterTheLastSelection()
    {
        ScreenRecorder recorder;
        ClassicPosScreen screen(recorder.inputsFor(QStringLiteral("mesaZero")));
        screen.resize(970, 600);
        screen.show();
        auto *hint = box(screen, QStringLiteral("field-hint"));
        QVERIFY(!hint->isVisibleTo(&screen));
        tap(box(screen, QStringLiteral("field-discount-label")));
        // Lets part of the first hint's time run out. If the second selection did not start the
        // time anew, the hint would vanish about 800 ms too early.
        QTest::qWait(800);
        tap(box(screen, QStringLiteral("field-quantity")));
        // Started after the tap, so it measures slightly less than the hint really lasts; the 20
        // ms below allow for that and for timer jitter.
        QElapsedTimer since;
        since.start();
        QVERIFY(hint->isVisibleTo(&screen));
        QCOMPARE(hint->text(), QString("KeyPad: Quantidade"));
        QCOMPARE(hint->geometry(), QRect(300, 81, 160, 20));
        // The hint reaches from y = 81 to 100 and so lies over the first row of keys, which starts
        // at y = 90; taps there have to go through it.
        QVERIFY(hint->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTRY_VERIFY_WITH_TIMEOUT(!hint->isVisibleTo(&screen), 3000);
        QVERIFY(since.elapsed() >= ClassicPosScreenState::hintMilliseconds - 20);
    }

    void captionsStayInsideTheirButtons_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("German") << "de";
        QTest::newRow("Dutch") << "nl";
        QTest::newRow("Irish") << "ga";
    }

    // Long single words ("Geschiedenis", "Eochaircheap") shrink or are elided; none runs into its button's edge.
    void captionsStayInsideTheirButtons()
    {
        QFETCH(QString, language);
        TestContext context;
        ScreenRecorder recorder;
        const ClassicPosInputs in = recorder.inputsFor(QStringLiteral("restaurante"));
        QWidget root; // the view tree of the screen, in the language under test
        // Set on the parent before the screen is created inside it, so the captions are made in
        // this language from the start.
        PosText::setViewLocale(&root, LocaleTag::parse(language));
        root.resize(970, 600);
        auto *screen = new ClassicPosScreen(in, &root);
        screen->resize(970, 600);
        root.show();
        // Shows that the language has arrived; otherwise the loop below would measure captions of
        // another language.
        QCOMPARE(button(*screen, QStringLiteral("command-products"))->label(),
                 PosText::fromCode(language).ui(QStringLiteral("products")));
        if (qEnvironmentVariableIsSet("VELTARO_SHOTS"))
            screen->grab().save(qEnvironmentVariable("VELTARO_SHOTS") + QStringLiteral("/classic_pos_%1.png").arg(language));
        // Guards the loop: a changed name or a hidden panel would let it skip its buttons and pass
        // without testing anything.
        int checked = 0;
        for (ClassicButton *key : screen->findChildren<ClassicButton *>()) {
            if (!key->isVisible() || key->text().isEmpty()
                || !(key->objectName().startsWith(u"command-") || key->objectName().startsWith(u"key-")))
                continue;
            ++checked;
            const QRect drawn = captionPixels(key);
            // One pixel less on each side, so a caption that touches the outermost pixel row or
            // column counts as running into the edge.
            const QRect inside = key->rect().adjusted(1, 1, -1, -1);
            // An empty area fails as well: a caption shrunk or elided to nothing would otherwise
            // fit.
            QVERIFY2(!drawn.isEmpty() && inside.contains(drawn),
                     qPrintable(QStringLiteral("%1 \"%2\" drawn over %3,%4 %5x%6 of %7x%8")
                                    .arg(key->objectName(), key->text())
                                    .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())
                                    .arg(key->width()).arg(key->height())));
        }
        QVERIFY(checked >= 20);
    }

    void closeCaptionStaysOnOneLineInTheLanguageOfItsView()
    {
        TestContext context; // the device, and so the process, speaks Portuguese
        QWidget root;
        PosText::setViewLocale(&root, LocaleTag::parse(QStringLiteral("nl")));
        // Passing root as the parent gives the key the Dutch view, so "Sluiten" is the close
        // caption of its own language.
        ClassicButton *key = new ClassicButton(QStringLiteral("Sluiten"), QStringLiteral("pos_botoes_linha_c_peq.png"), {},
                                               false, 15, &root);
        QVERIFY(key->keepsOneLine());
        key->configure(QStringLiteral("Fechar"), key->sprite());
        // "Fechar" also stays on one line, although the view is Dutch, because it is the close
        // caption of the process language.
        QVERIFY(key->keepsOneLine());
        key->configure(QStringLiteral("Close"), key->sprite());
        QVERIFY(!key->keepsOneLine()); // the close caption of another language wraps like any caption
    }

    void scalesAsOnePicture_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("terminal");
        QTest::newRow("design size, table") << QSize(970, 600) << "restaurante";
        QTest::newRow("design size, card") << QSize(970, 600) << "balcao";
        QTest::newRow("design size, entry only") << QSize(970, 600) << "restaurante2";
        // 1280 / 970 is about 1.320 and 800 / 600 about 1.333, so the width sets the scale and
        // some height is left over.
        QTest::newRow("1280 x 800, table zero") << QSize(1280, 800) << "mesaZero";
        QTest::newRow("twice") << QSize(1940, 1200) << "restaurante";
    }

    void scalesAsOnePicture()
    {
        QFETCH(QSize, window);
        QFETCH(QString, terminal);
        TestContext context;
        context.clock.setLocal(QDateTime(QDate(2026, 3, 9), QTime(12, 34, 56)));
        ScreenRecorder recorder;
        ClassicPosInputs in = recorder.inputsFor(terminal);
        in.categories = someCategories(12);
        in.articles = someArticles(30);
        // A long name has to fit its tile, and the "?" below leaves an unusable article in the
        // middle of the grid.
        in.articles[3].name = QStringLiteral("Tosta mista com queijo da serra");
        in.articles[6].name = QStringLiteral("?");
        ClassicTicketPanel panel(ClassicTicketPanelData{{{"B1", "Bica", "", "2", Money::fromCents(140)},
                                   {"T1", "Tosta mista", "Sem manteiga\nPão escuro", "1", Money::fromCents(350)},
                                   {"S1", "Sumo de laranja natural grande", "", "1", Money::fromCents(290)}},
                                  Money::fromCents(650), Money::fromCents(130), Money::fromCents(780)});
        in.ticketPanel = &panel;
        in.waitingSince = QDateTime(QDate(2026, 3, 9), QTime(12, 12, 0));
        in.accessTime = QDateTime(QDate(2026, 3, 9), QTime(8, 0, 12));
        in.statusMessage = QStringLiteral("Não foi possível ler o talão.");
        // Only the card terminal gets a typed number; the others keep the text that the recorder
        // gave them.
        in.positionText = terminal == u"balcao" ? QStringLiteral("0042") : in.positionText;
        ClassicPosScreen screen(in);
        screen.resize(window);
        screen.show();
        // Brings the screen into a used state before the picture is taken: with 30 articles cell 2
        // is the first article, and two taps give it a counter badge. A selected ticket line and a
        // selected value field follow.
        tap(button(screen, QStringLiteral("article-cell-2")));
        tap(button(screen, QStringLiteral("article-cell-2")));
        tapRow(lineList(screen), 1);
        tap(button(screen, QStringLiteral("key-multiply")));

        // The smaller ratio wins, so the whole design fits the window undistorted.
        const qreal s = qMin(window.width() / 970.0, window.height() / 600.0);
        // The last tile is the farthest from the origin, so an error in scale or offset shows most
        // clearly there.
        QCOMPARE(screen.findChild<QWidget *>(QStringLiteral("article-cell-24"))->geometry(),
                 screen.toWidget(QRectF(864, 490, 91, 95)));
        QCOMPARE(screen.scale(), s);
        const QImage shot = screen.grab().toImage();
        QCOMPARE(shot.size(), window);
        // The rule is one unit high at y = 205, so its plain colour can be read exactly only at
        // scale 1.
        if (window == QSize(970, 600)) // the one-unit rule under the waiting time
            QCOMPARE(shot.pixel(100, 205), qRgb(0xBC, 0xC0, 0xCF));
        if (qEnvironmentVariableIsSet("VELTARO_SHOTS"))
            shot.save(qEnvironmentVariable("VELTARO_SHOTS")
                      + QStringLiteral("/classic_pos_%1_%2x%3.png").arg(terminal).arg(window.width()).arg(window.height()));
        // the badge of the tapped tile is drawn in its orange
        const QRect tile = screen.findChild<QWidget *>(QStringLiteral("article-cell-2"))->geometry();
        // Searches the upper right quarter of the tile and stops at the first hit. The colour is
        // tested by ranges, since smooth edges and scaling shift single values.
        bool orange = false;
        for (int x = tile.center().x(); x < tile.right() && !orange; ++x)
            for (int y = tile.top(); y < tile.center().y() && !orange; ++y) {
                const QColor c = shot.pixelColor(x, y);
                orange = c.red() > 230 && c.green() > 120 && c.green() < 160 && c.blue() < 60;
            }
        QVERIFY(orange);
    }
};

QTEST_MAIN(TstClassicPosScreen)
#include "tst_classic_pos_screen.moc"
