/*
 * Drives the seller's order screen against a scripted back office and checks both sides: the
 * requests that go out, and the lines, status text and buttons that result. A test that needs the
 * screen builds its own Seller, scripts the replies first and then usually calls chosenCustomer,
 * which opens the screen and leaves it on the order section. From there it types and taps like a
 * user, or awaits the cart's own coroutines when the widgets are not the point. Taps and typing
 * are not awaitable, so they are followed by a qWaitFor on the state or on the request count
 * before anything dependent is compared.
 */
#include "seller_fixture.h"

#include "produto_list_tile.h"
#include "seller_notice_box.h"
#include "sync_await.h"

#include <QLabel>

using namespace SellerFixture;

namespace {
// Builds product rows numbered from 1, so the row at index 0 is R1. Prices are i + 11 with a
// decimal comma: R1 costs "12,50" and R2 "13,50". The comma matters, because the order tests
// expect the price to be sent with a point.
QList<Row> products(int count, const QString &prefix = QStringLiteral("Artigo"))
{
    QList<Row> out;
    for (int i = 1; i <= count; ++i)
        out.append({{"Referencia", QStringLiteral("R%1").arg(i)}, {"Descricao", QStringLiteral("%1_%2").arg(prefix).arg(i)},
                    {"Preco_Venda", QStringLiteral("%1,50").arg(i + 11)}, {"Unidade", "Un"}, {"Stock", "1"},
                    {"Servico", "0"}, {"Existencias", "1234,5"}});
    return out;
}

// A chosen customer (code 5) with the address "M1", on the order section.
void chosenCustomer(Seller &seller, bool withAddress = true)
{
    // The scripting precedes open(), so that requests made while the screen opens already find
    // their answers. For the same reason callers script their own replies before calling this
    // helper.
    seller.scriptQuietLookups();
    seller.office.answerWith(QStringLiteral("ReadEntity"), [](const BackOfficeRequest &request) {
        // Two forms of ReadEntity are told apart by version: a 2.0 request gets no rows, and any
        // other version gets customer 5.
        if (request.version == u"2.0")
            return rows({});
        return rows({{{"Entidade", "5"}, {"Nome", "Mercearia Central"}, {"Contribuinte", "123456789"}}});
    });
    // Without the address the customer can still be chosen, but no address code is set;
    // noAddressSendsNothing relies on that.
    seller.office.answer(QStringLiteral("ReadAddress"),
                         withAddress ? rows({{{"Codigo_Morada", "M1"}, {"Morada", "Rua Direita 1"}}}) : rows({}));
    seller.open();
    QVERIFY(seller.started());
    // Awaited before the section changes, because the order tests count on the customer code 5 and
    // the address code M1 being in place when they add lines.
    syncAwait(seller.state().customers()._selectClient(customerNamed("5", "Mercearia Central")));
    tap(seller.button(QStringLiteral("seller-create-order")));
    QCOMPARE(seller.state()._section, _VendorSection::encomenda);
}

// The index counts from 0 while references count from 1, so tile 0 shows R1. The result is null
// when no such tile exists, which tests use to check where the list ends.
ProdutoListTile *tile(const Seller &seller, int index)
{
    return seller.child<ProdutoListTile>(QStringLiteral("seller-product-%1").arg(index));
}

// Counts the product requests that reached the back office, so a test can show that a search was
// never sent and not merely that it found nothing.
int productSearches(const Seller &seller)
{
    return int(seller.office.requestsFor(QStringLiteral("POS.ReadProduct")).size());
}
} // namespace

class TstSellerOrder : public QObject
{
    Q_OBJECT
private slots:
    // Covers the typed search from the first letter to the tiles: the minimum length, the
    // request's contents, the filtering of rows and the limit on the list.
    void productSearch()
    {
        Seller seller;
        seller.office.answerWith(QStringLiteral("POS.ReadProduct"), [](const BackOfficeRequest &) {
            auto list = products(50);
            list.insert(2, {{"Referencia", "SEM"}, {"Descricao", ""}}); // no description: not listed
            return rows(list);
        });
        chosenCustomer(seller);
        auto &state = seller.state();
        auto *field = seller.field(QStringLiteral("seller-product-search"));
        typeInto(field, QStringLiteral("a"));
        // One letter must not search. The count is read only once the search timer is no longer
        // running, since a zero read earlier could just mean that the search was still pending.
        QVERIFY(QTest::qWaitFor([&] { return !state.cart()._productSearchTimer.isActive(); }, 5000));
        QCOMPARE(productSearches(seller), 0);
        typeInto(field, QStringLiteral("g"));
        // The request is recorded before its reply has been processed, so the wait also needs the
        // loading flag to drop before the list is examined.
        QVERIFY(QTest::qWaitFor([&] { return productSearches(seller) == 1 && !state.cart()._loadingProducts; }, 5000));
        const auto request = seller.office.requestsFor(QStringLiteral("POS.ReadProduct")).first();
        QCOMPARE(request.version, QStringLiteral("2.0"));
        QCOMPARE(request.query, QStringLiteral("ag"));
        QCOMPARE(request.value(QStringLiteral("Entity")), QStringLiteral("5"));
        QCOMPARE(request.value(QStringLiteral("Reference")), QString());
        // 51 rows come back, one of them without a description. The limit of 40 applies to what is
        // left after that row is dropped; cutting to 40 first would leave 39. Index 2, where the
        // dropped row stood, therefore holds R3, and the last tile is number 39.
        QCOMPARE(state.cart()._products.size(), 40);
        QCOMPARE(state.cart()._products.at(2).referencia(), QStringLiteral("R3"));
        QVERIFY(tile(seller, 39));
        QVERIFY(!tile(seller, 40));
    }

    void noSearchWithoutACustomer()
    {
        Seller seller;
        seller.scriptQuietLookups();
        seller.office.answer(QStringLiteral("POS.ReadProduct"), rows(products(3)));
        seller.open();
        QVERIFY(seller.started());
        // A leftover product is planted so that the empty list below proves the search cleared it,
        // rather than that nothing was ever there.
        seller.state().cart()._products = {ProdutoPos({.referencia = "X", .descricao = "Y"})};
        syncAwait(seller.state().cart()._searchProducts(QStringLiteral("agua")));
        QVERIFY(seller.state().cart()._products.isEmpty());
        QCOMPARE(productSearches(seller), 0);
        seller.state().showSection(_VendorSection::encomenda);
        QVERIFY(seller.child(QStringLiteral("seller-order-no-customer"))->isVisible());
    }

    // Two searches answered in reverse order: the list is the newer one's.
    void theNewestSearchFillsTheList()
    {
        Seller seller;
        seller.office.answerWith(QStringLiteral("POS.ReadProduct"), [](const BackOfficeRequest &request) {
            // Only the reply to "ag" is held back, which lets the later search for "agua" finish
            // first.
            if (request.query == u"ag")
                return rows(products(2, QStringLiteral("Velho"))).held();
            return rows(products(3, QStringLiteral("Agua")));
        });
        chosenCustomer(seller);
        auto &state = seller.state();
        auto older = state.cart()._searchProducts(QStringLiteral("ag"));
        // The older search must have reached the back office before the newer one starts;
        // otherwise the order of the two requests would not be certain.
        QVERIFY(QTest::qWaitFor([&] { return seller.office.heldCount() == 1; }, 5000));
        auto newer = state.cart()._searchProducts(QStringLiteral("agua"));
        syncAwait(std::move(newer));
        QCOMPARE(state.cart()._products.size(), 3);
        // The late reply carries two "Velho" rows. Had it been applied, the list would shrink from
        // 3 to 2 and begin with Velho_1. The older search still has to run to its end, and the
        // loading flag must be down afterwards.
        seller.office.release();
        syncAwait(std::move(older));
        QCOMPARE(state.cart()._products.size(), 3);
        QCOMPARE(state.cart()._products.first().descricao(), QStringLiteral("Agua_1"));
        QVERIFY(!state.cart()._loadingProducts);
    }

    void searchFailure()
    {
        Seller seller;
        // The reply arrives but cannot be parsed, so this covers a failure in reading the answer
        // and not one in sending the request.
        seller.office.answer(QStringLiteral("POS.ReadProduct"), BackOfficeReply::text(QStringLiteral("not xml")));
        chosenCustomer(seller);
        syncAwait(seller.state().cart()._searchProducts(QStringLiteral("agua")));
        QVERIFY(seller.state().cart()._products.isEmpty());
        QCOMPARE(seller.status(), QStringLiteral("Não foi possível pesquisar produtos."));
    }

    // Follows a whole order: typed fields, a search, two added products, then the close. Each
    // stage relies on the state left by the one before, so the steps cannot be reordered.
    void addTwoProductsAndClose()
    {
        Seller seller;
        seller.office.answer(QStringLiteral("POS.ReadProduct"), rows(products(2)));
        seller.office.answer(QStringLiteral("SaveRequest"), BackOfficeReply::mobResult(QStringLiteral("<r><Resultado>OK</Resultado></r>")));
        seller.office.answer(QStringLiteral("CloseRequest"),
                             rows({{{"Tipo_Documento", "FT"}, {"Documento", "FT A/12"}, {"Total", "12,50"}}}));
        chosenCustomer(seller);
        auto &state = seller.state();
        auto *quantity = seller.field(QStringLiteral("seller-quantity"));
        // Emptied first so that the field reads exactly "1,5" and not that text added to earlier
        // contents.
        quantity->clear();
        typeInto(quantity, QStringLiteral("1,5"));
        // A price no product has, so that its replacement by the listed 12.50 is unmistakable.
        typeInto(seller.field(QStringLiteral("seller-price")), QStringLiteral("99"));
        auto *unit = seller.field(QStringLiteral("seller-unit"));
        unit->clear();
        QTest::keyClick(unit, Qt::Key_Backspace);
        // The state's unit is emptied as well as the field, so the send starts with no unit
        // whatever the field has passed on.
        state.cart()._unit.clear();
        QTest::keyClicks(seller.field(QStringLiteral("seller-discount")), QStringLiteral("5"));
        // With no lines yet there is nothing to close, so the button stays disabled until a
        // product has been added.
        QVERIFY(!seller.button(QStringLiteral("seller-close-order"))->isEnabled());
        typeInto(seller.field(QStringLiteral("seller-product-search")), QStringLiteral("ar"));
        QTest::keyClick(seller.field(QStringLiteral("seller-product-search")), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return tile(seller, 1) != nullptr; }, 5000));

        tap(tile(seller, 0)->addButton());
        // Waiting for the busy flag matters as much as waiting for the line: a tap made while a
        // send is running is ignored, and the second product would be lost.
        QVERIFY(QTest::qWaitFor([&] { return state.cart()._lines.size() == 1 && !state._busy; }, 5000));
        // The product's listed price replaces the typed one, with a point.
        QCOMPARE(seller.field(QStringLiteral("seller-price"))->text(), QStringLiteral("12.50"));
        QCOMPARE(seller.field(QStringLiteral("seller-product-search"))->text(), QStringLiteral("R1"));
        QCOMPARE(seller.status(), QStringLiteral("Linha lançada."));
        // The first product was added with the tile's button, this one by tapping the tile itself;
        // both ways must send a line.
        tap(tile(seller, 1));
        QVERIFY(QTest::qWaitFor([&] { return state.cart()._lines.size() == 2 && !state._busy; }, 5000));

        const auto sends = seller.office.requestsFor(QStringLiteral("SaveRequest"));
        QCOMPARE(sends.size(), 2);
        const auto &first = sends.first();
        QCOMPARE(first.version, QStringLiteral("2.0"));
        // The list is compared in order, so both the set of elements and their sequence are fixed
        // by this check.
        QCOMPARE(jobElements(first),
                 (QStringList{"Query", "Entity", "Address", "Product", "Qty", "Price", "Type", "Discount"}));
        QCOMPARE(first.query, QStringLiteral("Encomenda"));
        QCOMPARE(first.value(QStringLiteral("Entity")), QStringLiteral("5"));
        QCOMPARE(first.value(QStringLiteral("Address")), QStringLiteral("M1"));
        QCOMPARE(first.value(QStringLiteral("Product")), QStringLiteral("R1"));
        // The typed "1,5" is sent with a point, while the line shown on screen keeps its comma.
        QCOMPARE(first.value(QStringLiteral("Qty")), QStringLiteral("1.5"));
        QCOMPARE(first.value(QStringLiteral("Price")), QStringLiteral("12.50"));
        // "Un" is sent although no unit was given, yet the listed line below has an empty unit.
        // What is sent and what is recorded differ on purpose here, so changing one must not
        // change the other.
        QCOMPARE(first.value(QStringLiteral("Type")), QStringLiteral("Un"));
        QCOMPARE(first.value(QStringLiteral("Discount")), QStringLiteral("05"));
        // The price field still held 12.50 from the first product. 13.50 shows that each add takes
        // the price of its own product, "13,50", and not what the field contains.
        QCOMPARE(sends.at(1).value(QStringLiteral("Price")), QStringLiteral("13.50"));
        // The line as typed: the quantity with its comma, no unit when none was given.
        QCOMPARE(seller.child<QFrame>(QStringLiteral("seller-line-0"))->findChild<QLabel *>(QStringLiteral("seller-line-amount"))->text(),
                 QStringLiteral("1,5 · 12.50"));
        QCOMPARE(state.cart()._lines.first(), (_VendorLine{"R1", "Artigo_1", "1,5", "12.50", ""}));
        seller.screen->resize(900, 1400);
        seller.shot(QStringLiteral("seller_order_pt.png"));

        QVERIFY(seller.button(QStringLiteral("seller-close-order"))->isEnabled());
        tap(seller.button(QStringLiteral("seller-close-order")));
        QVERIFY(QTest::qWaitFor([&] { return state.cart()._closeSummary.has_value(); }, 5000));
        const auto close = seller.office.requestsFor(QStringLiteral("CloseRequest")).first();
        // The close names only the order type, the customer and the address. It carries no lines,
        // since each was already sent by its own SaveRequest.
        QCOMPARE(jobElements(close), (QStringList{"Query", "Entity", "Address"}));
        QCOMPARE(close.query, QStringLiteral("Encomenda"));
        QCOMPARE(close.value(QStringLiteral("Entity")), QStringLiteral("5"));
        QCOMPARE(close.value(QStringLiteral("Address")), QStringLiteral("M1"));
        QCOMPARE(*state.cart()._closeSummary, QStringLiteral("Talão/Documento gerado · FT · FT A/12 · Total 12,50"));
        QCOMPARE(seller.child<SellerNoticeBox>(QStringLiteral("seller-close-summary"))->text(), *state.cart()._closeSummary);
        // A successful close empties the order but keeps the customer, so another order can be
        // started without choosing again.
        QVERIFY(state.cart()._lines.isEmpty());
        QCOMPARE(seller.status(), state.text().ui(QStringLiteral("orderClosed")));
        QCOMPARE(state._clientCode, QStringLiteral("5"));
    }

    void closeSummaries_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("summary");
        // The bare sentence ends in a full stop; once there are details they are joined with " · "
        // and the full stop goes. A reply that is not XML gives the bare sentence and no error.
        QTest::newRow("no rows") << BackOffice::rowsXml({}) << "Talão/Documento gerado.";
        QTest::newRow("not xml") << "OK" << "Talão/Documento gerado.";
        QTest::newRow("number only") << BackOffice::rowsXml({{{"Talao", "77"}}}) << "Talão/Documento gerado · 77";
        // The row lists total, number and type, but the summary gives type, number and total: the
        // order comes from the summarizer, not from the reply. "Numero" and "Tipo" are read here
        // where other replies use "Documento" or "Talao" and "Tipo_Documento".
        QTest::newRow("type, number, total")
            << BackOffice::rowsXml({{{"Total", "3,00"}, {"Numero", "9"}, {"Tipo", "NE"}}})
            << "Talão/Documento gerado · NE · 9 · Total 3,00";
    }
    void closeSummaries()
    {
        QFETCH(QString, reply);
        QFETCH(QString, summary);
        QCOMPARE(PosVendedorCartState::_summarizeCloseResponse(reply), summary);
    }

    // Two kinds of failure are covered: a job result whose text is an exception, and a fault as
    // the reply itself. Neither may change the lines or leave the screen busy.
    void failuresKeepTheOrder()
    {
        Seller seller;
        seller.office.answer(QStringLiteral("SaveRequest"), BackOfficeReply::mobResult(QStringLiteral("System.Exception: sem stock")));
        seller.office.answer(QStringLiteral("CloseRequest"), BackOfficeReply::fault(QStringLiteral("boom")));
        chosenCustomer(seller);
        auto &state = seller.state();
        const ProdutoPos water({.referencia = "AG", .descricao = "Agua", .precoVenda = "1,00"});
        syncAwait(state.cart()._prepareAndSendProduct(water));
        QCOMPARE(seller.status(), QStringLiteral("Não foi possível lançar a linha."));
        QVERIFY(state.cart()._lines.isEmpty());
        QVERIFY(!state._busy);

        // The failed send left no lines, so one is planted to give the close something to keep.
        state.cart()._lines = {_VendorLine{"AG", "Agua", "1", "1.00", "Un"}};
        syncAwait(state.cart()._closeRequest());
        QCOMPARE(seller.status(), QStringLiteral("Não foi possível fechar a encomenda."));
        QCOMPARE(state.cart()._lines.size(), 1);
        QVERIFY(!state.cart()._closeSummary);
        QVERIFY(seller.button(QStringLiteral("seller-close-order"))->isEnabled());
    }

    // A reply in which the server refuses the line or the close is a failure with the server's reason: the line
    // is not listed, the fields keep what was typed, and the same line or close can be sent again.
    void serverRefusalsKeepTheOrder_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("reason");
        QTest::newRow("status NOK with its error") << "<r><Status>NOK</Status><Error>Artigo bloqueado</Error></r>"
                                                   << "Artigo bloqueado";
        QTest::newRow("resultado ERRO with its mensagem")
            << "<r><Resultado>ERRO</Resultado><Mensagem>Cliente sem crédito</Mensagem></r>" << "Cliente sem crédito";
        // When the result is plain text, the part after "NOK - " is the reason. The word "fechada"
        // in it must not make the reply pass for a successful close.
        QTest::newRow("the result text itself") << "NOK - encomenda fechada" << "encomenda fechada";
        QTest::newRow("status ERRO alone") << "<r><Status>ERRO</Status></r>" << "";
    }
    void serverRefusalsKeepTheOrder()
    {
        QFETCH(QString, reply);
        QFETCH(QString, reason);
        // Builds the expected status: the general failure alone when the server gave no reason,
        // otherwise both with a space between, as in "Não foi possível lançar a linha. Artigo
        // bloqueado".
        const auto withReason = [&reason](const QString &failure) {
            return reason.isEmpty() ? failure : failure + u' ' + reason;
        };
        Seller seller;
        // The refusal is used up by the first request and the standing answer serves the next, so
        // the same action fails once and then succeeds. The close is scripted the same way.
        seller.office.answerOnce(QStringLiteral("SaveRequest"), BackOfficeReply::mobResult(reply));
        seller.office.answer(QStringLiteral("SaveRequest"), BackOfficeReply::mobResult(QStringLiteral("<r><Resultado>OK</Resultado></r>")));
        seller.office.answerOnce(QStringLiteral("CloseRequest"), BackOfficeReply::mobResult(reply));
        seller.office.answer(QStringLiteral("CloseRequest"), BackOfficeReply::mobResult(BackOffice::rowsXml({{{"Numero", "9"}}})));
        chosenCustomer(seller);
        auto &state = seller.state();
        typeInto(seller.field(QStringLiteral("seller-quantity")), QStringLiteral("3"));
        const ProdutoPos water({.referencia = "AG", .descricao = "Agua", .precoVenda = "1,00"});
        syncAwait(state.cart()._prepareAndSendProduct(water));
        QCOMPARE(seller.status(), withReason(QStringLiteral("Não foi possível lançar a linha.")));
        QVERIFY(state.cart()._lines.isEmpty());
        QVERIFY(!state._busy);
        // The field is compared with the state and not with "3", because the 3 was typed without
        // clearing the field first. The value is then kept to show that the retry sends the same
        // quantity.
        QCOMPARE(seller.field(QStringLiteral("seller-quantity"))->text(), state.cart()._quantityController);
        const QString typed = state.cart()._quantityController;

        syncAwait(state.cart()._prepareAndSendProduct(water));
        QCOMPARE(seller.status(), QStringLiteral("Linha lançada."));
        QCOMPARE(state.cart()._lines.size(), 1);
        const auto sends = seller.office.requestsFor(QStringLiteral("SaveRequest"));
        QCOMPARE(sends.size(), 2);
        QCOMPARE(sends.at(1).value(QStringLiteral("Qty")), sends.at(0).value(QStringLiteral("Qty")));
        QCOMPARE(state.cart()._quantityController, typed);

        syncAwait(state.cart()._closeRequest());
        QCOMPARE(seller.status(), withReason(QStringLiteral("Não foi possível fechar a encomenda.")));
        QCOMPARE(state.cart()._lines.size(), 1);
        QVERIFY(!state.cart()._closeSummary);
        QVERIFY(seller.button(QStringLiteral("seller-close-order"))->isEnabled());
        // The retry goes through the button, which shows that a refused close leaves it usable. A
        // tap cannot be awaited, hence the wait for both the summary and the end of the busy
        // state.
        tap(seller.button(QStringLiteral("seller-close-order")));
        QVERIFY(QTest::qWaitFor([&] { return !state._busy && state.cart()._closeSummary; }, 5000));
        QVERIFY(state.cart()._lines.isEmpty());
        QCOMPARE(seller.office.requestsFor(QStringLiteral("CloseRequest")).size(), 2);
    }

    void noAddressSendsNothing()
    {
        Seller seller;
        chosenCustomer(seller, /*withAddress*/ false);
        auto &state = seller.state();
        QVERIFY(!state.customers()._addressCode);
        syncAwait(state.cart()._prepareAndSendProduct(ProdutoPos({.referencia = "AG", .descricao = "Agua", .precoVenda = "1"})));
        QCOMPARE(seller.status(), QStringLiteral("Escolha a morada do cliente."));
        // A line is planted so that the address is the only thing the close lacks.
        state.cart()._lines = {_VendorLine{"AG", "Agua", "1", "1", "Un"}};
        // The failed add left a message. Resetting it lets the check below show that a close
        // without an address stops silently, unlike the add, which asks for one.
        state._status.reset();
        syncAwait(state.cart()._closeRequest());
        QVERIFY(!state._status);
        QVERIFY(seller.office.requestsFor(QStringLiteral("SaveRequest")).isEmpty());
        QVERIFY(seller.office.requestsFor(QStringLiteral("CloseRequest")).isEmpty());
    }

    void busyIgnoresTheAdd()
    {
        Seller seller;
        seller.office.answer(QStringLiteral("POS.ReadProduct"), rows(products(2)));
        // Holding the reply keeps the first send unfinished for as long as the test needs. The
        // bare "<r/>" has no result element, yet it counts as accepted: the line is listed after
        // the release.
        seller.office.answer(QStringLiteral("SaveRequest"), BackOfficeReply::mobResult(QStringLiteral("<r/>")).held());
        chosenCustomer(seller);
        auto &state = seller.state();
        syncAwait(state.cart()._searchProducts(QStringLiteral("ar")));
        tap(tile(seller, 0)->addButton());
        QVERIFY(QTest::qWaitFor([&] { return seller.office.heldCount() == 1; }, 5000));
        QVERIFY(state._busy);
        QCOMPARE(seller.status(), QStringLiteral("A lançar Artigo_1..."));
        // Both ways of adding the second product are tried during the send. The single SaveRequest
        // counted after the release shows that these taps were dropped and not queued for later.
        tap(tile(seller, 1)->addButton());
        tap(tile(seller, 1));
        QVERIFY(!seller.button(QStringLiteral("seller-close-order"))->isEnabled());
        seller.office.release();
        QVERIFY(QTest::qWaitFor([&] { return !state._busy; }, 5000));
        QCOMPARE(seller.office.requestsFor(QStringLiteral("SaveRequest")).size(), 1);
        QCOMPARE(state.cart()._lines.size(), 1);
    }

    void decimalFieldsTakeNumbersOnly()
    {
        Seller seller;
        chosenCustomer(seller);
        auto *quantity = seller.field(QStringLiteral("seller-quantity"));
        quantity->clear();
        // Letters are dropped and only the first comma is kept: "1a2,5,3x" leaves 1, 2, the comma,
        // 5 and 3, giving "12,53". The state must hold the same filtered text, since the request
        // is built from it.
        QTest::keyClicks(quantity, QStringLiteral("1a2,5,3x"));
        QCOMPARE(quantity->text(), QStringLiteral("12,53"));
        QCOMPARE(seller.state().cart()._quantityController, QStringLiteral("12,53"));
    }

    void englishOrder()
    {
        Seller seller;
        // Set before chosenCustomer opens the screen, so that it opens in English.
        seller.context.deviceLocale.currentTag = LocaleTag{QStringLiteral("en"), {}, QStringLiteral("GB")};
        seller.office.answer(QStringLiteral("POS.ReadProduct"), rows(products(2)));
        seller.office.answer(QStringLiteral("SaveRequest"), BackOfficeReply::mobResult(QStringLiteral("<r/>")));
        chosenCustomer(seller);
        auto &state = seller.state();
        syncAwait(state.cart()._searchProducts(QStringLiteral("ar")));
        syncAwait(state.cart()._prepareAndSendProduct(state.cart()._products.first()));
        // The row's "1234,5" uses a decimal comma. In English it is shown as "1,234.5", with a
        // comma for the thousands and a point for the decimals, followed by the unit.
        QCOMPARE(tile(seller, 0)->findChild<QLabel *>(QStringLiteral("product-stock"))->text(),
                 state.text().ui(QStringLiteral("stock")) + QStringLiteral(": 1,234.5 Un"));
        seller.screen->resize(900, 1400);
        seller.shot(QStringLiteral("seller_order_en.png"));
    }
};

// The class is declared with Q_OBJECT in a .cpp file, so the moc output has to be included here,
// after the declaration; without it the test would not link.
QTEST_MAIN(TstSellerOrder)
#include "tst_seller_order.moc"
