// The roads of the other fronts and of the pages around the sale, through the whole program as an operator takes
// them: the seller, the stock room, the configuration behind its PIN, the end of a session in the middle of each
// front, and a document sent by e-mail.

#include "configuration_pin_service.h"
#include "flow_steps.h"
#include "mime_message.h"
#include "seller_notice_box.h"
#include "smtp_test_server.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace Flows;

namespace {

using Row = QList<QPair<QString, QString>>;

// Each Row is an ordered list of column and value pairs, so one call can script records with
// different columns. An empty list gives a result with no records, which is how the activity,
// state and city look-ups are answered.
BackOfficeReply rows(const QList<Row> &list)
{
    return BackOfficeReply::mobResult(BackOffice::rowsXml(list));
}

// The end of a session arrives as the content of an ordinary result, not as a failed request, so
// the program has to read the body to notice it. sessionEndsMidway wraps this text with mobResult
// before handing it to the server.
const QString expired = QStringLiteral("<Status>POS_SESSION_EXPIRED</Status>");

// The seller's server: the look-ups, two customers, an address, two products, the lines and the close.
void scriptSeller(BackOffice &office)
{
    office.answer(QStringLiteral("ReadCountry"), rows({{{"Pais", "PT"}, {"Descricao", "Portugal"}}}));
    office.answer(QStringLiteral("ReadActivity"), rows({}));
    office.answer(QStringLiteral("ReadState"), rows({}));
    office.answer(QStringLiteral("ReadCity"), rows({}));
    // The reply depends on the version of the request: 2.0 gets two customers, any other version
    // gets one. Customer 5 comes first in both, so pressing seller-client-0 picks the same
    // customer either way and the later checks on Entity 5 hold.
    office.answerWith(QStringLiteral("ReadEntity"), [](const BackOfficeRequest &request) {
        if (request.version == u"2.0")
            return rows({{{"Entidade", "5"}, {"Nome", "Mercearia Central"}, {"Contribuinte", "123456789"}},
                         {{"Entidade", "6"}, {"Nome", "Mercado Novo"}}});
        return rows({{{"Entidade", "5"}, {"Nome", "Mercearia Central"}, {"Contribuinte", "123456789"}}});
    });
    // The operator chooses the address by its text, Rua Direita 1, while the order lines carry its
    // code, M1. Changing either value here breaks openOrderWithProducts or the Address checks in
    // sellerOrder.
    office.answer(QStringLiteral("ReadAddress"), rows({{{"Codigo_Morada", "M1"}, {"Morada", "Rua Direita 1"}}}));
    // Prices are listed with a decimal comma and must leave on the order line with a point, 12,50
    // becoming 12.50. Two products are needed because openOrderWithProducts waits for
    // seller-product-1, the second row.
    office.answer(QStringLiteral("POS.ReadProduct"),
                  rows({{{"Referencia", "R1"}, {"Descricao", "Arroz"}, {"Preco_Venda", "12,50"}, {"Unidade", "Un"},
                         {"Stock", "1"}, {"Servico", "0"}, {"Existencias", "10"}},
                        {{"Referencia", "R2"}, {"Descricao", "Azeite"}, {"Preco_Venda", "13,50"}, {"Unidade", "Un"},
                         {"Stock", "1"}, {"Servico", "0"}, {"Existencias", "10"}}}));
    // This is the standing answer for a line. A test that needs another outcome puts answerOnce in
    // front of it, and the request after that one gets OK again.
    office.answer(QStringLiteral("SaveRequest"), BackOfficeReply::mobResult(QStringLiteral("<r><Resultado>OK</Resultado></r>")));
    // These three values are the whole source of the closing summary in sellerOrder. The total
    // 26,00 is fixed text that matches one unit each of 12,50 and 13,50; the server does not add
    // it up from the lines.
    office.answer(QStringLiteral("CloseRequest"),
                  rows({{{"Tipo_Documento", "FT"}, {"Documento", "FT A/12"}, {"Total", "26,00"}}}));
}

// The stock room's server: products, a supplier, and the counts and entrances taken.
void scriptStock(BackOffice &office)
{
    // The tests search for "lata" and wait for stock-product-1, so there must be at least two
    // rows. The first one, L50, is the product that the later SaveStock checks expect, so the
    // order of the rows matters.
    office.answer(QStringLiteral("POS.ReadProduct"),
                  inlineRows({{{"Referencia", "L50"}, {"Descricao", "Lata_de_50"}, {"Preco_Venda", "1.50"},
                               {"Unidade", "UN"}, {"Stock", "1"}},
                              {{"Referencia", "L52"}, {"Descricao", "Lata_de_52"}, {"Preco_Venda", "1.50"},
                               {"Unidade", "UN"}, {"Stock", "1"}}}));
    office.answer(QStringLiteral("SaveStock"), BackOfficeReply::mobResult(QStringLiteral("<Resultado>OK</Resultado>")));
    // The number 12 ends up in the supplier field and in the Entity of the entrance, while the
    // name is what the screen shows beside it. The search in the test uses "frutas", a part of
    // this name.
    office.answer(QStringLiteral("ReadSupplier"),
                  rows({{{"Entidade", "12"}, {"Nome", "Frutas do Vale Lda"}, {"Contribuinte", "500"}}}));
}

// A notice that is not on the screen reads as an empty text, the same as one with nothing in it.
// That lets a wait loop test for a text that is not empty without first checking that the notice
// exists.
QString noticeText(const QString &name)
{
    auto *notice = shown<SellerNoticeBox>(name);
    return notice ? notice->text() : QString();
}

// The seller's road to an order: the customer found by "merc" and chosen, its address, the order opened, and the
// products of "ar" listed.
void openOrderWithProducts()
{
    // The checks in this helper leave only the helper when they fail, because QVERIFY is a plain
    // return. A caller must look at QTest::currentTestFailed() afterwards, or it would go on
    // without an open order.
    QVERIFY(press(QStringLiteral("seller-menu-search")));
    type(QStringLiteral("seller-client-search"), QStringLiteral("merc"));
    QVERIFY2(press(QStringLiteral("seller-client-0")), qPrintable(onScreen()));
    // The order's address, from the customer's list.
    QVERIFY(waitUntil([] {
        // The address box can be there before its entries are, so the wait asks for at least one
        // entry. Choosing an address in an empty box would fail on timing rather than on
        // behaviour.
        auto *address = shown<QComboBox>(QStringLiteral("seller-address"));
        return address && address->count() > 0;
    }));
    QVERIFY(choose(QStringLiteral("seller-address"), QStringLiteral("Rua Direita 1")));
    QVERIFY2(press(QStringLiteral("seller-create-order")), qPrintable(onScreen()));
    type(QStringLiteral("seller-product-search"), QStringLiteral("ar"));
    // The product search is started with Return. Waiting for the second row, not the first, means
    // both scripted products are listed before a caller adds one.
    QTest::keyClick(shown(QStringLiteral("seller-product-search")), Qt::Key_Return);
    QVERIFY2(await(QStringLiteral("seller-product-1")), qPrintable(onScreen()));
}

} // namespace

// Each test scripts its own FlowBackOffice before it signs in a ProgramUnderTest, so no server
// answers or counted requests pass from one test to the next. The office is declared before the
// program and therefore outlives it, since locals are destroyed in reverse order. Steps wait for a
// widget or a request before they go on, because the program answers through the event loop. Data
// rows get a fresh office and program too, as they are built inside the test function.
class TstFlowsFronts : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before the other slots and skips them when it fails. A missing test
    // certificate thus shows up once with its own error text, not as a failed login in each test.
    void initTestCase() { QVERIFY2(TestTls::instance().isValid(), qPrintable(TestTls::instance().error())); }

    // The seller's and the stock room's first screens: every key large enough for a finger, apart from its
    // neighbours, at the landscape size.
    void frontKeysAFingerCanPress_data()
    {
        // The second column names the widget that shows the front is ready: signedInTo waits for
        // it, and it also becomes part of the picture's file name.
        QTest::addColumn<PosTerminal>("terminal");
        QTest::addColumn<QString>("screen");
        QTest::newRow("seller") << PosTerminal::vendedor << QStringLiteral("seller-menu-search");
        QTest::newRow("stock") << PosTerminal::stock << QStringLiteral("stock-screen");
    }
    void frontKeysAFingerCanPress()
    {
        QFETCH(PosTerminal, terminal);
        QFETCH(QString, screen);
        FlowBackOffice day;
        scriptSeller(day.office);
        scriptStock(day.office);
        ProgramUnderTest program(day.office, terminal);
        QVERIFY2(signedInTo(program, screen), qPrintable(onScreen()));
        // The product rows bring keys of their own, such as stock-send-0, and they exist only
        // after a search. Without this step the measuring below would cover just the empty stock
        // screen.
        if (terminal == PosTerminal::stock) {
            type(QStringLiteral("stock-search"), QStringLiteral("lata"));
            QTest::keyClick(shown(QStringLiteral("stock-search")), Qt::Key_Return);
            QVERIFY2(await(QStringLiteral("stock-product-1")), qPrintable(onScreen()));
        }
        picture(QStringLiteral("keys-") + screen);
        // smallKeys returns the keys that miss the rule, so an empty list is the pass, and the
        // failure message lists the offenders by joining them. The picture is taken first so that
        // it exists when the check fails.
        const QStringList small = smallKeys();
        QVERIFY2(small.isEmpty(), qPrintable(small.join(QStringLiteral(", "))));
    }

    // The seller: a customer found and chosen, two products on the order, the order closed.
    void sellerOrder()
    {
        FlowBackOffice day;
        scriptSeller(day.office);
        ProgramUnderTest program(day.office, PosTerminal::vendedor);
        QVERIFY2(signedInTo(program, QStringLiteral("seller-menu-search")), qPrintable(onScreen()));
        openOrderWithProducts();
        // A failed check inside openOrderWithProducts returned only from that helper. Without this
        // test the code below would go on to use product rows that may not be there, and the first
        // failure would be buried under later ones.
        if (QTest::currentTestFailed())
            return;
        // The first customer request already carries the whole word, so no request for a part of
        // it, such as "me", went out before it.
        QCOMPARE(day.requests("ReadEntity").first().query, std::optional<QString>(QStringLiteral("merc")));
        for (int i = 0; i < 2; ++i) {
            // The add key has the same object name in each product row, so it is looked up inside
            // the row; a search through the whole window could return the key of another product.
            QWidget *add = await(QStringLiteral("seller-product-%1").arg(i))->findChild<QWidget *>(QStringLiteral("product-add"));
            QVERIFY(add && add->isVisible());
            QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
            // The picture is taken only when the line did not come, before the check that ends the
            // test. The message of that check then adds the screen, the seller's status notice and
            // the trace of the requests.
            if (!await(QStringLiteral("seller-line-%1").arg(i)))
                picture(QStringLiteral("seller"));
            QVERIFY2(shown(QStringLiteral("seller-line-%1").arg(i)), qPrintable(onScreen() + noticeText(QStringLiteral("seller-status")) + trace(day)));
        }
        // Two adds must give exactly two requests, so a line sent twice fails here. The fields
        // checked are what the server needs to book it: customer 5, address code M1, the product,
        // and the price with a point.
        const auto lines = day.requests("SaveRequest");
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].query, std::optional<QString>(QStringLiteral("Encomenda")));
        QCOMPARE(day.value(lines[0], "Entity"), QStringLiteral("5"));
        QCOMPARE(day.value(lines[0], "Address"), QStringLiteral("M1"));
        QCOMPARE(day.value(lines[0], "Product"), QStringLiteral("R1"));
        QCOMPARE(day.value(lines[0], "Price"), QStringLiteral("12.50"));
        QCOMPARE(day.value(lines[1], "Product"), QStringLiteral("R2"));
        QCOMPARE(day.value(lines[1], "Price"), QStringLiteral("13.50"));

        QVERIFY(press(QStringLiteral("seller-close-order")));
        // The summary is filled from the server's answer, so it has to be waited for; comparing it
        // straight after the key press could read an empty text.
        QVERIFY(waitUntil([] { return !noticeText(QStringLiteral("seller-close-summary")).isEmpty(); }));
        // The last three parts come from the scripted CloseRequest row, in the order type FT,
        // document FT A/12 and total 26,00. The total keeps its comma, since this is text for the
        // screen and not a value sent to the server.
        QCOMPARE(noticeText(QStringLiteral("seller-close-summary")),
                 QStringLiteral("Talão/Documento gerado · FT · FT A/12 · Total 26,00"));
        const auto closes = day.requests("CloseRequest");
        QCOMPARE(closes.size(), 1);
        QCOMPARE(closes[0].query, std::optional<QString>(QStringLiteral("Encomenda")));
        QCOMPARE(day.value(closes[0], "Entity"), QStringLiteral("5"));
        QCOMPARE(day.value(closes[0], "Address"), QStringLiteral("M1"));
        // A closed order leaves no lines behind on the screen, so the next order cannot start with
        // products of the last one.
        QVERIFY(!shown(QStringLiteral("seller-line-0")));
    }

    // The seller's numbers typed by touch: the quantity 3,5 and the discount 10, each field tapped and its number
    // pad's keys tapped, go out on the line as 3.5 and 10. A price typed on the pad stands in its field; adding a
    // product puts the product's listed price there and sends it, as a price typed by keyboard.
    void sellerNumbersOnThePad()
    {
        FlowBackOffice day;
        scriptSeller(day.office);
        ProgramUnderTest program(day.office, PosTerminal::vendedor);
        QVERIFY2(signedInTo(program, QStringLiteral("seller-menu-search")), qPrintable(onScreen()));
        openOrderWithProducts();
        if (QTest::currentTestFailed())
            return;
        // The keys here end without "=", so the pad is still open for padFault to examine; it is
        // closed afterwards with number-pad-ok. The two later entries end with "=", which finishes
        // them, and the wait that follows checks that the pad is gone.
        QVERIFY2(tapOnPad(QStringLiteral("seller-quantity"), QStringLiteral("3,5")), qPrintable(onScreen()));
        const QString fault = padFault(program.window(), QStringLiteral("seller-quantity"), QStringLiteral("number-pad-seller"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(press(QStringLiteral("number-pad-ok")));
        QVERIFY(tapOnPad(QStringLiteral("seller-price"), QStringLiteral("9,9=")));
        QVERIFY(tapOnPad(QStringLiteral("seller-discount"), QStringLiteral("10=")));
        QVERIFY(waitUntil([] { return !shown(QStringLiteral("number-pad")); }));
        QCOMPARE(shown<QLineEdit>(QStringLiteral("seller-quantity"))->text(), QStringLiteral("3,5"));
        // This check has to come before the product is added. The add replaces the typed 9,9 with
        // the listed 12,50, and the request further down must carry 12.50.
        QCOMPARE(shown<QLineEdit>(QStringLiteral("seller-price"))->text(), QStringLiteral("9,9"));
        QCOMPARE(shown<QLineEdit>(QStringLiteral("seller-discount"))->text(), QStringLiteral("10"));
        QWidget *add = await(QStringLiteral("seller-product-0"))->findChild<QWidget *>(QStringLiteral("product-add"));
        QVERIFY(add && add->isVisible());
        QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
        QVERIFY2(await(QStringLiteral("seller-line-0")), qPrintable(onScreen() + trace(day)));
        const auto lines = day.requests("SaveRequest");
        QCOMPARE(lines.size(), 1);
        // The field holds 3,5 as the operator typed it, and the request carries 3.5. The comma
        // belongs to the screen and the point to the server.
        QCOMPARE(day.value(lines[0], "Qty"), QStringLiteral("3.5"));
        QCOMPARE(day.value(lines[0], "Discount"), QStringLiteral("10"));
        QCOMPARE(day.value(lines[0], "Price"), QStringLiteral("12.50"));
        // The quantity and the discount stay for the next line.
        QCOMPARE(shown<QLineEdit>(QStringLiteral("seller-quantity"))->text(), QStringLiteral("3,5"));
        QCOMPARE(shown<QLineEdit>(QStringLiteral("seller-discount"))->text(), QStringLiteral("10"));
    }

    // The seller: a line whose send the server takes in and never answers. The line is listed as unconfirmed with a
    // notice that says it may be on the order; adding the product again asks first, and only a yes sends it.
    void sellerLineWithoutAnswer()
    {
        FlowBackOffice day;
        scriptSeller(day.office);
        // Only the first SaveRequest is dropped; the next one falls back to the OK from
        // scriptSeller. That is what lets the repeated send at the end of this test succeed.
        day.office.answerOnce(QStringLiteral("SaveRequest"), BackOfficeReply::dropped());
        ProgramUnderTest program(day.office, PosTerminal::vendedor);
        QVERIFY2(signedInTo(program, QStringLiteral("seller-menu-search")), qPrintable(onScreen()));
        openOrderWithProducts();
        if (QTest::currentTestFailed())
            return;
        // This is used three times: for the unanswered send, for the refused repeat and for the
        // confirmed repeat. The checks inside leave only the lambda, and what follows each call
        // shows whether the press had its effect.
        const auto add = [] {
            QWidget *key = await(QStringLiteral("seller-product-0"))->findChild<QWidget *>(QStringLiteral("product-add"));
            QVERIFY(key && key->isVisible());
            QTest::mouseClick(key, Qt::LeftButton, {}, key->rect().center());
        };

        add();
        QVERIFY2(await(QStringLiteral("seller-line-unconfirmed")), qPrintable(onScreen() + trace(day)));
        picture(QStringLiteral("seller-line-unconfirmed"));
        const PosText text = PosText::current();
        // The expected text is built from the same text table as the program's, with Arroz filled
        // in for "item", so a change of wording does not break the test but a wrong product name
        // does.
        QCOMPARE(noticeText(QStringLiteral("seller-status")),
                 text.ui(QStringLiteral("unansweredWrite"), {{QStringLiteral("item"), QStringLiteral("Arroz")}}));
        // The count stays at one: the program must not repeat an unanswered write by itself. The
        // server may have booked the line already, and a silent second send could put it on the
        // order twice.
        QCOMPARE(day.requests("SaveRequest").size(), 1);

        // Again: the question; "cancel" sends nothing.
        add();
        QVERIFY2(press(QStringLiteral("confirm-cancel")), qPrintable(onScreen()));
        QVERIFY(await(QStringLiteral("seller-close-order"))); // the screen is no longer busy with the question
        QVERIFY(!shown(QStringLiteral("confirm")));
        QCOMPARE(day.requests("SaveRequest").size(), 1);
        QVERIFY(!shown(QStringLiteral("seller-line-1")));

        // The salesperson checked the order: yes sends the line once, and it is booked.
        add();
        QVERIFY2(press(QStringLiteral("confirm-ok")), qPrintable(onScreen() + noticeText(QStringLiteral("seller-status"))));
        QVERIFY2(await(QStringLiteral("seller-line-1")), qPrintable(onScreen() + trace(day)));
        // One dropped send plus one confirmed send makes two. The cancelled attempt in between
        // must not have added a request.
        QCOMPARE(day.requests("SaveRequest").size(), 2);
        QCOMPARE(noticeText(QStringLiteral("seller-status")), text.literal(QStringLiteral("Linha lançada.")));
        QVERIFY(!await(QStringLiteral("seller-line-1"))->findChild<QWidget *>(QStringLiteral("seller-line-unconfirmed")));
    }

    // The stock room: a product searched, counted and sent; then an entrance from a supplier.
    void stockCountAndEntrance()
    {
        FlowBackOffice day;
        scriptStock(day.office);
        ProgramUnderTest program(day.office, PosTerminal::stock);
        QVERIFY2(signedInTo(program, QStringLiteral("stock-screen")), qPrintable(onScreen()));

        type(QStringLiteral("stock-search"), QStringLiteral("lata"));
        QTest::keyClick(shown(QStringLiteral("stock-search")), Qt::Key_Return);
        QVERIFY2(await(QStringLiteral("stock-product-1")), qPrintable(onScreen()));
        // The field holds 1; a tap at its end and the count typed: the count replaces the 1, not follows it.
        auto *quantity = await<QLineEdit>(QStringLiteral("stock-quantity"));
        QCOMPARE(quantity->text(), QStringLiteral("1"));
        // The tap lands four pixels from the right edge, past the digit, where a caret would
        // normally stand after the 1. If the field did not select its content, typing 12,5 would
        // give 112,5.
        QTest::mouseClick(quantity, Qt::LeftButton, {}, QPoint(quantity->width() - 4, quantity->height() / 2));
        // Focus and selection are both waited for before the first key is typed, because the
        // selection need not be in place when the click returns.
        QVERIFY(waitUntil([&] { return quantity->hasFocus() && quantity->selectedText() == u"1"; }));
        QTest::keyClicks(quantity, QStringLiteral("12,5"));
        QCOMPARE(quantity->text(), QStringLiteral("12,5"));
        // The send key says what it does beside its icon.
        QVERIFY2(await<QToolButton>(QStringLiteral("stock-send-0"))->text().contains(PosText::current().ui(QStringLiteral("send"))),
                 qPrintable(shown<QToolButton>(QStringLiteral("stock-send-0"))->text()));
        QVERIFY(press(QStringLiteral("stock-send-0")));
        QVERIFY(waitUntil([&] { return day.requests("SaveStock").size() == 1; }));
        const BackOfficeRequest count = day.requests("SaveStock").first();
        // The count and the entrance go out under the same request name, SaveStock; only the query
        // tells them apart, Stock here and Entrance further down.
        QCOMPARE(count.query, std::optional<QString>(QStringLiteral("Stock")));
        QCOMPARE(day.value(count, "Product"), QStringLiteral("L50"));
        QCOMPARE(day.value(count, "Qty"), QStringLiteral("12.5"));
        // The notice shows that the program has handled the answer to the count. Changing the mode
        // before that would mix the end of one send with the start of the next.
        QVERIFY(waitUntil([] { return !noticeText(QStringLiteral("stock-notice")).isEmpty(); }));

        QVERIFY(press(QStringLiteral("stock-mode-entrance")));
        QVERIFY(press(QStringLiteral("stock-supplier-search")));
        type(QStringLiteral("supplier-field"), QStringLiteral("frutas"));
        QTest::keyClick(shown(QStringLiteral("supplier-field")), Qt::Key_Return);
        QVERIFY2(press(QStringLiteral("supplier-row-0")), qPrintable(onScreen()));
        QVERIFY(await(QStringLiteral("stock-screen")));
        // The supplier was chosen on another page, so the test waits until the stock screen shows
        // the name. The number 12 in the field is compared after that, when the choice has surely
        // been taken over.
        QVERIFY(waitUntil([] {
            auto *name = shown<QLabel>(QStringLiteral("stock-supplier-name"));
            return name && name->text() == u"Frutas do Vale Lda";
        }));
        QCOMPARE(shown<QLineEdit>(QStringLiteral("stock-supplier"))->text(), QStringLiteral("12"));
        type(QStringLiteral("stock-search"), QStringLiteral("lata"));
        QTest::keyClick(shown(QStringLiteral("stock-search")), Qt::Key_Return);
        QVERIFY(await(QStringLiteral("stock-product-0")));
        QVERIFY(press(QStringLiteral("stock-send-0")));
        // The entrance asks first whether to go on; the operator says yes.
        if (QWidget *question = await(QStringLiteral("confirm-ok"), 2s))
            QTest::mouseClick(question, Qt::LeftButton, {}, question->rect().center());
        QVERIFY2(waitUntil([&] { return day.requests("SaveStock").size() == 2; }), qPrintable(onScreen()));
        // The first SaveStock is the count from the first half of the test, so the entrance is the
        // last one. Its Entity must be the supplier chosen above.
        const BackOfficeRequest entrance = day.requests("SaveStock").last();
        QCOMPARE(entrance.query, std::optional<QString>(QStringLiteral("Entrance")));
        QCOMPARE(day.value(entrance, "Entity"), QStringLiteral("12"));
        QCOMPARE(day.value(entrance, "Product"), QStringLiteral("L50"));
    }

    // The stock room's numbers typed by touch: the quantity 3,5 and the gross quantity 2, each field tapped and its
    // number pad's keys tapped; the count sent carries 3.5 and 2. The supplier's number takes the pad too.
    void stockNumbersOnThePad_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("1024x768") << QSize(1024, 768);
    }
    void stockNumbersOnThePad()
    {
        QFETCH(QSize, size);
        FlowBackOffice day;
        scriptStock(day.office);
        ProgramUnderTest program(day.office, PosTerminal::stock);
        QVERIFY2(signedInTo(program, QStringLiteral("stock-screen")), qPrintable(onScreen()));
        // The window gets its size before the products are listed and the pad is opened, because
        // padFault judges the pad within this window. A resize may take effect later than the
        // call, hence the wait.
        program.window().resize(size);
        QVERIFY(waitUntil([&] { return program.window().size() == size; }));
        type(QStringLiteral("stock-search"), QStringLiteral("lata"));
        QTest::keyClick(shown(QStringLiteral("stock-search")), Qt::Key_Return);
        QVERIFY2(await(QStringLiteral("stock-product-1")), qPrintable(onScreen()));
        auto *quantity = await<QLineEdit>(QStringLiteral("stock-quantity"));
        QCOMPARE(quantity->text(), QStringLiteral("1"));
        QVERIFY2(tapOnPad(QStringLiteral("stock-quantity"), QStringLiteral("3,5")), qPrintable(onScreen()));
        // The field started with 1, and the pad's number must replace it. Appending would give
        // 13,5.
        QCOMPARE(quantity->text(), QStringLiteral("3,5"));
        const QString fault = padFault(program.window(), QStringLiteral("stock-quantity"),
                                       QStringLiteral("number-pad-stock-") + QString::number(size.width()));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(press(QStringLiteral("number-pad-ok")));
        QVERIFY(tapOnPad(QStringLiteral("stock-gross"), QStringLiteral("2=")));
        QVERIFY(waitUntil([] { return !shown(QStringLiteral("number-pad")); }));
        QVERIFY(press(QStringLiteral("stock-send-0")));
        QVERIFY(waitUntil([&] { return day.requests("SaveStock").size() == 1; }));
        const BackOfficeRequest count = day.requests("SaveStock").first();
        QCOMPARE(day.value(count, "Product"), QStringLiteral("L50"));
        QCOMPARE(day.value(count, "Qty"), QStringLiteral("3.5"));
        QCOMPARE(day.value(count, "GrossQty"), QStringLiteral("2"));

        QVERIFY(press(QStringLiteral("stock-mode-entrance")));
        // Again no "=" at the end: the pad must stay open so that the next check can look for its
        // comma key. Ending the entry here would make that check pass for the wrong reason.
        QVERIFY(tapOnPad(QStringLiteral("stock-supplier"), QStringLiteral("12")));
        QVERIFY2(!shown(QStringLiteral("number-pad-comma")), "a supplier's number takes no comma");
        QVERIFY(press(QStringLiteral("number-pad-ok")));
        QCOMPARE(shown<QLineEdit>(QStringLiteral("stock-supplier"))->text(), QStringLiteral("12"));
    }

    // The configuration behind its PIN: the printer changed and saved; the next receipt goes to the new printer.
    void printerChangedBehindThePin()
    {
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        // A second printer on loopback listens beside program.printer, the one the program starts
        // with. Having both lets the test see where the receipt goes and also where it does not.
        LoopbackPrinter newPrinter;
        // The PIN is set before start(), and the same digits are typed into the pin field below,
        // so the two must be changed together.
        program.pin = QStringLiteral("2468");
        QVERIFY2(program.start(), qPrintable(onScreen()));
        QVERIFY(press(QStringLiteral("login-settings")));
        QVERIFY2(press(QStringLiteral("unlock-settings")), qPrintable(onScreen()));
        type(QStringLiteral("pin-field"), QStringLiteral("2468"));
        QVERIFY(press(QStringLiteral("pin-confirm")));
        auto *address = await<QLineEdit>(QStringLiteral("printer-ip"));
        QVERIFY2(address, qPrintable(onScreen()));
        QCOMPARE(address->text(), program.printer.address());
        address->setFocus();
        // The old address is still in the field, so it is selected first; without that the new one
        // would be typed into it.
        address->selectAll();
        QTest::keyClicks(address, newPrinter.address());
        QVERIFY(press(QStringLiteral("save")));
        // Saving leads back to the login page in the same run, so the receipt below proves that
        // the new printer is used without a restart.
        QVERIFY2(await(QStringLiteral("login-user")), qPrintable(onScreen()));

        program.logIn();
        QVERIFY(await(QStringLiteral("classic-pos-screen"), 20s));
        QVERIFY(addArticles({0}));
        QVERIFY(press(QStringLiteral("key-Quick")));
        QVERIFY2(await(QStringLiteral("invoice-preview")), qPrintable(onScreen() + u' ' + trace(day)));
        QVERIFY(press(QStringLiteral("preview-print")));
        // The test waits until the connection is closed, not only opened. Before that the receipt
        // may have arrived in part, and checkReceipt would read a cut text.
        QVERIFY(waitUntil([&] { return !newPrinter.connections().isEmpty() && newPrinter.connections().last().closed; }));
        checkReceipt(newPrinter.connections().first().received, QStringLiteral("1"), QStringLiteral("1,50"));
        // The former printer must not have been contacted at all, not even for a short connection.
        QVERIFY(program.printer.connections().isEmpty());
    }

    // The configuration opened from the sale screen is left by its back key or Esc: nothing changed leaves at once;
    // with a change, the operator is asked first; either way the stored configuration stays as it was.
    void configurationLeftWithoutSaving_data()
    {
        QTest::addColumn<bool>("change");
        // This column counts only together with a change, since without one no question is asked.
        // The third row therefore goes through the question twice: once to stay, once to leave.
        QTest::addColumn<bool>("keepEditingFirst");
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("nothing changed, Esc") << false << false << true;
        QTest::newRow("printer changed, back key, leave") << true << false << false;
        QTest::newRow("printer changed, Esc, keep editing, then leave") << true << true << true;
    }
    void configurationLeftWithoutSaving()
    {
        QFETCH(bool, change);
        QFETCH(bool, keepEditingFirst);
        QFETCH(bool, byEsc);
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        QVERIFY2(signedIn(program, day), qPrintable(onScreen()));
        // The configuration is read through a service of the test's own, so it shows what is
        // stored, not what the page holds. waitFor runs the event loop until the read ends. The
        // check after it matters: two failed reads would compare as equal at the end.
        const std::optional<AppConfig> before = QCoro::waitFor(ConfigService().load());
        QVERIFY(before);
        QVERIFY(press(QStringLiteral("command-others")));
        QVERIFY2(pressChoice(QStringLiteral("Configuração")), qPrintable(onScreen()));
        auto *address = await<QLineEdit>(QStringLiteral("printer-ip"));
        QVERIFY2(address, qPrintable(onScreen()));
        QVERIFY2(await(QStringLiteral("config-back")), qPrintable(onScreen()));
        picture(QStringLiteral("config-from-the-sale"));
        if (change) {
            address->setFocus();
            address->selectAll();
            QTest::keyClicks(address, QStringLiteral("10.0.0.9"));
        }
        // Esc is the window's own key: the window takes the keys as the operator's active window.
        program.window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&program.window()));
        // The third data row calls this twice. Esc goes to the widget that has the focus, as a
        // real key would, and to the address field when nothing has it.
        const auto leave = [&] {
            if (byEsc)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : address, Qt::Key_Escape);
            else
                QVERIFY(press(QStringLiteral("config-back")));
        };
        leave();
        if (change) {
            auto *question = await(QStringLiteral("confirm"));
            QVERIFY2(question, qPrintable(onScreen()));
            picture(QStringLiteral("config-leave-question"));
            QStringList texts;
            for (auto *label : question->findChildren<QLabel *>())
                texts << label->text();
            QVERIFY2(texts.contains(PosText::current().ui(QStringLiteral("configLeaveQuestion"))), qPrintable(texts.join(u'|')));
            if (keepEditingFirst) {
                QVERIFY(press(QStringLiteral("confirm-cancel")));
                // Both the question and any modal window must be gone before leaving a second
                // time. An Esc pressed too early could still reach the old question instead of the
                // page.
                QVERIFY(waitUntil([] { return !shown(QStringLiteral("confirm")) && !QApplication::activeModalWidget(); }));
                // Staying on the page must keep the typed address, as the operator chose to go on
                // editing and has not saved it.
                QCOMPARE(await<QLineEdit>(QStringLiteral("printer-ip"))->text(), QStringLiteral("10.0.0.9"));
                leave();
                QVERIFY(await(QStringLiteral("confirm")));
            }
            QVERIFY(press(QStringLiteral("confirm-ok")));
        }
        QVERIFY2(await(QStringLiteral("classic-pos-screen")), qPrintable(onScreen()));
        QVERIFY(!shown(QStringLiteral("config-back")));
        // The stored configuration is read afresh and compared as a whole, so a write to any
        // compared setting shows, not only one to the printer's address.
        QCOMPARE(QCoro::waitFor(ConfigService().load()), before);
    }

    // The session ends on the server in the middle of each front and of the pages around the sale: the notice,
    // then the login as the only page; what the server keeps is there again after the next login.
    void sessionEndsMidway_data()
    {
        QTest::addColumn<int>("kind");
        // The value of "where" selects a branch in the test below. The last branch is a plain else
        // and takes "preview", so a new place needs its own branch above it, or it would run the
        // preview's steps.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("reply"); // what the server's result holds
        QTest::newRow("classic, adding a line") << int(PosTerminal::mesaZero) << "line" << expired;
        QTest::newRow("seller, searching a customer") << int(PosTerminal::vendedor) << "seller" << expired;
        QTest::newRow("stock, searching a product") << int(PosTerminal::stock) << "stock" << expired;
        QTest::newRow("classic, searching a customer") << int(PosTerminal::mesaZero) << "entities" << expired;
        QTest::newRow("classic, reading a report") << int(PosTerminal::mesaZero) << "reports" << expired;
        QTest::newRow("classic, reading the history") << int(PosTerminal::mesaZero) << "history" << expired;
        QTest::newRow("classic, the preview's e-mail") << int(PosTerminal::mesaZero) << "preview" << expired;
        // The same code can also stand in the Resultado column of a row, where an accepted write
        // would say OK. The program must treat that as the end of the session too, not as a
        // refused line.
        QTest::newRow("classic, adding a line, the code in the result of a row")
            << int(PosTerminal::mesaZero) << "line"
            << QStringLiteral("<NewDataSet><Table><Resultado>POS_SESSION_EXPIRED</Resultado></Table></NewDataSet>");
    }
    void sessionEndsMidway()
    {
        QFETCH(int, kind);
        QFETCH(QString, where);
        QFETCH(QString, reply);
        const auto terminal = static_cast<PosTerminal>(kind);
        FlowBackOffice day;
        scriptSeller(day.office);
        if (terminal == PosTerminal::stock)
            scriptStock(day.office);
        ProgramUnderTest program(day.office, terminal);
        const QString front = terminal == PosTerminal::mesaZero ? QStringLiteral("classic-pos-screen")
                            : terminal == PosTerminal::vendedor ? QStringLiteral("seller-menu-search")
                                                                : QStringLiteral("stock-screen");
        QVERIFY2(signedInTo(program, front), qPrintable(onScreen()));
        // The ending is scripted only after the sign-in, in the branches below. Set earlier, a
        // read made by the opening screen under the same request name could use it up, and the
        // step under test would get a normal answer.
        const BackOfficeReply ended = BackOfficeReply::mobResult(reply);
        if (where == u"line") {
            // The first article is booked normally and the second meets the ended session. The
            // ticket after the next login must therefore hold exactly one line, Artigo A1.
            QVERIFY(addArticles({0}));
            day.office.answerOnce(QStringLiteral("POS.Insert"), ended);
            QVERIFY(press(QStringLiteral("article-cell-1")));
        } else if (where == u"seller") {
            day.office.answerOnce(QStringLiteral("ReadEntity"), ended);
            QVERIFY(press(QStringLiteral("seller-menu-search")));
            type(QStringLiteral("seller-client-search"), QStringLiteral("merc"));
        } else if (where == u"stock") {
            day.office.answerOnce(QStringLiteral("POS.ReadProduct"), ended);
            type(QStringLiteral("stock-search"), QStringLiteral("lata"));
            QTest::keyClick(shown(QStringLiteral("stock-search")), Qt::Key_Return);
        } else if (where == u"entities") {
            day.office.answerOnce(QStringLiteral("Entity.Query"), ended);
            QVERIFY(press(QStringLiteral("command-entities")));
            type(QStringLiteral("entity-search-field"), QStringLiteral("lop"));
        } else if (where == u"reports") {
            day.office.answerOnce(QStringLiteral("Pos.Report"), ended);
            QVERIFY(press(QStringLiteral("command-reports")));
        } else if (where == u"history") {
            QVERIFY(await(QStringLiteral("command-history"))); // the sale screen's own reads have ended
            day.office.answerOnce(QStringLiteral("POS.Get"), ended);
            QVERIFY(press(QStringLiteral("command-history")));
        } else {
            // The preview's e-mail key needs a finished sale first. It is the customer read that
            // meets the ended session here, the same request name as in the seller's branch but
            // reached from another page.
            QVERIFY(addArticles({0}));
            QVERIFY(press(QStringLiteral("key-Quick")));
            QVERIFY2(await(QStringLiteral("invoice-preview")), qPrintable(onScreen() + u' ' + trace(day)));
            day.office.answerOnce(QStringLiteral("ReadEntity"), ended);
            QVERIFY(press(QStringLiteral("preview-email")));
        }
        auto *notice = await(QStringLiteral("alert"));
        QVERIFY2(notice, qPrintable(onScreen()));
        QVERIFY2(notice->findChild<QLabel *>() && !notice->findChildren<QLabel *>().isEmpty(), "notice without text");
        // The texts of the labels are collected and one of them must equal the sentence in full,
        // so the notice may hold other labels but not a changed wording.
        QStringList texts;
        for (auto *label : notice->findChildren<QLabel *>())
            texts << label->text();
        QVERIFY2(texts.contains(QStringLiteral("A sessão terminou. Volte a entrar.")), qPrintable(texts.join(u'|')));
        QVERIFY(press(QStringLiteral("alert-ok")));
        QVERIFY2(waitUntil([&] { return onlyTheLogin(program); }), qPrintable(onScreen()));

        // The login keeps the operator's name; the next login opens the front again, and the line the server kept
        // is on the ticket.
        QVERIFY(waitUntil([] {
            auto *user = shown<QLineEdit>(QStringLiteral("login-user"));
            return user && user->text() == u"ana";
        }));
        // The sign-in at the start has already made Access requests, so the number is taken before
        // logging in again. The difference must be exactly one; a login repeated in the background
        // would show here.
        const qsizetype accesses = day.requests("Access").size();
        program.logIn();
        QVERIFY2(await(front, 20s), qPrintable(onScreen()));
        QCOMPARE(day.requests("Access").size(), accesses + 1);
        // The ticket is compared as a whole list: the line the server accepted is back, and the
        // refused one is neither kept on the screen nor added again.
        if (where == u"line")
            QVERIFY(waitUntil([] { return ticketLines() == QStringList{"1. Artigo A1"}; }));
    }

    // The document by e-mail through a mail server on loopback that upgrades with STARTTLS: one message, with the
    // document's PDF and its XML.
    void documentByEmail()
    {
        // The mail server is started first because its port goes into the scripted payload; the
        // program learns where to send from that answer alone.
        SmtpTestServer mail;
        QVERIFY2(mail.isListening(), qPrintable(mail.errorString()));
        FlowBackOffice day;
        // SmtpSecure says 0 while SmtpSecurity says TLS, and the message is still expected to
        // arrive encrypted. The XML holds accented letters on purpose for the comparison at the
        // end, which fails if the encoding is lost on the way.
        day.office.answer(QStringLiteral("ReadDocumentEmailPayload"),
                          BackOfficeReply::mobResult(BackOffice::rowsXml({{{"SmtpHost", "127.0.0.1"},
                                                                           {"SmtpPort", QString::number(mail.port())},
                                                                           {"SmtpUser", "mailer"},
                                                                           {"SmtpPassword", "s3gredo-SMTP"},
                                                                           {"FromEmail", "faturas@loja.pt"},
                                                                           {"SmtpSecure", "0"},
                                                                           {"SmtpSecurity", "TLS"},
                                                                           {"DocumentXml", "<AuditFile>Ação</AuditFile>"},
                                                                           {"DocumentType", "TK"},
                                                                           {"DocumentSeries", "A"},
                                                                           {"DocumentNumber", "1"},
                                                                           {"DocumentLabel", "TK A/1"},
                                                                           {"CompanyName", "Loja Central"}}})));
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        QVERIFY2(signedIn(program, day), qPrintable(onScreen()));
        QVERIFY(addArticles({0, 1}));
        QVERIFY(press(QStringLiteral("key-Quick")));
        QVERIFY2(await(QStringLiteral("invoice-preview")), qPrintable(onScreen() + u' ' + trace(day)));

        QVERIFY(press(QStringLiteral("preview-email")));
        type(QStringLiteral("email-address"), QStringLiteral("cliente@exemplo.pt"));
        QVERIFY(press(QStringLiteral("email-send")));
        // The wait is longer than for a screen step, as the document is read, built and handed
        // over to the mail server, including the change to an encrypted connection.
        QVERIFY2(waitUntil([&] { return mail.messages().size() == 1; }, 30s), qPrintable(onScreen()));
        // Sent once: the e-mail key is back, and still one message.
        QVERIFY(await(QStringLiteral("preview-email")));
        QCOMPARE(mail.messages().size(), 1);
        QCOMPARE(day.requests("ReadDocumentEmailPayload").size(), 1);
        const SmtpTestMessage message = mail.messages().first();
        QVERIFY(message.encrypted);
        QCOMPARE(message.authenticatedUser, QStringLiteral("mailer"));
        // The whole list is compared, so an extra recipient, such as a copy to the shop, would
        // fail the test.
        QCOMPARE(message.recipients, QList<QByteArray>{"cliente@exemplo.pt"});
        const MimePart mime = parseMime(message.data);
        QStringList attachments;
        // Parts without a file name, such as the text of the message, are left out. What remains
        // must be two attachments in a fixed order, the PDF first and the XML second, each with
        // its media type.
        for (const MimePart &part : mime.parts)
            if (!part.fileName().isEmpty())
                attachments << part.fileName() + u' ' + QString::fromLatin1(part.mediaType());
        QCOMPARE(attachments.size(), 2);
        QVERIFY2(attachments[0].endsWith(u".pdf application/pdf"), qPrintable(attachments.join(u'|')));
        QVERIFY2(attachments[1].endsWith(u".xml application/xml"), qPrintable(attachments.join(u'|')));
        for (const MimePart &part : mime.parts) {
            // A name ending in .pdf proves little, so the content is checked as well: a PDF begins
            // with %PDF, and the body here is already decoded from its transfer form.
            if (part.fileName().endsWith(u".pdf"))
                QVERIFY(part.body.startsWith("%PDF"));
            if (part.fileName().endsWith(u".xml"))
                QCOMPARE(QString::fromUtf8(part.body), QStringLiteral("<AuditFile>Ação</AuditFile>"));
        }
    }
};

// QTEST_MAIN supplies the main function with the application object and runs the private slots,
// pairing a test with the slot of the same name ending in _data. The moc include below is needed
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TstFlowsFronts)
#include "tst_flows_fronts.moc"
