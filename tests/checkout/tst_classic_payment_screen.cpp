/*
 * Drives the payment screen with simulated taps and typing, and checks both what its widgets show
 * and what its state holds. A test first makes the context and the back office, has the look-ups
 * answered, and then builds the screen from ticket inputs, usually through Shown, which waits
 * until series and sellers have arrived. Widgets are found by object name, so those names are part
 * of what the tests rely on. Work that runs as a coroutine may end later, in the event loop, so
 * its results are waited for. Some tests also save a picture, which nothing here compares.
 */
#include "money_printing.h"
#include "back_office.h"
#include "classic_button.h"
#include "classic_payment_screen.h"
#include "classic_text_box.h"
#include "touch_input.h"
#include "payment_fixture.h"
#include "sync_await.h"
#include "test_context.h"
#include "widget_actions.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <memory>

using namespace PaymentFixture;

namespace {

// The screen at the canvas's own size, shown offscreen, with its look-ups answered.
struct Shown
{
    // Owned here, so the screen goes when Shown does. The tests declare Shown after the back
    // office, and locals are destroyed in reverse order, so the screen is gone before the office
    // it asks.
    std::unique_ptr<ClassicPaymentScreen> screen;

    // The optional change edits the ready inputs before the screen is built from them; the default
    // is an empty function, which is skipped. The look-up answers have to be set earlier, since
    // the constructor waits for them to arrive.
    Shown(BackOffice &office, const std::function<void(ClassicPaymentInputs &)> &change = {})
    {
        ClassicPaymentInputs in = ticket(office, 10);
        if (change)
            change(in);
        screen = std::make_unique<ClassicPaymentScreen>(in);
        screen->resize(970, 600);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        // Two separate conditions: the series must have finished loading and the sellers must be
        // there. With only one of them, a test could read a drop-down that is still empty.
        QVERIFY(waitUntil([this] { return !screen->state().loadingSeries && !screen->state().sellers.isEmpty(); }));
    }
    template<typename W = QWidget>
    W *child(const QString &name) const
    {
        return screen->findChild<W *>(name);
    }
    // The geometry is in the parent's coordinates, which for a direct child of the screen are the
    // screen's own. A missing widget gives a null rectangle, which equals none of the expected
    // boxes.
    QRect box(const QString &name) const
    {
        QWidget *w = child(name);
        return w ? w->geometry() : QRect();
    }
    QString text(const QString &name) const
    {
        auto *box = child<ClassicTextBox>(name);
        return box ? box->text() : QStringLiteral("<none>");
    }
    bool visible(const QString &name) const
    {
        QWidget *w = child(name);
        return w && w->isVisible();
    }
    void shot(const QString &name) const
    {
        const QString folder = QStringLiteral(VELTARO_SHOTS_DIR);
        QDir().mkpath(folder);
        QCoreApplication::sendPostedEvents(); // pending layouts first
        screen->grab().save(folder + u'/' + name);
    }
};

} // namespace

// The payment screen as the operator sees it: its controls at their places, and taps on them.
class TstClassicPaymentScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boxes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("back") << "payment-back" << QRect(284, 20, 175, 45);
        QTest::newRow("first document key") << "payment-document-0" << QRect(480, 4, 75, 35);
        // Keys of 75 with a gap of 5 repeat every 80, so the sixth starts at 480 + 5 * 80 = 880.
        // The tender row below uses the same steps: 720 is 480 + 3 * 80 and 800 is 480 + 4 * 80.
        QTest::newRow("sixth document key") << "payment-document-5" << QRect(880, 4, 75, 35);
        QTest::newRow("cash") << "payment-tender-N" << QRect(480, 45, 75, 35);
        QTest::newRow("multibanco") << "payment-tender-M" << QRect(720, 45, 75, 35);
        QTest::newRow("forecast") << "payment-forecast" << QRect(800, 45, 75, 35);
        QTest::newRow("position") << "payment-position" << QRect(81, 90, 52, 25);
        QTest::newRow("remaining") << "payment-missing" << QRect(14, 147, 250, 28);
        QTest::newRow("summary") << "payment-summary" << QRect(14, 194, 250, 326);
        QTest::newRow("partial") << "payment-partial" << QRect(284, 94, 175, 45);
        QTest::newRow("join") << "payment-join" << QRect(284, 148, 175, 45);
        QTest::newRow("up arrow") << "payment-summary-up" << QRect(8, 524, 34, 34);
        QTest::newRow("down arrow") << "payment-summary-down" << QRect(8, 562, 34, 34);
        QTest::newRow("tax id input") << "payment-tax-id-input" << QRect(501, 112, 220, 35);
        QTest::newRow("e-mail input") << "payment-email-input" << QRect(501, 232, 220, 35);
        QTest::newRow("seller, no customer") << "payment-seller" << QRect(578, 297, 150, 35);
        QTest::newRow("warehouse, no customer") << "payment-warehouse" << QRect(578, 336, 150, 35);
        QTest::newRow("series, no customer") << "payment-series" << QRect(578, 375, 150, 35);
        QTest::newRow("notes box, no customer") << "payment-notes" << QRect(499, 435, 230, 55);
        QTest::newRow("discount percent") << "discount-percent" << QRect(510, 517, 60, 35);
        QTest::newRow("amount display") << "payment-amount-display" << QRect(760, 120, 175, 25);
        QTest::newRow("key 1") << "payment-key-1" << QRect(760, 155, 55, 45);
        // Relative to key 1 this lies 120 to the right and 150 down, two steps of 55 + 5 and three
        // of 45 + 5. The close key then follows at 305 + 45 + 5 = 355 and is as wide as three keys
        // with their two gaps, 3 * 55 + 2 * 5 = 175.
        QTest::newRow("comma key") << "payment-key-comma" << QRect(880, 305, 55, 45);
        QTest::newRow("close") << "payment-close" << QRect(760, 355, 175, 45);
    }

    // At 970 x 600 the canvas is drawn at scale 1, so every control sits at its box.
    void boxes()
    {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        TestContext context;
        BackOffice office;
        answerLookups(office);
        // Without a join callback the join key stays hidden, as opening() checks, so one is given
        // for the row "join". The test taps nothing, so the empty ticket it would return is not
        // used.
        Shown shown(office, [](ClassicPaymentInputs &in) {
            in.onJoinTables = [](QStringList) -> QCoro::Task<ClassicPaymentTicket> { co_return {}; };
        });
        // A hidden widget keeps its geometry, so the rectangle alone would not prove that the
        // operator sees the control.
        QVERIFY(shown.visible(name));
        QCOMPARE(shown.box(name), rect);
    }

    // What the operator reads on opening: the keys' texts, the proposed total, the summary and the lists.
    void opening()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Shown shown(office);
        shown.shot(QStringLiteral("payment-opening.png"));
        QCOMPARE(unnamedInputs(shown.screen.get()).join(u','), QString());
        QCOMPARE(shown.child<ClassicButton>(QStringLiteral("payment-back"))->label(), QStringLiteral("Voltar"));
        QCOMPARE(shown.child<ClassicButton>(QStringLiteral("payment-close"))->sprite(),
                 QStringLiteral("pos_botoes_azul_peq.png"));
        QVERIFY(shown.child<ClassicButton>(QStringLiteral("payment-document-0"))->isSelected());
        QVERIFY(shown.child<ClassicButton>(QStringLiteral("payment-tender-N"))->isSelected());
        QCOMPARE(shown.text(QStringLiteral("payment-amount-display")), QStringLiteral("10,00"));
        // Nothing is paid yet: the whole total is due.
        QCOMPARE(shown.text(QStringLiteral("payment-missing-label")), QStringLiteral("Falta"));
        QCOMPARE(shown.text(QStringLiteral("payment-missing")), QStringLiteral("10,00"));
        QCOMPARE(shown.text(QStringLiteral("payment-position")), QStringLiteral("12"));
        QCOMPARE(shown.text(QStringLiteral("payment-position-caption")), QStringLiteral("Posição"));
        QVERIFY(!shown.visible(QStringLiteral("payment-join"))); // no join callback
        QVERIFY(shown.visible(QStringLiteral("payment-summary-discounts")));
        auto *series = shown.child<QComboBox>(QStringLiteral("payment-series"));
        QVERIFY(series->isVisible());
        QCOMPARE(series->currentText(), QStringLiteral("A"));
        auto *seller = shown.child<QComboBox>(QStringLiteral("payment-seller"));
        QCOMPARE(seller->count(), 2);
        QCOMPARE(seller->itemText(0), QStringLiteral("ana")); // what comes before the "@"
        QCOMPARE(seller->currentIndex(), 0);
        auto *warehouse = shown.child<QComboBox>(QStringLiteral("payment-warehouse"));
        QCOMPARE(warehouse->currentText(), QStringLiteral("Loja"));
        QVERIFY(!shown.visible(QStringLiteral("credit-note-original-type")));
    }

    // Keys typed on the keypad, a tender entered with the close key's amount, and removed again by a tap.
    void keypadAndTenders()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Shown shown(office);
        auto &state = shown.screen->state();
        // The display opens with the proposed 10,00. The first key replaces that proposal instead
        // of adding to it, so the three keys give 4,5. The display keeps the text as typed, while
        // the remaining amount is formatted: 10,00 - 4,50 = 5,50.
        for (const QString key : {"payment-key-4", "payment-key-comma", "payment-key-5"})
            tap(shown.child(key));
        QCOMPARE(shown.text(QStringLiteral("payment-amount-display")), QStringLiteral("4,5"));
        QCOMPARE(shown.text(QStringLiteral("payment-missing")), QStringLiteral("5,50"));
        // Enters the 4,50 in cash directly through the state, without the close key. The 5,50
        // still due becomes the next amount, and the second call enters it under the tender chosen
        // in between.
        state.addPaymentPart();
        tap(shown.child(QStringLiteral("payment-tender-V")));
        QVERIFY(shown.child<ClassicButton>(QStringLiteral("payment-tender-V"))->isSelected());
        state.addPaymentPart();
        QVERIFY(waitUntil([&] { return shown.child(QStringLiteral("payment-part-1")) != nullptr; }));
        shown.shot(QStringLiteral("payment-two-tenders.png"));
        QCOMPARE(shown.text(QStringLiteral("payment-amount-display")), QStringLiteral("0,00"));

        tap(shown.child(QStringLiteral("payment-part-0")));
        // Removing the cash part leaves the Visa part with its own 550 cents. It is not raised to
        // cover the 4,50 now missing, and the display does not propose that amount by itself.
        QCOMPARE(state.paymentParts, QList<ClassicPaymentTender>({{"V", "Visa", Money::fromCents(550)}}));
        QCOMPARE(shown.text(QStringLiteral("payment-amount-display")), QStringLiteral("0,00"));
        QVERIFY(waitUntil([&] { return shown.child(QStringLiteral("payment-part-1")) == nullptr; }));
    }

    // Cash above the total shows the change; a card above it says it is above what is due, as the close key then
    // refuses it.
    void cardAboveTheTotalIsNoChange()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Shown shown(office); // total 10
        const PosText t = PosText::current();
        // The keys 5 and 0 replace the proposed 10,00 with 50, which is 40,00 above the total of
        // 10,00.
        for (const QString key : {"payment-key-5", "payment-key-0"})
            tap(shown.child(key));
        QCOMPARE(shown.text(QStringLiteral("payment-missing-label")), t.ui("change"));
        QCOMPARE(shown.text(QStringLiteral("payment-missing")), QStringLiteral("40,00"));
        // The change is drawn large enough for the customer to read it across the counter.
        const auto *change = shown.child<ClassicTextBox>(QStringLiteral("payment-missing"));
        QVERIFY2(change->style().size >= 1.5 * shown.child<ClassicTextBox>(QStringLiteral("payment-missing-label"))->style().size,
                 qPrintable(QString::number(change->style().size)));
        shown.shot(QStringLiteral("payment-change.png"));

        tap(shown.child(QStringLiteral("payment-tender-V")));
        QVERIFY(waitUntil([&] { return !shown.screen->state().loadingSeries; }));
        // The typed 50 survives the change of tender, and so does the difference of 40,00; only
        // the label tells the two cases apart.
        QCOMPARE(shown.text(QStringLiteral("payment-amount-display")), QStringLiteral("50"));
        QCOMPARE(shown.text(QStringLiteral("payment-missing-label")), t.ui("aboveDue"));
        QVERIFY(shown.text(QStringLiteral("payment-missing-label")) != t.ui("change"));
        QCOMPARE(shown.text(QStringLiteral("payment-missing")), QStringLiteral("40,00"));
        shown.shot(QStringLiteral("payment-card-above-due.png"));
        tap(shown.child(QStringLiteral("payment-close")));
        // The refusal is reported as a snack, which may arrive after the tap has returned. Exactly
        // one is expected, and no request may be set, or a refused payment would look like an
        // accepted one.
        QVERIFY(waitUntil([&] { return !context.presenter.snacks().isEmpty(); }));
        QCOMPARE(context.presenter.snacks(), QStringList{t.ui("cardPaymentAboveDue")});
        QVERIFY(!shown.screen->state().request);
    }

    // A credit note shows the credited document's block and hides the notes and the discount.
    void creditNote()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Shown shown(office);
        tap(shown.child(QStringLiteral("payment-document-1")));
        QCOMPARE(shown.screen->state().documentType, QStringLiteral("DB"));
        QVERIFY(shown.child<ClassicButton>(QStringLiteral("payment-document-1"))->isSelected());
        for (const QString name : {"credit-note-original-type", "credit-note-original-series",
                                   "credit-note-original-number", "credit-note-reason"})
            QVERIFY2(shown.visible(name), qPrintable(name));
        for (const QString name : {"payment-notes", "payment-notes-title", "discount-percent", "discount-value",
                                   "discount-execute"})
            QVERIFY2(!shown.visible(name), qPrintable(name));
        auto *origin = shown.child<QComboBox>(QStringLiteral("credit-note-original-type"));
        QCOMPARE(origin->currentIndex(), -1); // the operator must choose it
        QCOMPARE(shown.box(QStringLiteral("credit-note-original-type")).left(), 760);
        QCOMPARE(shown.box(QStringLiteral("credit-note-reason")), QRect(760, 540, 175, 35)); // in the panel, ending at 586
        typeInto(shown.child<QLineEdit>(QStringLiteral("credit-note-reason")), QStringLiteral("Devolução"));
        QCOMPARE(shown.screen->state().creditNoteReasonController, QStringLiteral("Devolução"));
        // Changing the document type can load the series anew, so the picture waits until that has
        // ended.
        QVERIFY(waitUntil([&] { return !shown.screen->state().loadingSeries; }));
        shown.shot(QStringLiteral("payment-credit-note.png"));
    }

    // A delivery note hides the keypad and shows 0,00.
    void deliveryNote()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Shown shown(office);
        tap(shown.child(QStringLiteral("payment-document-2")));
        // The total is still 10, but the proposed 10,00 must give way to 0,00 as soon as the
        // document type changes. The close key stays, as the operator still needs it to finish.
        QCOMPARE(shown.text(QStringLiteral("payment-amount-display")), QStringLiteral("0,00"));
        QVERIFY(!shown.visible(QStringLiteral("payment-key-1")));
        QVERIFY(shown.visible(QStringLiteral("payment-close")));
    }

    // A chosen customer: its tax id and name as text, the e-mail under them, and the blocks below moved up.
    void chosenCustomer()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Shown shown(office, [](ClassicPaymentInputs &in) {
            in.hasEntity = true;
            in.entityCode = QStringLiteral("15");
            in.customerName = QStringLiteral("Café Central, Lda");
            in.taxId = QStringLiteral("503504564");
            in.email = QStringLiteral("geral@cafe.pt");
            in.isMesaZero = true;
        });
        shown.shot(QStringLiteral("payment-customer.png"));
        QVERIFY(!shown.visible(QStringLiteral("payment-tax-id-input")));
        QCOMPARE(shown.text(QStringLiteral("payment-tax-id-text")), QStringLiteral("503504564"));
        QCOMPARE(shown.text(QStringLiteral("payment-name-text")), QStringLiteral("Café Central, Lda"));
        QCOMPARE(shown.text(QStringLiteral("payment-email-text")), QStringLiteral("geral@cafe.pt"));
        QVERIFY(shown.visible(QStringLiteral("payment-seller-caption")));
        // Without an e-mail the warehouse stands at 276, as taxIdTypedAndLeft checks; the e-mail
        // line pushes it and the notes down by 29. Both still sit higher than without a customer,
        // where they are at 336 and 435.
        QCOMPARE(shown.box(QStringLiteral("payment-warehouse")), QRect(578, 305, 150, 35)); // 276 + 29
        QCOMPARE(shown.box(QStringLiteral("payment-notes")), QRect(499, 404, 230, 55));    // 375 + 29
        QVERIFY(!shown.visible(QStringLiteral("payment-position")));                      // table zero
    }

    // Typing a tax id and leaving the field starts the check; the tax id found fills the customer.
    void taxIdTypedAndLeft()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        // Shared by the callback and the test body, so both see the same list however long the
        // inputs that carry the callback live.
        auto searched = std::make_shared<QStringList>();
        Shown shown(office, [searched](ClassicPaymentInputs &in) {
            // The tax id is taken by value: a coroutine keeps its value parameters in its own
            // frame, while a reference could be left dangling after a suspension.
            in.onFindEntityByVat = [searched](QString taxId) -> QCoro::Task<std::optional<PosEntitySearchResult>> {
                *searched << taxId;
                co_return PosEntitySearchResult("15", "Café Central", taxId, "");
            };
        });
        auto *field = shown.child<QLineEdit>(QStringLiteral("payment-tax-id-input"));
        // The field must hold the focus first, otherwise moving the focus to the name field would
        // not count as leaving this one.
        field->setFocus();
        typeInto(field, QStringLiteral("503504564"));
        shown.child<QLineEdit>(QStringLiteral("payment-name-input"))->setFocus();
        // The check runs as a coroutine, so the customer is awaited. The list must then hold the
        // tax id exactly once: a second entry would mean that the screen asked twice for one edit.
        QVERIFY(waitUntil([&] { return shown.screen->state().customer.has_value(); }));
        QCOMPARE(*searched, QStringList{"503504564"});
        QCOMPARE(shown.text(QStringLiteral("payment-name-text")), QStringLiteral("Café Central"));
        QCOMPARE(shown.box(QStringLiteral("payment-warehouse")), QRect(578, 276, 150, 35)); // no e-mail: a is 0
    }

    // At the landscape size every place a finger taps (keys, text fields, drop-downs, the arrows at the foot of the
    // tenders) is at least 44 px each way and apart from its neighbours, with or without a customer and for a credit
    // note; no caption lies over any of them, and all of them lie on the canvas.
    void fieldsAFingerCanPress_data()
    {
        // The code below uses isNull, not isEmpty, to decide whether a customer is set: QString()
        // is null, while QStringLiteral("") is empty but not null. With isEmpty the third row
        // would only repeat the first.
        QTest::addColumn<QString>("customerEmail"); // none: no customer chosen
        QTest::addColumn<bool>("creditNote");
        QTest::newRow("no customer") << QString() << false;
        QTest::newRow("customer with an e-mail") << QStringLiteral("geral@cafe.pt") << false;
        QTest::newRow("customer without an e-mail") << QStringLiteral("") << false;
        QTest::newRow("credit note") << QString() << true;
    }
    void fieldsAFingerCanPress()
    {
        QFETCH(QString, customerEmail);
        QFETCH(bool, creditNote);
        TestContext context;
        TouchInput touch; // as the program's window keeps it
        BackOffice office;
        answerLookups(office);
        Shown shown(office, [customerEmail](ClassicPaymentInputs &in) {
            if (customerEmail.isNull())
                return;
            in.hasEntity = true;
            in.entityCode = QStringLiteral("15");
            in.customerName = QStringLiteral("Café Central, Lda");
            in.taxId = QStringLiteral("503504564");
            in.email = customerEmail;
        });
        if (creditNote) {
            tap(shown.child(QStringLiteral("payment-document-1")));
            QVERIFY(waitUntil([&] { return !shown.screen->state().loadingSeries; }));
        }
        shown.screen->resize(1280, 800);
        // The smaller ratio wins, so that the whole canvas fits: 800 / 600 is about 1.333 and 1280
        // / 970 about 1.320, so the width decides. An arrow of 34 becomes about 44.9 px, only just
        // above the limit.
        QCOMPARE(shown.screen->scale(), 800 / 600.0 < 1280 / 970.0 ? 800 / 600.0 : 1280 / 970.0);
        QList<QWidget *> controls, captions;
        for (auto *child : shown.screen->findChildren<QWidget *>()) {
            // Only direct children are kept, because geometry is relative to the parent and
            // rectangles with different parents cannot be compared. This also leaves out the inner
            // parts of the drop-downs.
            if (!child->isVisible() || child->parentWidget() != shown.screen.get())
                continue;
            // Text boxes can fall in either group: one with a tap action is a control, while a
            // plain one with text is a caption. Plain boxes without text are left out, as they
            // have nothing to draw over a control. The name prefix below ends in a dash, so
            // payment-summary itself does not match it.
            auto *text = qobject_cast<ClassicTextBox *>(child);
            if (qobject_cast<QAbstractButton *>(child) || qobject_cast<QLineEdit *>(child)
                || qobject_cast<QComboBox *>(child) || (text && text->hasTap())
                || child->objectName().startsWith(QStringLiteral("payment-summary-")))
                controls << child;
            else if (text && !text->text().isEmpty())
                captions << child;
        }
        // Controls are placed in widget pixels, so the canvas is converted before the comparison.
        // At this scale it is about 792 px high, so the screen's own 800 would be too lenient a
        // limit.
        const QRect canvas = shown.screen->toWidget(QRectF(0, 0, ClassicCanvas::designWidth, ClassicCanvas::designHeight));
        // Each pair of controls is checked once, with j starting after i. Growing one rectangle by
        // a pixel on each side makes touching neighbours fail too; a caption may touch a control
        // but not overlap it.
        for (qsizetype i = 0; i < controls.size(); ++i) {
            QWidget *control = controls[i];
            const QString name = control->objectName();
            QVERIFY2(control->width() >= TouchInput::minimumKeySize && control->height() >= TouchInput::minimumKeySize,
                     qPrintable(name + QStringLiteral(" %1x%2").arg(control->width()).arg(control->height())));
            QVERIFY2(canvas.contains(control->geometry()), qPrintable(name));
            for (qsizetype j = i + 1; j < controls.size(); ++j)
                QVERIFY2(!control->geometry().adjusted(-1, -1, 1, 1).intersects(controls[j]->geometry()),
                         qPrintable(name + u'~' + controls[j]->objectName()));
            for (QWidget *caption : captions)
                QVERIFY2(!control->geometry().intersects(caption->geometry()), qPrintable(name + u'~' + caption->objectName()));
        }
        // The loop above passes for whatever it finds, even nothing. These names make sure that
        // the fields expected for the row were really among the controls, and not hidden or missed
        // by the sorting.
        const QStringList expected = creditNote ? QStringList{"credit-note-original-type", "credit-note-original-series",
                                                              "credit-note-original-number", "credit-note-reason"}
                                   : customerEmail.isNull()
                                       ? QStringList{"payment-tax-id-input", "payment-name-input", "payment-email-input",
                                                     "discount-percent", "discount-value"}
                                       : QStringList{"discount-percent", "discount-value"};
        for (const QString &name : expected + QStringList{"payment-seller", "payment-warehouse", "payment-series",
                                                          "payment-summary-up", "payment-summary-down"})
            QVERIFY2(controls.contains(shown.child(name)), qPrintable(name));
        // The rows of a drop-down's list are as tall as a finger needs too.
        for (QWidget *control : std::as_const(controls))
            if (auto *list = qobject_cast<QComboBox *>(control)) {
                // An empty list would pass the check of the rows without one being measured.
                QVERIFY2(list->count() > 0, qPrintable(list->objectName()));
                // The list has a window of its own, and its rows can be measured only once that
                // window is shown and they are laid out.
                list->showPopup();
                QVERIFY(QTest::qWaitForWindowExposed(list->view()->window()));
                for (int row = 0; row < list->count(); ++row) {
                    const QRect place = list->view()->visualRect(list->model()->index(row, 0));
                    QVERIFY2(place.height() >= TouchInput::minimumKeySize,
                             qPrintable(list->objectName() + QStringLiteral(" row %1: %2 px").arg(row).arg(place.height())));
                }
                list->hidePopup();
            }
        // The row's name becomes part of the file name, with blanks as dashes, so the rows do not
        // overwrite each other: the last one gives payment-fields-credit-note.png.
        shown.shot(QStringLiteral("payment-fields-%1.png").arg(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    // The notes box opens a notice of a function still to come.
    void notesBox()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Shown shown(office);
        tap(shown.child(QStringLiteral("payment-notes")));
        QVERIFY(waitUntil([&] { return !context.presenter.shown.isEmpty(); }));
        QCOMPARE(context.presenter.shown.first().kind, QStringLiteral("alert"));
        QCOMPARE(context.presenter.shown.first().title, QStringLiteral("Observações"));
    }

    // The back key pops nothing; the request it gave is what `open` ends with.
    void backKey()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        context.navigator->push(new QWidget, QStringLiteral("workspace"));
        // The task ends when the screen is left. The screen has already been pushed by the time
        // open returns, so the test can take it from the top of the navigator and tap it before
        // awaiting the result.
        auto opened = ClassicPaymentScreen::open(context.navigator.get(), ticket(office, 10));
        auto *screen = qobject_cast<ClassicPaymentScreen *>(context.navigator->top());
        QVERIFY(screen);
        tap(screen->findChild<QWidget *>(QStringLiteral("payment-back")));
        // The task is moved because it has a single owner. An empty optional means that the
        // operator left without a request.
        QVERIFY(!syncAwait(std::move(opened)).has_value());
        QCOMPARE(context.navigator->routeNames(), QStringList{"workspace"});
    }
};

// Creates the main function with the application object. The .moc include after it is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstClassicPaymentScreen)
#include "tst_classic_payment_screen.moc"
