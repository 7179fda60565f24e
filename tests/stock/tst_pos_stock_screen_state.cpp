/*
 * Drives PosStockScreenState through its public methods and fields, without drawing a screen, and
 * checks what it sends and what it tells the operator. The usual path is: prepare replies in
 * BackOffice by action name, build the state from a session, set mode and fields, await a call,
 * then compare the recorded requests, the notice and the fields. Where the order of replies
 * matters, a port made of Deferred replies takes the place of the back office, so the test decides
 * which call ends first. TestContext comes before the state in each test; its presenter records
 * the dialogs and supplies the operator's answers.
 */
#include "back_office.h"
#include "deferred.h"
#include "fake_speech_recognizer.h"
#include "pos_stock_screen_state.h"
#include "stock_fixture.h"
#include "sync_await.h"
#include "test_context.h"

#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace StockFixture;
using Reply = Deferred<std::optional<QString>>;

namespace {

// The optional is handed on as it is, so a field without a value fails against an expected text
// instead of passing as an empty string.
std::optional<QString> value(const BackOfficeRequest &request, const char *name)
{
    return request.value(QString::fromLatin1(name));
}

// A product search whose replies the test gives, in the order it chooses.
struct HeldSearches
{
    // Both lists grow together, one entry for each search: replies->at(1) is the held reply to
    // queries->at(1). They are shared pointers because the port made by ports() keeps its own hold
    // on them.
    std::shared_ptr<QList<std::shared_ptr<Reply>>> replies = std::make_shared<QList<std::shared_ptr<Reply>>>();
    std::shared_ptr<QStringList> queries = std::make_shared<QStringList>();

    // Replaces the product search alone; the other ports keep their defaults. The lambda captures
    // the two shared pointers and not this, so it does not depend on the lifetime of the
    // HeldSearches object.
    PosStockScreenPorts ports() const
    {
        PosStockScreenPorts ports;
        const auto held = replies;
        const auto seen = queries;
        ports.searchProducts = [held, seen](GlobalData, QString, QString query) {
            seen->append(query);
            // The reply is stored before the wait starts, so the test can reach it by index as
            // soon as the search call returns. The search then stays suspended until the test
            // resolves or fails that entry.
            held->append(Reply::make());
            return Reply::wait(held->last());
        };
        return ports;
    }
};

QString rowsText(const QList<Row> &rows)
{
    // An XML document needs exactly one root element, so the rows are wrapped, also when the list
    // is empty. That keeps "no rows" apart from a reply that cannot be read.
    return QStringLiteral("<r>%1</r>").arg(BackOffice::rowsXml(rows));
}

// Keeps the order of the list, so a comparison checks which products are there and also their
// sequence.
QStringList references(const QList<ProdutoPos> &products)
{
    QStringList out;
    for (const auto &p : products)
        out << p.referencia();
    return out;
}
} // namespace

// Qt Test runs the private slots in order of declaration, and runs a slot once for each row that
// its _data partner adds. Each test builds its own context, office and state, so none depends on
// what another left behind.
class TstPosStockScreenState : public QObject
{
    Q_OBJECT
private slots:
    void access_data();
    void access();
    void searchSendsAndFilters();
    void searchOutcomes_data();
    void searchOutcomes();
    void onlyTheNewestSearchSetsTheList();
    void aFailedOldSearchLeavesTheNewerList();
    void modeChangeDropsProductsWithoutStock();
    void sendQuantities();
    void refusedSendsSendNothing_data();
    void refusedSendsSendNothing();
    void failedSend();
    void unansweredSendAsksBeforeSendingAgain();
    void serverRefusals_data();
    void serverRefusals();
    void entranceSendAsksToClose_data();
    void entranceSendAsksToClose();
    void companySwitch();
    void supplierFromThePage();
    void applyScan_data();
    void applyScan();
    void voiceLines();
    void voiceItemUse();
    void listening();
    void listeningNotAvailable();
    void listeningEndsWhenTheEngineFails();
};

void TstPosStockScreenState::access_data()
{
    QTest::addColumn<QString>("nivel");
    QTest::addColumn<QString>("posFlag");
    QTest::addColumn<QString>("vendedor");
    QTest::addColumn<bool>("allowed");
    // One refusing sign is enough: level 3 fails with both flags empty, while levels 1 and 0 fail
    // because of a flag. Blanks do not matter, as " yes " still counts as set and " 2 " still
    // reads as level 2. A level that is not a number is refused.
    QTest::newRow("level 3") << "3" << "" << "" << false;
    QTest::newRow("posFlag Sim") << "1" << "Sim" << "" << false;
    QTest::newRow("seller flag") << "0" << "" << " yes " << false;
    QTest::newRow("level 2 with blanks") << " 2 " << "" << "" << true;
    QTest::newRow("level in letters") << "dois" << "" << "" << false;
}

void TstPosStockScreenState::access()
{
    QFETCH(QString, nivel);
    QFETCH(QString, posFlag);
    QFETCH(QString, vendedor);
    QFETCH(bool, allowed);
    TestContext context;
    BackOffice office;
    // Nothing is awaited here: the answer must be right straight after construction, from the
    // session alone.
    PosStockScreenState state(stockSession(office, nivel, posFlag, vendedor), PosText::current());
    QCOMPARE(state.allowed(), allowed);
}

void TstPosStockScreenState::searchSendsAndFilters()
{
    TestContext context;
    BackOffice office;
    // The reply holds both products, so it is the state that must filter out L51, whose stock is
    // "0".
    office.answer("POS.ReadProduct", productReply({product("L50", "Lata_50"), product("L51", "Sem_stock", "0")}));
    PosStockScreenState state(stockSession(office), PosText::current());

    syncAwait(state.searchProducts(QStringLiteral("x")));
    QCOMPARE(office.requests().size(), 0); // one character sends nothing

    // The blanks around the text are cut before it is sent, so " lata " goes out as "lata".
    const auto found = syncAwait(state.searchProducts(QStringLiteral(" lata ")));
    QCOMPARE(office.requests().size(), 1);
    const auto &request = office.requests().first();
    QCOMPARE(request.action, QStringLiteral("POS.ReadProduct"));
    QCOMPARE(request.version, std::optional<QString>("2.0"));
    QCOMPARE(request.query, std::optional<QString>("lata"));
    QCOMPARE(value(request, "Entity"), std::optional<QString>("0"));
    // The caller's result and the list on the screen are filtered alike. The state starts in
    // inventory mode, which leaves out products without stock control.
    QCOMPARE(references(found), QStringList{"L50"});
    QCOMPARE(references(state.products), QStringList{"L50"});
    QVERIFY(!state.searching);
    QCOMPARE(state.notice, std::optional<QString>());

    // The same reply now keeps L51: an entrance search lists products without stock control too.
    // They are turned down later, when the operator tries to send one.
    state.setMode(PosStockMode::entrance);
    syncAwait(state.searchProducts(QStringLiteral("lata")));
    QCOMPARE(references(state.products), (QStringList{"L50", "L51"}));
}

void TstPosStockScreenState::searchOutcomes_data()
{
    QTest::addColumn<BackOfficeReply>("reply");
    QTest::addColumn<QString>("notice");
    // The rows separate two outcomes. A fault, an empty product list and an empty text with status
    // 500 all mean that nothing was found; only a text that is not XML counts as a failed search.
    // The notice column holds a key, which ui() turns into the shown text.
    QTest::newRow("a SOAP fault holds no rows") << BackOfficeReply::fault("boom") << "noProductsFound";
    QTest::newRow("no rows") << productReply({}) << "noProductsFound";
    QTest::newRow("no reply (the transport gave nothing)") << BackOfficeReply::text(QString()).withStatus(500)
                                                           << "noProductsFound";
    QTest::newRow("not XML") << BackOfficeReply::text(QStringLiteral("Servidor em manutenção")) << "productSearchFailed";
}

void TstPosStockScreenState::searchOutcomes()
{
    QFETCH(BackOfficeReply, reply);
    QFETCH(QString, notice);
    TestContext context;
    BackOffice office;
    office.answer("POS.ReadProduct", reply);
    PosStockScreenState state(stockSession(office), PosText::current());
    // An old product is put in first, so that an empty list afterwards proves the search cleared
    // it and did not merely fail to fill it.
    state.products = {ProdutoPos({.referencia = "OLD", .stock = "1"})};
    // The failed search too ends with an empty result for its caller; the reason reaches the
    // operator through the notice.
    QVERIFY(syncAwait(state.searchProducts(QStringLiteral("lata"))).isEmpty());
    QVERIFY(state.products.isEmpty());
    QVERIFY(!state.searching);
    QCOMPARE(state.notice, std::optional<QString>(ui(notice)));
}

void TstPosStockScreenState::onlyTheNewestSearchSetsTheList()
{
    TestContext context;
    BackOffice office;
    HeldSearches searches;
    PosStockScreenState state(stockSession(office), PosText::current(), searches.ports());

    // Neither search is awaited yet. Each call runs up to its held reply before it returns, which
    // is why both queries are already recorded below. Two characters are enough for a search.
    auto older = state.searchProducts(QStringLiteral("la"));
    auto newer = state.searchProducts(QStringLiteral("lata"));
    QCOMPARE(*searches.queries, (QStringList{"la", "lata"}));
    QVERIFY(state.searching);

    // The newer search is answered first. Its result sets the list and lowers the flag although
    // the older one is still waiting. The checks follow without an await because resolve() lets
    // the waiting search run on at once.
    searches.replies->at(1)->resolve(rowsText({product("L50", "Lata")}));
    QCOMPARE(references(state.products), QStringList{"L50"});
    QVERIFY(!state.searching);

    // The slow old reply comes last: it has no rows, but neither the list nor the notice change.
    searches.replies->at(0)->resolve(rowsText({}));
    QCOMPARE(references(state.products), QStringList{"L50"});
    QCOMPARE(state.notice, std::optional<QString>());
    QVERIFY(!state.searching);
    // Each search still gives its own products to its caller.
    QVERIFY(syncAwait(std::move(older)).isEmpty());
    QCOMPARE(references(syncAwait(std::move(newer))), QStringList{"L50"});
}

void TstPosStockScreenState::aFailedOldSearchLeavesTheNewerList()
{
    TestContext context;
    BackOffice office;
    HeldSearches searches;
    PosStockScreenState state(stockSession(office), PosText::current(), searches.ports());
    auto older = state.searchProducts(QStringLiteral("la"));
    auto newer = state.searchProducts(QStringLiteral("lata"));
    // The newer search is still running when the older one fails: the flag stays up, no notice appears.
    searches.replies->at(0)->fail(std::runtime_error("lost"));
    QVERIFY(state.searching);
    QCOMPARE(state.notice, std::optional<QString>());
    // The older failure must not have cancelled or replaced the newer search: its reply still
    // fills the list.
    searches.replies->at(1)->resolve(rowsText({product("L50", "Lata")}));
    QCOMPARE(references(state.products), QStringList{"L50"});

    // A text too short to search is newer too: a late reply does not refill the emptied list.
    auto third = state.searchProducts(QStringLiteral("lat"));
    // This call sends nothing, so no fourth reply is held and index 2 still belongs to "lat". It
    // nevertheless empties the list and lowers the flag while "lat" is waiting.
    syncAwait(state.searchProducts(QStringLiteral("l")));
    searches.replies->at(2)->resolve(rowsText({product("L99", "Outra")}));
    QVERIFY(state.products.isEmpty());
    QVERIFY(!state.searching);
    // The searches are brought to their end while the state and the held replies they work on
    // still exist.
    syncAwait(std::move(older));
    syncAwait(std::move(newer));
    syncAwait(std::move(third));
}

void TstPosStockScreenState::modeChangeDropsProductsWithoutStock()
{
    TestContext context;
    BackOffice office;
    PosStockScreenState state(stockSession(office), PosText::current());
    state.setMode(PosStockMode::entrance);
    // Filled by hand after the switch to entrance, the one mode in which a product with stock "0"
    // may stand in the list.
    state.products = {ProdutoPos({.referencia = "A", .stock = "1"}), ProdutoPos({.referencia = "B", .stock = "0"})};
    state.notice = QStringLiteral("x");
    // The change works on the list already in memory and needs no new search: A with stock "1"
    // stays, B with "0" goes. It also clears the notice of the former mode.
    state.setMode(PosStockMode::inventory);
    QCOMPARE(references(state.products), QStringList{"A"});
    QCOMPARE(state.notice, std::optional<QString>());
}

void TstPosStockScreenState::sendQuantities()
{
    TestContext context;
    BackOffice office;
    office.answer("SaveStock", saved());
    PosStockScreenState state(stockSession(office), PosText::current());
    // An empty quantity is sent as "1", whereas a typed "0" stays zero and can lead to a refusal.
    // The decimal comma becomes a point on the way out: "2,5" is sent as "2.5".
    state.quantity = QString();
    state.grossQuantity = QStringLiteral("2,5");
    // The second argument asks for the closing step after the booking. In inventory mode that step
    // is only a notice; in entrance mode it is a question to the operator.
    syncAwait(state.send(ProdutoPos({.referencia = " L50 ", .descricao = "Lata_50", .stock = "1"}), true));

    QCOMPARE(office.requests().size(), 1);
    const auto &request = office.requests().first();
    QCOMPARE(request.action, QStringLiteral("SaveStock"));
    QCOMPARE(request.version, std::optional<QString>("2.0"));
    QCOMPARE(request.query, std::optional<QString>("Stock"));
    // Inventory has no supplier, so Entity is "0". The reference loses its blanks, " L50 "
    // becoming "L50", and Type is "Un" because unitType was left at its default.
    QCOMPARE(value(request, "Entity"), std::optional<QString>("0"));
    QCOMPARE(value(request, "Product"), std::optional<QString>("L50"));
    QCOMPARE(value(request, "Qty"), std::optional<QString>("1"));
    QCOMPARE(value(request, "GrossQty"), std::optional<QString>("2.5"));
    QCOMPARE(value(request, "Type"), std::optional<QString>("Un"));
    QVERIFY(!state.sending);
    // An inventory booking ends with the notice on closing the count on the web.
    QCOMPARE(state.notice, std::optional<QString>(PosText::current().inventoryWebCloseAfterSend()));
    QVERIFY(context.presenter.shown.isEmpty());
}

void TstPosStockScreenState::refusedSendsSendNothing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("gross");
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QString>("notice");
    // Refused because both quantities are zero. With an empty quantity the same line would count
    // as 1.
    QTest::newRow("no quantity at all") << int(PosStockMode::inventory) << "0" << "0" << "1"
                                        << literal("Informe uma quantidade.");
    QTest::newRow("entrance without supplier") << int(PosStockMode::entrance) << "5" << "0" << "1"
                                               << literal("Na entrada, informe o fornecedor.");
    // This row lacks a supplier as well, so its notice also fixes the order of the checks: stock
    // control is looked at before the supplier. The underscore of "Lata_50" is shown as a blank.
    QTest::newRow("no stock control") << int(PosStockMode::entrance) << "5" << "0" << "0"
                                      << ui("productNoStock", {{"product", "Lata 50"}});
}

void TstPosStockScreenState::refusedSendsSendNothing()
{
    QFETCH(int, mode);
    QFETCH(QString, quantity);
    QFETCH(QString, gross);
    QFETCH(QString, stock);
    QFETCH(QString, notice);
    TestContext context;
    BackOffice office;
    // A good reply is ready, so a send that slipped through would succeed. The empty request list
    // is therefore the real proof of the refusal.
    office.answer("SaveStock", saved());
    PosStockScreenState state(stockSession(office), PosText::current());
    state.setMode(PosStockMode(mode));
    state.quantity = quantity;
    state.grossQuantity = gross;
    syncAwait(state.send(ProdutoPos({.referencia = "L50", .descricao = "Lata_50", .stock = stock}), true));
    QCOMPARE(state.notice, std::optional<QString>(notice));
    QVERIFY(!state.sending);
    QVERIFY(office.requests().isEmpty());
}

void TstPosStockScreenState::failedSend()
{
    TestContext context;
    BackOffice office;
    // The two replies are used up in this order, one for each send. An exception text in the
    // result and a SOAP fault are different failures on the wire, but give the same notice; the
    // server's exception text is not shown.
    office.answerOnce("SaveStock", BackOfficeReply::mobResult(QStringLiteral("System.Exception: stock fechado")));
    office.answerOnce("SaveStock", BackOfficeReply::fault("boom"));
    PosStockScreenState state(stockSession(office), PosText::current());
    const ProdutoPos lata({.referencia = "L50", .descricao = "Lata_50", .stock = "1"});
    syncAwait(state.send(lata, true));
    QCOMPARE(state.notice, std::optional<QString>(literal("Não foi possível enviar {p0}.", "Lata 50")));
    // The first failure was an answer, so the same line goes out again without being held back,
    // which the count of two requests confirms.
    syncAwait(state.send(lata, true));
    QCOMPARE(state.notice, std::optional<QString>(literal("Não foi possível enviar {p0}.", "Lata 50")));
    QVERIFY(!state.sending);
    QCOMPARE(office.requests().size(), 2);
}

// A count that the server takes in and never answers may have been booked: the notice says so, and the same count
// goes out again only when the operator says yes to the question; answered, it no longer asks.
void TstPosStockScreenState::unansweredSendAsksBeforeSendingAgain()
{
    TestContext context;
    BackOffice office;
    // Only the first send is dropped; the later ones are booked. The request count therefore runs:
    // 1 after the drop, still 1 after the operator's no, 2 with the other product, 3 after the
    // yes, and 4 for the last send.
    office.answerOnce("SaveStock", BackOfficeReply::dropped());
    office.answer("SaveStock", saved());
    // The answers are taken in order, one for each question: first no, then yes.
    context.presenter.confirmAnswers = {false, true};
    PosStockScreenState state(stockSession(office), PosText::current());
    const ProdutoPos lata({.referencia = "L50", .descricao = "Lata_50", .stock = "1"});
    syncAwait(state.send(lata, false));
    QCOMPARE(state.notice, std::optional<QString>(ui("unansweredWrite", {{QStringLiteral("item"), QStringLiteral("Lata 50")}})));
    QVERIFY(!state.sending);
    QCOMPARE(office.requests().size(), 1);

    syncAwait(state.send(lata, false)); // asked, and the operator says no
    QCOMPARE(office.requests().size(), 1);
    QCOMPARE(context.presenter.shown.size(), 1);
    QCOMPARE(context.presenter.shown.first().kind, QStringLiteral("confirm"));
    QCOMPARE(context.presenter.shown.first().message,
             ui("resendQuestion", {{QStringLiteral("item"), QStringLiteral("Lata 50")}}));

    // Another product is not held back.
    syncAwait(state.send(ProdutoPos({.referencia = "L52", .descricao = "Lata_52", .stock = "1"}), false));
    // Booking L52 settles nothing for L50: the next send of L50 still asks.
    QCOMPARE(office.requests().size(), 2);
    QCOMPARE(context.presenter.shown.size(), 1);

    syncAwait(state.send(lata, false)); // asked again: yes
    QCOMPARE(context.presenter.shown.size(), 2);
    QCOMPARE(office.requests().size(), 3);
    QCOMPARE(state.notice, std::optional<QString>(literal("{p0} enviado com sucesso.", "Lata 50")));
    syncAwait(state.send(lata, false)); // booked: no question
    QCOMPARE(context.presenter.shown.size(), 2);
    QCOMPARE(office.requests().size(), 4);
}

// The server's own refusal in its reply is a failed send: its reason is shown, the fields stay as typed, and the
// same line can be sent again. A word in a row's value is no refusal.
void TstPosStockScreenState::serverRefusals_data()
{
    // An empty reason on a refused row means that only the general failure notice is expected,
    // with nothing added to it.
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("reason");
    QTest::newRow("status NOK with its message") << "<r><Status>NOK</Status><Message>Armazém fechado</Message></r>"
                                                 << true << "Armazém fechado";
    QTest::newRow("resultado ERRO with its mensagem")
        << "<r><Resultado>ERRO</Resultado><Mensagem>Artigo bloqueado</Mensagem></r>" << true << "Artigo bloqueado";
    // Here the result is plain text and not XML. What follows "ERRO:" is taken as the reason.
    QTest::newRow("the result text itself") << "ERRO: Artigo inexistente" << true << "Artigo inexistente";
    // Blanks and letter case do not hide a refusal: " nok " counts as NOK.
    QTest::newRow("status nok, no reason") << "<r><Status> nok </Status></r>" << true << "";
    // A bare code marks the send as refused, but it is not a sentence for the operator, so it
    // stays out of the notice.
    QTest::newRow("a server code") << "<r><Status>ERRO_STOCK_FECHADO</Status></r>" << true << "";
    // The status at the top decides. The NOK lies deeper, in a field of a table row, and the send
    // counts as booked.
    QTest::newRow("NOK in a row's value") << "<r><Resultado>OK</Resultado><Table><Obs>NOK</Obs></Table></r>" << false
                                          << "";
}

void TstPosStockScreenState::serverRefusals()
{
    QFETCH(QString, reply);
    QFETCH(bool, refused);
    QFETCH(QString, reason);
    TestContext context;
    BackOffice office;
    // The row's reply serves the first send only; a second send gets a good one.
    office.answerOnce("SaveStock", BackOfficeReply::mobResult(reply));
    office.answer("SaveStock", saved());
    PosStockScreenState state(stockSession(office), PosText::current());
    state.setMode(PosStockMode::entrance);
    state.supplier = QStringLiteral("77");
    state.quantity = QStringLiteral("3");
    state.grossQuantity = QStringLiteral("4,5");
    const ProdutoPos lata({.referencia = "L50", .descricao = "Lata_50", .stock = "1"});
    syncAwait(state.send(lata, false));
    const QString failure = literal("Não foi possível enviar {p0}.", "Lata 50");
    // A reason is added after the failure text with one blank, for example "Não foi possível
    // enviar Lata 50. Armazém fechado".
    const QString shown = refused ? (reason.isEmpty() ? failure : failure + u' ' + reason)
                                  : literal("{p0} enviado com sucesso.", "Lata 50");
    QCOMPARE(state.notice, std::optional<QString>(shown));
    QVERIFY(!state.sending);
    // The fields keep the operator's own writing, "4,5" with its comma, because the change to a
    // decimal point touches only the request. This holds after a booked send too.
    QCOMPARE(state.quantity, QStringLiteral("3"));
    QCOMPARE(state.grossQuantity, QStringLiteral("4,5"));
    QCOMPARE(state.supplier, QStringLiteral("77"));
    // The accepted row ends here, since its line is already booked.
    if (!refused)
        return;
    // Sent again, the server takes it.
    syncAwait(state.send(lata, false));
    QCOMPARE(state.notice, std::optional<QString>(literal("{p0} enviado com sucesso.", "Lata 50")));
    const auto sends = office.requestsFor("SaveStock");
    QCOMPARE(sends.size(), 2);
    // Equal quantities and the supplier "77" in the second request show that the retry used the
    // kept fields, without typing anything again.
    QCOMPARE(sends.at(1).value("Qty"), sends.at(0).value("Qty"));
    QCOMPARE(sends.at(1).value("Entity"), std::optional<QString>("77"));
}

void TstPosStockScreenState::entranceSendAsksToClose_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("close") << true;
    QTest::newRow("leave open") << false;
}

void TstPosStockScreenState::entranceSendAsksToClose()
{
    QFETCH(bool, answer);
    TestContext context;
    // One answer is enough, as the send asks a single question. The booking is already made by
    // then, so the answer cannot undo it.
    context.presenter.confirmAnswers = {answer};
    BackOffice office;
    office.answer("SaveStock", saved());
    PosStockScreenState state(stockSession(office), PosText::current());
    state.setMode(PosStockMode::entrance);
    // Sent as "12": the blanks around the supplier are cut, like those around a reference.
    state.supplier = QStringLiteral(" 12 ");
    state.unitType = QStringLiteral("Br");
    syncAwait(state.send(ProdutoPos({.referencia = "L50", .descricao = "Lata_50", .stock = "1"}), true));

    QCOMPARE(office.requests().size(), 1); // the close itself sends nothing
    const auto &request = office.requests().first();
    // The mode sets the query of the request: "Entrance" here, "Stock" for an inventory count.
    QCOMPARE(request.query, std::optional<QString>("Entrance"));
    QCOMPARE(value(request, "Entity"), std::optional<QString>("12"));
    QCOMPARE(value(request, "Type"), std::optional<QString>("Br"));
    QCOMPARE(context.presenter.shown.size(), 1);
    QCOMPARE(context.presenter.shown.first().kind, QStringLiteral("confirm"));
    QCOMPARE(context.presenter.shown.first().title, ui("closeDocuments"));
    QCOMPARE(context.presenter.shown.first().buttons, (QStringList{ui("close"), ui("leaveOpen")}));
    // Saying yes changes only the notice, which tells the operator that the documents were not
    // closed. Saying no leaves the ordinary success notice.
    const QString closed = literal("Falta expor no Soap_Mob a action oficial de fecho de documentos de stock. "
                                   "Não fechei por SQL direto.");
    QCOMPARE(state.notice, std::optional<QString>(answer ? closed : literal("{p0} enviado com sucesso.", "Lata 50")));
}

void TstPosStockScreenState::companySwitch()
{
    TestContext context;
    BackOffice office;
    office.answer("POS.ReadProduct", productReply({product("L50", "Lata")}));
    PosStockScreenState state(stockSession(office), PosText::current());
    int footers = 0;
    // Counts the session changes. Choosing the current company must not add to it, so after
    // company 1 and then company 2 the count is 1.
    connect(&state, &PosStockScreenState::sessionChanged, this, [&footers] { ++footers; });
    state.setMode(PosStockMode::entrance);
    state.supplier = QStringLiteral("12");
    state.supplierName = QStringLiteral("Fornecedor");
    state.products = {ProdutoPos({.referencia = "OLD", .stock = "1"})};

    syncAwait(state.chooseCompany(QStringLiteral("1"))); // the current one: nothing
    QCOMPARE(state.supplier, QStringLiteral("12"));

    // Set before the switch because choosing a company searches the current text again. One
    // character is too short for that, so the list stays empty and the notice naming the company
    // remains.
    state.searchText = QStringLiteral("l");
    const QString token = state.session.sessao();
    syncAwait(state.chooseCompany(QStringLiteral("2")));
    QCOMPARE(state.session.empresa(), QStringLiteral("2"));
    QCOMPARE(state.session.descricao(), QStringLiteral("Loja Sul"));
    QCOMPARE(state.session.sessao(), token); // the same login
    QVERIFY(state.supplier.isEmpty());
    QCOMPARE(state.supplierName, std::optional<QString>());
    QVERIFY(state.products.isEmpty());
    QCOMPARE(state.notice, std::optional<QString>(literal("Empresa ativa: {p0}", "2 · Loja Sul")));
    QCOMPARE(footers, 1);
    QVERIFY(office.requests().isEmpty()); // a one-character text is not searched again

    state.searchText = QStringLiteral("lata");
    // With a text long enough, the switch itself runs one search, and the list is filled for the
    // new company without a further call.
    syncAwait(state.chooseCompany(QStringLiteral("3")));
    QCOMPARE(state.session.empresa(), QStringLiteral("3"));
    QCOMPARE(office.requestsFor("POS.ReadProduct").size(), 1);
    QCOMPARE(references(state.products), QStringList{"L50"});
    // The third company is labelled with its code alone, in contrast to "2 · Loja Sul" in the
    // notice above.
    QCOMPARE(PosStockScreenState::companyLabel(state.session.companies().at(2)), QStringLiteral("3"));

    syncAwait(state.chooseCompany(QStringLiteral("9"))); // not in the list: the code alone
    QCOMPARE(state.session.empresa(), QStringLiteral("9"));
    QVERIFY(state.session.descricao().isEmpty());
}

void TstPosStockScreenState::supplierFromThePage()
{
    TestContext context;
    BackOffice office;
    using Chosen = Deferred<std::optional<PosEntitySearchResult>>;
    // Shared with the port's lambda, as in HeldSearches: each opened page adds one entry, and the
    // test closes page i by resolving entry i.
    auto pages = std::make_shared<QList<std::shared_ptr<Chosen>>>();
    auto companies = std::make_shared<QStringList>();
    PosStockScreenPorts ports;
    ports.chooseSupplier = [pages, companies](GlobalData session) {
        // Records the company at the moment the page opens, which may differ from the company when
        // it closes.
        companies->append(session.empresa());
        pages->append(Chosen::make());
        return Chosen::wait(pages->last());
    };
    PosStockScreenState state(stockSession(office), PosText::current(), ports);
    state.setMode(PosStockMode::entrance);

    // The pick is not awaited yet, so the page counts as open until its entry is resolved.
    auto first = state.pickSupplier();
    pages->at(0)->resolve(PosEntitySearchResult("12", "Frutas Lda", "500", ""));
    syncAwait(std::move(first));
    QCOMPARE(state.supplier, QStringLiteral("12"));
    QCOMPARE(state.supplierName, std::optional<QString>("Frutas Lda"));
    state.editSupplier(QStringLiteral("123")); // an edit forgets the name
    QCOMPARE(state.supplierName, std::optional<QString>());

    // The company changed while the page was open: its supplier belongs to the other company.
    auto second = state.pickSupplier();
    // The switch is finished while the second pick still waits. When the pick goes on, its page
    // belongs to company 1 but the state is at 2, so supplier "77" must be dropped.
    syncAwait(state.chooseCompany(QStringLiteral("2")));
    pages->at(1)->resolve(PosEntitySearchResult("77", "Outra", "", ""));
    syncAwait(std::move(second));
    QVERIFY(state.supplier.isEmpty());
    // Both pages so far were opened under company 1, the second one just before the switch.
    QCOMPARE(*companies, (QStringList{"1", "1"}));

    auto third = state.pickSupplier();
    // No value means the page was left without a choice. The supplier stays as it was, here empty.
    pages->at(2)->resolve(std::nullopt);
    syncAwait(std::move(third));
    QVERIFY(state.supplier.isEmpty());
}

void TstPosStockScreenState::applyScan_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("supplier");
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("notice");
    QTest::newRow("one stock product is booked at once")
        << int(PosStockMode::inventory) << "" << QList<Row>{product("5601", "Lata_50")} << true
        << literal("{p0} enviado com sucesso.", "Lata 50");
    QTest::newRow("none") << int(PosStockMode::inventory) << "" << QList<Row>{} << false << ui("barcodeNoProduct");
    // With two matches the scan does not choose one by itself, so nothing is booked.
    QTest::newRow("several") << int(PosStockMode::inventory) << "" << QList<Row>{product("5601", "A"), product("5602", "B")}
                             << false << ui("barcodeMultipleProducts");
    // A supplier is given here, so that stock control is the only thing that can stop the booking.
    QTest::newRow("one without stock control") << int(PosStockMode::entrance) << "12"
                                               << QList<Row>{product("5601", "Lata_50", "0")} << false
                                               << ui("productNoStock", {{"product", "Lata 50"}});
    QTest::newRow("entrance without supplier") << int(PosStockMode::entrance) << ""
                                               << QList<Row>{product("5601", "Lata_50")} << false
                                               << literal("Na entrada, informe o fornecedor.");
}

void TstPosStockScreenState::applyScan()
{
    QFETCH(int, mode);
    QFETCH(QString, supplier);
    QFETCH(QList<Row>, rows);
    QFETCH(bool, sent);
    QFETCH(QString, notice);
    TestContext context;
    BackOffice office;
    office.answer("POS.ReadProduct", productReply(rows));
    office.answer("SaveStock", saved());
    PosStockScreenState state(stockSession(office), PosText::current());
    state.setMode(PosStockMode(mode));
    state.supplier = supplier;
    // The scan carries a code and a quantity. The code is trimmed, " 5601 " becoming "5601", both
    // in the search field and in the query.
    syncAwait(state.applyScan({QStringLiteral(" 5601 "), QStringLiteral("3")}));

    // Checked for every row: text and quantity are taken over even when nothing is booked, so the
    // operator can carry on from there by hand.
    QCOMPARE(state.searchText, QStringLiteral("5601"));
    QCOMPARE(state.quantity, QStringLiteral("3"));
    QCOMPARE(office.requestsFor("POS.ReadProduct").first().query, std::optional<QString>("5601"));
    const auto saves = office.requestsFor("SaveStock");
    QCOMPARE(saves.size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(value(saves.first(), "Qty"), std::optional<QString>("3"));
    QCOMPARE(state.notice, std::optional<QString>(notice));
    QVERIFY(context.presenter.shown.isEmpty()); // a scan never asks to close
}

void TstPosStockScreenState::voiceLines()
{
    TestContext context;
    BackOffice office;
    PosStockScreenState state(stockSession(office), PosText::current());
    // Without a word between quantity and reference the line cannot be read. The text stays for
    // correction and no item is added, as the count of 2 further down confirms.
    state.editVoice(QStringLiteral("45L50"));
    state.addVoiceLines();
    QCOMPARE(state.notice, std::optional<QString>(literal("Não consegui ler. Use por exemplo: 45 do L50 ou 1200 do por1234 cor 0.")));
    QCOMPARE(state.voiceText, QStringLiteral("45L50"));

    // The semicolon separates two lines: 45 of L50, and 1200 of por1234 in colour 0. Once they are
    // read, the text is emptied.
    state.editVoice(QStringLiteral("45 do L50; 1200 do por1234 cor 0"));
    state.addVoiceLines();
    QCOMPARE(state.voiceItems.size(), 2);
    QCOMPARE(state.voiceItems.at(1).label(), QStringLiteral("por1234 · cor 0"));
    QCOMPARE(state.notice, std::optional<QString>(literal("{p0} linha(s) adicionada(s) por voz/texto.", "2")));
    QVERIFY(state.voiceText.isEmpty());

    // Items are removed by id and not by position, because positions shift when an item goes.
    state.removeVoiceItem(state.voiceItems.at(0).id);
    QCOMPARE(state.voiceItems.size(), 1);
    syncAwait(state.chooseCompany(QStringLiteral("2"))); // items outlive a company switch
    QCOMPARE(state.voiceItems.size(), 1);
    state.clearVoiceItems();
    QVERIFY(state.voiceItems.isEmpty());
}

void TstPosStockScreenState::voiceItemUse()
{
    TestContext context;
    BackOffice office;
    office.answer("POS.ReadProduct", productReply({product("L50", "Lata")}));
    PosStockScreenState state(stockSession(office), PosText::current());
    // Set to something other than zero, to show that using an item puts the gross quantity back to
    // "0".
    state.grossQuantity = QStringLiteral("9");
    // The first line gives quantity "2.5" and reference "L50": the linking word may be in
    // capitals, and the trailing "azul" does not get into the search. The second gives 3 of "x".
    state.editVoice(QStringLiteral("2,5 DA L50 azul; 3 do x"));
    state.addVoiceLines();
    syncAwait(state.useVoiceItem(state.voiceItems.at(0).id));
    QCOMPARE(state.quantity, QStringLiteral("2.5"));
    QCOMPARE(state.grossQuantity, QStringLiteral("0"));
    QCOMPARE(state.searchText, QStringLiteral("L50"));
    QCOMPARE(office.requestsFor("POS.ReadProduct").first().query, std::optional<QString>("L50"));
    QCOMPARE(references(state.products), QStringList{"L50"});
    QCOMPARE(state.notice, std::optional<QString>()); // the search cleared it
    QCOMPARE(state.voiceItems.size(), 2);           // an item stays after use

    // A one-letter reference is not searched: the notice of the look-up stays.
    syncAwait(state.useVoiceItem(state.voiceItems.at(1).id));
    // The only request is still the one for L50. The list is emptied all the same, so L50 does not
    // stay on show under the text "x".
    QCOMPARE(office.requestsFor("POS.ReadProduct").size(), 1);
    QCOMPARE(state.notice, std::optional<QString>(literal("A pesquisar {p0}...", "x")));
    QVERIFY(state.products.isEmpty());
}

void TstPosStockScreenState::listening()
{
    TestContext context;
    // Made before the state, so that start() finds a recogniser.
    FakeSpeechRecognition speech;
    context.settings.values.insert(QStringLiteral("app_config"),
                                   QString::fromStdString(nlohmann::json{{"speechLocale", "es-ES"}}.dump()));
    BackOffice office;
    PosStockScreenState state(stockSession(office), PosText::current());
    // Must come before the first toggle: start() reads the stored configuration and initialises
    // the recogniser, which decides speechAvailable.
    syncAwait(state.start());
    QVERIFY(state.speechAvailable);
    QVERIFY(state.config.has_value());

    syncAwait(state.toggleListening());
    // The locale comes from the configuration for both calls. Initialising happened in start(), so
    // the toggle only listens.
    QCOMPARE(speech.calls, (QStringList{"initialize:es-ES", "listen:es-ES"}));
    QVERIFY(speech.lastOptions.partialResults);
    QVERIFY(!speech.lastOptions.cancelOnError);
    QVERIFY(state.isListening());
    QCOMPARE(state.notice, std::optional<QString>(literal("A ouvir stock...")));

    // A partial result replaces the text while the operator speaks, but adds no item; only a final
    // result does.
    speech.hear(QStringLiteral("45 do"), false);
    QCOMPARE(state.voiceText, QStringLiteral("45 do"));
    QVERIFY(state.voiceItems.isEmpty());
    speech.hear(QStringLiteral("45 do L50"), true);
    QCOMPARE(state.voiceText, QStringLiteral("45 do L50")); // kept after a final result
    QCOMPARE(state.voiceItems.size(), 1);
    state.addVoiceLines(); // adding again adds the same line a second time
    QCOMPARE(state.voiceItems.size(), 2);

    // The final result ended the listening, so this tap begins again, and the next one, made while
    // listening, stops.
    syncAwait(state.toggleListening());
    QCOMPARE(speech.calls.last(), QStringLiteral("listen:es-ES"));
    syncAwait(state.toggleListening());
    QCOMPARE(speech.calls.last(), QStringLiteral("stop"));
}

void TstPosStockScreenState::listeningNotAvailable()
{
    TestContext context;
    BackOffice office;
    {
        // The desktop's own recogniser.
        PosStockScreenState state(stockSession(office), PosText::current());
        // With no fake in place speech is not available. The toggle then leaves a notice and does
        // not listen.
        syncAwait(state.start());
        QVERIFY(!state.speechAvailable);
        syncAwait(state.toggleListening());
        QCOMPARE(state.notice, std::optional<QString>(literal("O reconhecimento de voz não está disponível.")));
    }
    // The first state is already gone here; the second one meets the fake from its own start().
    FakeSpeechRecognition speech;
    PosStockScreenState state(stockSession(office), PosText::current());
    syncAwait(state.start());
    // Nothing was stored under "app_config", so the configuration stays empty, and start() carries
    // on with the default locale.
    QVERIFY(!state.config.has_value());
    QCOMPARE(speech.calls.last(), QStringLiteral("initialize:pt-PT")); // no configuration: Portuguese of Portugal
    syncAwait(state.toggleListening());
    QCOMPARE(speech.calls.last(), QStringLiteral("listen:pt-PT"));
}

void TstPosStockScreenState::listeningEndsWhenTheEngineFails()
{
    TestContext context;
    FakeSpeechRecognition speech;
    BackOffice office;
    PosStockScreenState state(stockSession(office), PosText::current());
    syncAwait(state.start());
    syncAwait(state.toggleListening());
    speech.hear(QStringLiteral("45 do"), false);
    // Created after the partial result, so it records only the signals that follow, those of the
    // failure.
    QSignalSpy redrawn(&state, &PosStockScreenState::changed);
    speech.fail();
    QVERIFY(!state.isListening());
    QCOMPARE(state.notice, std::optional<QString>(literal("O reconhecimento de voz não está disponível.")));
    QVERIFY(!redrawn.isEmpty()); // the button shows the microphone again
    // The words heard so far stay in the field for the operator to finish, but an unfinished line
    // does not become an item.
    QCOMPARE(state.voiceText, QStringLiteral("45 do"));
    QVERIFY(state.voiceItems.isEmpty());

    // The next tap listens again.
    syncAwait(state.toggleListening());
    // One failure does not switch speech off for good; the new attempt also replaces the failure
    // notice.
    QVERIFY(state.isListening());
    QCOMPARE(state.notice, std::optional<QString>(literal("A ouvir stock...")));
}

// Supplies main(), which sets up the application object and runs the slots. Since the Q_OBJECT
// class is defined in this .cpp, the code that moc makes for it has to be included after the
// class.
QTEST_MAIN(TstPosStockScreenState)
#include "tst_pos_stock_screen_state.moc"
