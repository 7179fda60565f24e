// The touch terminal at the sizes of the screens it stands on: what is on screen, what a finger can press, and the
// way back of every page, through the whole program by its visible keys.

#include "classic_canvas.h"
#include "flow_steps.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Flows;


class TstFlowsTouch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(TestTls::instance().isValid(), qPrintable(TestTls::instance().error())); }

    // The terminal opens filling its screen; F11 leaves the full screen and goes back to it. The configuration can
    // ask for a window instead.
    void fullScreen_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::newRow("full screen") << true;
        QTest::newRow("a window") << false;
    }
    void fullScreen()
    {
        QFETCH(bool, configured);
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        program.config.fullScreen = configured;
        QVERIFY(program.start());
        QCOMPARE(program.window().isFullScreen(), configured);
        if (!configured)
            QCOMPARE(program.window().size(), MainWindow::landscapeSize);
        QTest::keyClick(program.window().windowHandle(), Qt::Key_F11);
        QVERIFY(waitUntil([&] { return program.window().isFullScreen() != configured; }));
        QTest::keyClick(program.window().windowHandle(), Qt::Key_F11);
        QVERIFY(waitUntil([&] { return program.window().isFullScreen() == configured; }));
        // The login is still there to sign in on.
        QVERIFY(await(QStringLiteral("login-user")));
    }

    // Every key of the classic front's pages and dialogs, outside the scaled sale canvas, is large enough for a
    // finger at the landscape size and stands apart from its neighbours: the login and the manual, the Others menu,
    // the reports, the history, the customer search and the configuration; each page is left by its back key.
    void keysAFingerCanPress()
    {
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        QVERIFY(program.start());
        QCOMPARE(program.window().size(), MainWindow::landscapeSize);
        const auto check = [](const QString &where) {
            picture(QStringLiteral("keys-") + where);
            const QStringList small = smallKeys();
            QVERIFY2(small.isEmpty(), qPrintable(where + QStringLiteral(": ") + small.join(QStringLiteral(", "))));
        };
        check(QStringLiteral("login"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(press(QStringLiteral("login-manual")));
        QVERIFY2(await(QStringLiteral("manual-back")), qPrintable(onScreen()));
        check(QStringLiteral("manual"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(press(QStringLiteral("manual-back")));
        program.logIn();
        QVERIFY2(await(QStringLiteral("classic-pos-screen"), 20s), qPrintable(onScreen()));

        QVERIFY(press(QStringLiteral("command-others")));
        QVERIFY2(await(QStringLiteral("choose-option-0")), qPrintable(onScreen()));
        check(QStringLiteral("others"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(press(QStringLiteral("choose-cancel")));

        const QList<std::pair<QString, QString>> pages{{QStringLiteral("command-reports"), QStringLiteral("report-back")},
                                                      {QStringLiteral("command-history"), QStringLiteral("history-back")},
                                                      {QStringLiteral("command-entities"), QStringLiteral("entity-back")}};
        std::optional<QRect> backPlace;
        for (const auto &[command, back] : pages) {
            QVERIFY2(press(command), qPrintable(onScreen()));
            QWidget *key = await(back);
            QVERIFY2(key, qPrintable(command + u' ' + onScreen()));
            check(command);
            if (QTest::currentTestFailed())
                return;
            // The same back key in the same place on every page, at its top left.
            const QRect place(key->mapTo(&program.window(), QPoint()), key->size());
            QVERIFY2(place.left() < 40 && place.top() < 40, qPrintable(command));
            QCOMPARE(place, backPlace.value_or(place));
            backPlace = place;
            QVERIFY(press(back));
            QVERIFY2(await(QStringLiteral("classic-pos-screen")), qPrintable(onScreen()));
            // Esc presses it too.
            QVERIFY(press(command));
            QVERIFY(await(back));
            program.window().activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&program.window()));
            QTest::keyClick(program.window().windowHandle(), Qt::Key_Escape);
            QVERIFY2(await(QStringLiteral("classic-pos-screen")), qPrintable(command + u' ' + onScreen()));
        }

        QVERIFY(press(QStringLiteral("command-others")));
        QVERIFY(press(QStringLiteral("choose-option-2")));
        QVERIFY2(await(QStringLiteral("save")), qPrintable(onScreen()));
        check(QStringLiteral("configuration"));
    }

    // The keys of the classic canvas screens, laid out in the design's units and scaled with the window: on the sale
    // screen (its fields, commands, keypad, grids, and a table terminal's position key) and on the payment screen
    // (its Voltar key, document and tender keys, keypad and discount key), each at least 44 x 44 px at the landscape
    // size and larger screens, and none touching a neighbour at any size.
    void canvasKeysAFingerCanPress_data()
    {
        QTest::addColumn<int>("terminalIndex");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("sizes"); // below the landscape size only the room between the keys is checked
        QTest::newRow("counter, 1280x800") << int(PosTerminal::mesaZero) << QSize(1280, 800) << true;
        QTest::newRow("tables, 1280x800") << int(PosTerminal::restaurante) << QSize(1280, 800) << true;
        QTest::newRow("counter, 1920x1080") << int(PosTerminal::mesaZero) << QSize(1920, 1080) << true;
        QTest::newRow("counter, 1024x768") << int(PosTerminal::mesaZero) << QSize(1024, 768) << false;
    }
    void canvasKeysAFingerCanPress()
    {
        QFETCH(int, terminalIndex);
        const auto terminal = PosTerminal(terminalIndex);
        QFETCH(QSize, size);
        QFETCH(bool, sizes);
        const QString tag = QString::number(size.width());
        FlowBackOffice day;
        ProgramUnderTest program(day.office, terminal);
        QVERIFY2(signedInAt(program, day, size), qPrintable(onScreen() + u' ' + trace(day)));
        if (terminal == PosTerminal::restaurante) {
            QVERIFY(press(QStringLiteral("position-control")));
            QVERIFY2(await(QStringLiteral("table-selector-table-5")), qPrintable(onScreen()));
            const QStringList small = smallKeys();
            QVERIFY2(small.isEmpty(), qPrintable(QStringLiteral("table selector: ") + small.join(QStringLiteral(", "))));
            QVERIFY(press(QStringLiteral("table-selector-table-5")));
            QVERIFY(waitUntil([] { return boxText(QStringLiteral("position-control")) == u"05"; }));
        }
        QVERIFY2(addArticles({0, 1}), qPrintable(onScreen() + u' ' + trace(day)));
        picture(QStringLiteral("canvas-keys-sale-") + tag);
        QStringList small = smallCanvasKeys(await(QStringLiteral("classic-pos-screen")), sizes);
        QVERIFY2(small.isEmpty(), qPrintable(QStringLiteral("sale: ") + small.join(QStringLiteral(", "))));
        // The fields and commands the layout grew are among the keys walked.
        for (const QString name : {"field-quantity", "field-reference-label", "command-insert", "command-others"})
            QVERIFY2(shown(name), qPrintable(name));
        if (terminal == PosTerminal::restaurante)
            QVERIFY(shown(QStringLiteral("position-control")));

        QVERIFY(press(QStringLiteral("key-Fechar")));
        QVERIFY2(await(QStringLiteral("classic-payment-screen")), qPrintable(onScreen()));
        QVERIFY(seriesListed(day, 1));
        picture(QStringLiteral("canvas-keys-payment-") + tag);
        small = smallCanvasKeys(await(QStringLiteral("classic-payment-screen")), sizes);
        QVERIFY2(small.isEmpty(), qPrintable(QStringLiteral("payment: ") + small.join(QStringLiteral(", "))));
        for (const QString name : {"payment-back", "payment-document-0", "payment-tender-N", "discount-execute"})
            QVERIFY2(shown(name), qPrintable(name));
        QVERIFY(press(QStringLiteral("payment-back")));
        QVERIFY(await(QStringLiteral("classic-pos-screen")));
    }

    // The places of the payment screen a finger taps besides its keys, together with them: the tax id, name and
    // e-mail fields, the seller, warehouse and series drop-downs, the discount fields, the arrows at the foot of the
    // tenders, and for a credit note the credited document's drop-down and fields. Each is at least 44 px tall (the
    // arrows 44 x 44) at the landscape size and larger screens, and none touches a neighbour at any size.
    void canvasFieldsAFingerCanPress_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("sizes"); // below the landscape size only the room between them is checked
        QTest::newRow("1280x800") << QSize(1280, 800) << true;
        QTest::newRow("1920x1080") << QSize(1920, 1080) << true;
        QTest::newRow("1024x768") << QSize(1024, 768) << false;
    }
    void canvasFieldsAFingerCanPress()
    {
        QFETCH(QSize, size);
        QFETCH(bool, sizes);
        const QString tag = QString::number(size.width());
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        QVERIFY2(signedInAt(program, day, size), qPrintable(onScreen() + u' ' + trace(day)));
        QVERIFY2(addArticles({0, 1}), qPrintable(onScreen() + u' ' + trace(day)));
        QVERIFY(press(QStringLiteral("key-Fechar")));
        QWidget *payment = await(QStringLiteral("classic-payment-screen"));
        QVERIFY2(payment, qPrintable(onScreen()));
        QVERIFY(seriesListed(day, 1));
        const QStringList arrows{QStringLiteral("payment-summary-up"), QStringLiteral("payment-summary-down")};
        picture(QStringLiteral("canvas-fields-payment-") + tag);
        QStringList small = smallCanvasControls(payment, sizes, arrows);
        QVERIFY2(small.isEmpty(), qPrintable(QStringLiteral("payment: ") + small.join(QStringLiteral(", "))));
        for (const QString name : {"payment-tax-id-input", "payment-name-input", "payment-email-input", "payment-seller",
                                   "payment-warehouse", "payment-series", "discount-percent", "discount-value"})
            QVERIFY2(shown(name), qPrintable(name));
        for (const QString &name : arrows) {
            QWidget *arrow = shown(name);
            QVERIFY2(arrow, qPrintable(name));
            if (sizes)
                QVERIFY2(arrow->width() >= TouchInput::minimumKeySize && arrow->height() >= TouchInput::minimumKeySize,
                         qPrintable(name));
        }

        // A credit note asks for the credited document in the right-hand column instead of the notes and discounts.
        QVERIFY(press(QStringLiteral("payment-document-1")));
        QVERIFY2(await(QStringLiteral("credit-note-reason")), qPrintable(onScreen()));
        QVERIFY(seriesListed(day, 2));
        picture(QStringLiteral("canvas-fields-credit-note-") + tag);
        small = smallCanvasControls(payment, sizes, arrows);
        QVERIFY2(small.isEmpty(), qPrintable(QStringLiteral("credit note: ") + small.join(QStringLiteral(", "))));
        for (const QString name : {"credit-note-original-type", "credit-note-original-series", "credit-note-original-number"})
            QVERIFY2(shown(name), qPrintable(name));
        QVERIFY(press(QStringLiteral("payment-back")));
        QVERIFY(await(QStringLiteral("classic-pos-screen")));
    }

    // The customer search fits the width of the window at the sizes of the terminals: no horizontal scroll bar on
    // the page as it comes up (a picture taken at once showed one), with results whose names are long, nor with the
    // form of a new customer; every key lies inside the page's width.
    void customerSearchNeedsNoSidewaysScroll_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1280x800") << QSize(1280, 800);
    }
    void customerSearchNeedsNoSidewaysScroll()
    {
        QFETCH(QSize, size);
        const QString tag = QString::number(size.width());
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        QVERIFY2(signedInAt(program, day, size), qPrintable(onScreen() + u' ' + trace(day)));
        const auto sideways = [](const QString &where) {
            QWidget *page = shown(QStringLiteral("entity-search-screen"));
            QVERIFY2(page, qPrintable(where));
            const QList<QScrollArea *> areas = page->findChildren<QScrollArea *>();
            QVERIFY(!areas.isEmpty());
            for (QScrollArea *area : areas) {
                if (!area->isVisible())
                    continue;
                QVERIFY2(!area->horizontalScrollBar()->isVisible(), qPrintable(where));
                QVERIFY2(area->widget()->width() <= area->viewport()->width(),
                         qPrintable(where + QStringLiteral(": %1 in %2").arg(area->widget()->width()).arg(area->viewport()->width())));
            }
            // Every key and text whole inside the page's width: none squeezed below what it shows.
            for (auto *key : page->findChildren<QAbstractButton *>())
                if (key->isVisible()) {
                    const QRect place(key->mapTo(page, QPoint()), key->size());
                    QVERIFY2(place.left() >= 0 && place.right() < page->width(), qPrintable(where + u' ' + key->objectName()));
                    if (qobject_cast<QPushButton *>(key))
                        QVERIFY2(key->width() >= key->sizeHint().width(), qPrintable(where + u' ' + key->objectName()));
                }
            for (auto *text : page->findChildren<QLabel *>())
                if (text->isVisible())
                    QVERIFY2(text->width() >= text->minimumSizeHint().width(), qPrintable(where + u' ' + text->text()));
        };
        QVERIFY(press(QStringLiteral("command-entities")));
        QVERIFY2(await(QStringLiteral("entity-back")), qPrintable(onScreen()));
        picture(QStringLiteral("customer-search-") + tag);
        sideways(QStringLiteral("opened"));
        if (QTest::currentTestFailed())
            return;

        const QString longName = QStringLiteral("Sociedade de Distribuição Alimentar do Norte, Centro e Sul de Portugal, "
                                                "Importação e Exportação de Produtos Alimentares, Bebidas e Artigos de Drogaria, "
                                                "Filial de Vila Nova de Gaia, Sociedade Unipessoal, Lda.");
        day.office.answerOnce(QStringLiteral("Entity.Query"),
                              BackOfficeReply::soapResult(QStringLiteral("SX"),
                                                          BackOffice::rowsXml({{{"Entidade", "44"},
                                                                                {"Nome", longName},
                                                                                {"Contribuinte", "501964843"},
                                                                                {"Email", "compras.sede.norte@distribuicao-alimentar.pt"}}})));
        type(QStringLiteral("entity-search-field"), QStringLiteral("soc"));
        QVERIFY2(await(QStringLiteral("entity-row-select-0")), qPrintable(onScreen() + u' ' + trace(day)));
        picture(QStringLiteral("customer-search-found-") + tag);
        sideways(QStringLiteral("a long name found"));
        if (QTest::currentTestFailed())
            return;

        QVERIFY(press(QStringLiteral("entity-new")));
        QVERIFY2(await(QStringLiteral("entity-form-save")), qPrintable(onScreen()));
        picture(QStringLiteral("customer-search-new-") + tag);
        sideways(QStringLiteral("new customer"));
    }

    // The configuration's PIN typed by touch: a tap on the field opens the number pad over the dialog, its digits
    // show as dots there too, its keys are a finger's, and OK checks the PIN as Enter would: the right one opens the
    // configuration, a wrong one is refused and the field is empty again. At the sizes of the terminals.
    void pinOnTheNumberPad_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right PIN, 1280x800") << QSize(1280, 800) << QStringLiteral("2468") << true;
        QTest::newRow("wrong PIN, 1024x768") << QSize(1024, 768) << QStringLiteral("1357") << false;
        QTest::newRow("right PIN, 1024x768") << QSize(1024, 768) << QStringLiteral("2468") << true;
    }
    void pinOnTheNumberPad()
    {
        QFETCH(QSize, size);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        program.pin = QStringLiteral("2468");
        QVERIFY(program.start());
        program.window().resize(size);
        QVERIFY(waitUntil([&] { return program.window().size() == size; }));
        // The configuration asks for its PIN by itself.
        QVERIFY(press(QStringLiteral("login-settings")));
        QVERIFY2(tapOnPad(QStringLiteral("pin-field"), typed), qPrintable(onScreen()));
        auto *field = shown<QLineEdit>(QStringLiteral("pin-field"));
        QCOMPARE(field->text(), typed);
        // The pad shows what the field shows: a dot a digit.
        auto *display = shown<QLabel>(QStringLiteral("number-pad-display"));
        QVERIFY(display);
        QCOMPARE(display->text(), field->displayText());
        QVERIFY(!display->text().contains(typed.left(1)));
        QVERIFY2(!shown(QStringLiteral("number-pad-comma")), "a PIN takes no comma");
        const QString fault = padFault(program.window(), QStringLiteral("pin-field"),
                                       QStringLiteral("number-pad-pin-") + QString::number(size.width()));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        QVERIFY(press(QStringLiteral("number-pad-ok")));
        QVERIFY(waitUntil([] { return !shown(QStringLiteral("number-pad")); }));
        if (accepted) {
            QVERIFY2(await(QStringLiteral("save")), qPrintable(onScreen()));
            QVERIFY(waitUntil([] { return !shown(QStringLiteral("pin-verify-dialog")); }));
            return;
        }
        QVERIFY(waitUntil([] {
            auto *error = shown<QLabel>(QStringLiteral("pin-error"));
            return error && error->text() == PosText::current().config(QStringLiteral("pinInvalid"));
        }));
        QVERIFY(field->text().isEmpty());
        QVERIFY(!shown(QStringLiteral("save")));
        // Tried again on the pad, the right PIN opens it.
        QVERIFY2(tapOnPad(QStringLiteral("pin-field"), QStringLiteral("2468=")), qPrintable(onScreen()));
        QVERIFY2(await(QStringLiteral("save")), qPrintable(onScreen()));
    }

    // The payment screen's discounts lie outside the sale canvas's keypad: a tap opens the number pad, which types
    // a decimal into them; a keyboard still types there as before.
    void paymentDiscountOnThePad()
    {
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        QVERIFY2(signedIn(program, day), qPrintable(onScreen() + u' ' + trace(day)));
        QVERIFY(addArticles({0}));
        QVERIFY(press(QStringLiteral("key-Fechar")));
        QVERIFY2(await(QStringLiteral("classic-payment-screen")), qPrintable(onScreen()));
        QVERIFY(tapOnPad(QStringLiteral("discount-percent"), QStringLiteral("12,5")));
        QVERIFY(shown(QStringLiteral("number-pad-comma")));
        const QString fault = padFault(program.window(), QStringLiteral("discount-percent"), QStringLiteral("number-pad-payment"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(press(QStringLiteral("number-pad-ok")));
        QCOMPARE(shown<QLineEdit>(QStringLiteral("discount-percent"))->text(), QStringLiteral("12,5"));
        // The keyboard's way in: the field's text is selected as it takes the focus, and what is typed replaces it.
        auto *value = shown<QLineEdit>(QStringLiteral("discount-value"));
        const QString before = value->text();
        value->setFocus();
        QVERIFY(waitUntil([&] { return value->hasFocus() && value->selectedText() == before; }));
        QTest::keyClicks(value, QStringLiteral("1,5"));
        QCOMPARE(value->text(), QStringLiteral("1,5"));
        QVERIFY(!shown(QStringLiteral("number-pad")));
    }

    // The customer pages reached from the sale screen: the search field, and every text field and drop-down of the
    // new customer's form, at least 44 px tall at the landscape size, apart from each other and from the keys.
    void customerFieldsAFingerCanPress()
    {
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        QVERIFY2(signedInAt(program, day, MainWindow::landscapeSize), qPrintable(onScreen() + u' ' + trace(day)));
        const auto cramped = [&program] {
            QList<QWidget *> places;
            for (QWidget *child : program.window().findChildren<QWidget *>())
                if (child->isVisible() && child->width() > 0
                    && (qobject_cast<QLineEdit *>(child) || qobject_cast<QComboBox *>(child)
                        || qobject_cast<QAbstractSpinBox *>(child)
                        || (qobject_cast<QAbstractButton *>(child) && !qobject_cast<QComboBox *>(child->parentWidget())
                            && !qobject_cast<QLineEdit *>(child->parentWidget())))) // not a field's own clear key
                    places << child;
            return crampedKeys(&program.window(), places);
        };
        QVERIFY(press(QStringLiteral("command-entities")));
        QVERIFY2(await(QStringLiteral("entity-search-field")), qPrintable(onScreen()));
        QVERIFY2(waitUntil([&] { return cramped().isEmpty(); }), qPrintable(QStringLiteral("search: ") + cramped().join(QStringLiteral(", "))));
        QVERIFY(press(QStringLiteral("entity-new")));
        QVERIFY2(await(QStringLiteral("entity-field-Nome")), qPrintable(onScreen()));
        for (const QString name : {"entity-field-Contribuinte", "entity-field-E_Mail", "entity-lookup-Pais", "entity-color"})
            QVERIFY2(shown(name), qPrintable(name));
        // The form's layout catches up with its fields after its first frame.
        QVERIFY2(waitUntil([&] { return cramped().isEmpty(); }), qPrintable(QStringLiteral("new customer: ") + cramped().join(QStringLiteral(", "))));
        picture(QStringLiteral("customer-fields-new"));
    }

    // The sale screen and the payment screen at the sizes of the terminals they stand on: the whole design is on
    // screen (the Others key, the clock, every article column and the Total), scaled to fill the window, so that its
    // keys grow with the screen.
    void everyScreenSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void everyScreenSize()
    {
        QFETCH(QSize, size);
        const QString tag = QString::number(size.width());
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        QVERIFY2(signedInAt(program, day, size), qPrintable(onScreen() + u' ' + trace(day)));
        QVERIFY(addArticles({0, 1}));
        const auto within = [&](const QString &name) {
            QWidget *widget = await(name);
            if (!widget)
                return false;
            const QRect place(widget->mapTo(&program.window(), QPoint()), widget->size());
            return program.window().rect().contains(place);
        };
        picture(QStringLiteral("sale-") + tag);
        for (const QString name : {"command-others", "clock", "article-cell-4", "key-Quick", "ticket-panel"})
            QVERIFY2(within(name), qPrintable(name));
        // The design fills the window's width or height, whichever it meets first.
        auto *quick = await(QStringLiteral("key-Quick"));
        const qreal scale = std::min(size.width() / 970.0, size.height() / 600.0);
        QVERIFY2(std::abs(ClassicCanvas::scaleOf(quick) - scale) < 0.01, qPrintable(QString::number(ClassicCanvas::scaleOf(quick))));

        QVERIFY(press(QStringLiteral("key-Fechar")));
        QVERIFY2(await(QStringLiteral("classic-payment-screen")), qPrintable(onScreen()));
        QVERIFY(seriesListed(day, 1));
        picture(QStringLiteral("payment-") + tag);
        for (const QString name : {"payment-back", "payment-close", "payment-missing"})
            QVERIFY2(within(name), qPrintable(name));
        QVERIFY(press(QStringLiteral("payment-back")));
        QVERIFY(await(QStringLiteral("classic-pos-screen")));
    }
};

QTEST_MAIN(TstFlowsTouch)
#include "tst_flows_touch.moc"
