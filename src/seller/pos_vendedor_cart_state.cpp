/*
 * Keeps the order a salesperson builds for a customer: the product search, the lines sent and the
 * closing of the order. A product goes through _prepareAndSendProduct to _sendProduct, which sends
 * its line at once and lists it here after the reply; _closeRequest then closes the order and
 * clears the list. Both order requests set the screen's busy flag while they run. After a wait the
 * coroutines check that the screen still exists, and they compare the search or customer
 * generation before touching products or lines, so a late reply cannot alter another customer's
 * order.
 */
#include "pos_vendedor_cart_state.h"

#include "detach.h"
#include "pos_vendedor_screen_state.h"

#include "app_config.h"
#include "entity_search_response.h"
#include "pos_access_policy.h"
#include "pos_error.h"
#include "pos_locale_catalog.h"
#include "pos_service.h"
#include "seller_logging.h"
#include "unanswered_write.h"

#include <QCoroSignal>
#include <QPointer>

#include <algorithm>

using VendorReplies::_first;
using VendorReplies::_isFault;
using VendorReplies::_rows;

using VendorReplies::withReason;
using VendorReplies::refusalReason;


PosVendedorCartState::PosVendedorCartState(_PosVendedorScreenState &state) : _state(state)
{
    _productSearchTimer.setSingleShot(true);
    _productSearchTimer.setInterval(_PosVendedorScreenState::searchDelay);
    // The text is read when the timer fires, not when it starts. The connection ends with the
    // timer, a member of this object, or with the state, whichever goes first, so the captured
    // pointer is not used afterwards.
    QObject::connect(&_productSearchTimer, &QTimer::timeout, &state,
                     [this] { detach(_searchProducts(_productSearchController), "searchProducts"); });
}

PosVendedorCartState::~PosVendedorCartState() = default;

// An unconfirmed line counts as a line here too, since it may be on the order.
bool PosVendedorCartState::canClose() const
{
    return !_lines.isEmpty() && !_state._busy;
}

// Brings the order section up with the old summary and status removed; the lines and the
// unanswered products stay as they are.
void PosVendedorCartState::_startRequest()
{
    if (!_state.hasClient())
        return;
    _closeSummary.reset();
    _state._status.reset();
    _state._section = _VendorSection::encomenda;
    _state._update();
}

void PosVendedorCartState::setProductSearchText(const QString &text)
{
    _productSearchController = text;
    // Restarting the timer on a change of text means that the search runs once the text has rested
    // for searchDelay.
    _productSearchTimer.stop();
    _productSearchTimer.start();
}

// Searches at once instead of waiting for the timer. The text is stored as well, because the
// timer's search reads it from there.
void PosVendedorCartState::submitProductSearch(const QString &text)
{
    _productSearchController = text;
    _searchProducts(text);
}

QCoro::Task<void> PosVendedorCartState::_searchProducts(QString text)
{
    // The screen can go away while the request is under way; once it has, no member may be used
    // any more.
    QPointer<_PosVendedorScreenState> alive(&_state);
    // Numbered: a slow reply for an older text must not fill the list under a newer one.
    const int generation = ++_productSearchGeneration;
    const QString query = text.trimmed();
    // Comes after the number was raised, so shortening the text to one character also discards a
    // reply still on its way.
    if (query.size() < 2 || !_state.hasClient()) {
        _products.clear();
        _loadingProducts = false;
        _state._update();
        co_return;
    }
    _loadingProducts = true;
    _state._update();
    try {
        const auto reply = co_await PosService::searchProdutos(_state.session(), _state._clientCode, query);
        // A newer search now owns the list and the loading flag, so an outdated one leaves both
        // alone. The same holds for its failure below, which is dropped without a message.
        if (!alive || generation != _productSearchGeneration)
            co_return;
        _products = reply ? _parseProducts(*reply) : QList<ProdutoPos>();
        _loadingProducts = false;
        _state._update();
    } catch (const std::exception &error) {
        if (!alive || generation != _productSearchGeneration)
            co_return;
        qCInfo(lcSeller) << "product search failed:" << errorText(error);
        _products.clear();
        _loadingProducts = false;
        _state._status = _state.text().literal(QStringLiteral("Não foi possível pesquisar produtos."));
        _state._update();
    }
}

QList<ProdutoPos> PosVendedorCartState::_parseProducts(const QString &reply)
{
    QList<ProdutoPos> out;
    for (const auto &row : _rows(reply)) {
        ProdutoPos product({
            .referencia = _first(row, {QStringLiteral("Referencia"), QStringLiteral("Reference"), QStringLiteral("Produto")}),
            .descricao = _first(row, {QStringLiteral("Descricao"), QStringLiteral("Description")}),
            .precoVenda = _first(row, {QStringLiteral("Preco_Venda"), QStringLiteral("Preco"), QStringLiteral("Price")}),
            .unidade = _first(row, {QStringLiteral("Unidade"), QStringLiteral("Type")}),
            .stock = _first(row, {QStringLiteral("Stock")}),
            .servico = _first(row, {QStringLiteral("Servico")}),
            .existencias = _first(row, {QStringLiteral("Existencias")}),
        });
        // Both are needed here, whereas ProdutoPos::fromRow accepts a row with either: the
        // reference goes out with the order line and the description names the product in the
        // messages.
        if (product.referencia().isEmpty() || product.descricao().isEmpty())
            continue;
        out.append(std::move(product));
        // Counted after the append, so rows that were left out do not use up the limit.
        if (out.size() == _PosVendedorScreenState::maxProducts)
            break;
    }
    return out;
}

// Puts the chosen product into the search and price fields before sending it. Its price replaces
// what was typed there, with a decimal point: "3,50" becomes "3.50".
QCoro::Task<void> PosVendedorCartState::_prepareAndSendProduct(ProdutoPos product)
{
    // Tested here because _sendProduct sets the busy flag without looking at it first.
    if (_state._busy)
        co_return;
    _productSearchController = product.referencia();
    _priceController = product.precoVenda().trimmed().replace(u',', u'.');
    _state._update();
    co_await _sendProduct(std::move(product));
}

QCoro::Task<void> PosVendedorCartState::_sendProduct(ProdutoPos product)
{
    if (!_state.hasClient()) {
        _state._status = _state.text().literal(QStringLiteral("Escolha o cliente antes de lançar."));
        _state._update();
        co_return;
    }
    if (!_state.customers()._addressCode || _state.customers()._addressCode->trimmed().isEmpty()) {
        _state._status = _state.text().literal(QStringLiteral("Escolha a morada do cliente."));
        _state._update();
        co_return;
    }
    QPointer<_PosVendedorScreenState> alive(&_state);
    // The reply belongs to this customer: it adds its line only while the customer is still the chosen one.
    const int choice = _state.customers()._clientChoiceGeneration;
    const QString reference = product.referencia();
    if (_unansweredProducts.contains(reference)) {
        // Its last line went out without an answer and may be on the order already: the salesperson decides.
        _state._busy = true;
        // The screen counts as busy while the question is open, which also makes canClose false.
        _state._update();
        auto ask = UnansweredWrite::confirmResend(_state.text(), product.descricao());
        const bool again = co_await ask;
        if (!alive)
            co_return;
        _state._busy = false;
        _state._update();
        // If the customer changed while the question was open, going on would put the line on the
        // new customer's order.
        if (!again || choice != _state.customers()._clientChoiceGeneration)
            co_return;
    }
    _state._busy = true;
    _state._status = _state.text().literal(QStringLiteral("A lançar {p0}..."), {{QStringLiteral("p0"), product.descricao()}});
    _state._update();
    // The price in the field wins; the product's own price is used when the field is blank.
    const QString price = _priceController.trimmed().isEmpty() ? product.precoVenda().trimmed() : _priceController.trimmed();
    // Filled before the request goes out, so a change to the quantity or price field during the
    // wait does not alter the line that gets listed.
    const _VendorLine line{product.referencia(), product.descricao(), _quantityController, price, _unit};
    // The request ends in one of three ways: sent, unanswered, or neither of them after a refusal
    // or an exception. A fault is an answer, so it leaves unanswered false.
    bool sent = false;
    bool unanswered = false;
    QString reason;
    try {
        const PosOrderLine order{.entity = _state._clientCode,
                                 .address = *_state.customers()._addressCode,
                                 .product = line.product,
                                 .quantity = line.quantity,
                                 .price = price,
                                 .unit = _unit,
                                 .discount = _discountController};
        auto send = PosService::saveRequest(_state.session(), order);
        const auto reply = co_await send;
        if (!alive)
            co_return;
        sent = reply && !_isFault(*reply);
        unanswered = !reply; // the request may have reached the server and been booked
        reason = refusalReason(reply);
    } catch (const std::exception &error) {
        if (!alive)
            co_return;
        qCInfo(lcSeller) << "order line not sent:" << errorText(error);
    }
    // Released even when the customer has changed, or the screen would stay busy. The outcome
    // itself is shown only while the same customer is chosen.
    _state._busy = false;
    if (choice == _state.customers()._clientChoiceGeneration) {
        if (sent) {
            _lines.append(line);
            // An accepted line settles the doubt, so the next line of this product goes out
            // without the question.
            _unansweredProducts.remove(reference);
            _state._status = _state.text().literal(QStringLiteral("Linha lançada."));
        } else if (unanswered) {
            // Nothing reads an order's lines back: the line is listed as unconfirmed, and said so.
            _VendorLine unconfirmed = line;
            unconfirmed.unconfirmed = true;
            _lines.append(unconfirmed);
            // Kept by reference: the next attempt at this product asks first, while other products
            // go out as usual.
            _unansweredProducts.insert(reference);
            _state._status = UnansweredWrite::notice(_state.text(), product.descricao());
        } else {
            _state._status = withReason(_state.text().literal(QStringLiteral("Não foi possível lançar a linha.")), reason);
        }
    }
    _state._update();
}

// Closes the order on the server. A reply that is not a fault clears the lines and leaves a
// summary; otherwise the lines stay, so that the close can be tried again. Only the address is
// tested here; the conditions on the lines and the busy flag are in canClose.
QCoro::Task<void> PosVendedorCartState::_closeRequest()
{
    if (!_state.customers()._addressCode || _state.customers()._addressCode->trimmed().isEmpty())
        co_return;
    QPointer<_PosVendedorScreenState> alive(&_state);
    const int choice = _state.customers()._clientChoiceGeneration;
    _state._busy = true;
    _state._status = _state.text().literal(QStringLiteral("A fechar encomenda..."));
    _state._update();
    std::optional<QString> reply;
    QString reason;
    try {
        reply = co_await PosService::closeRequest(_state.session(), _state._clientCode, *_state.customers()._addressCode);
        if (!alive)
            co_return;
        // The reason is taken before the reset below, which throws the fault's text away. After
        // the try block an empty reply stands for no answer, a fault or an exception alike.
        reason = refusalReason(reply);
        if (reply && _isFault(*reply))
            reply.reset();
    } catch (const std::exception &error) {
        if (!alive)
            co_return;
        qCInfo(lcSeller) << "order not closed:" << errorText(error);
        // The reply is already set when the exception comes from reading it and not from the
        // request.
        reply.reset();
    }
    _state._busy = false;
    if (choice == _state.customers()._clientChoiceGeneration) {
        if (reply) {
            _state._status = _state.text().ui(QStringLiteral("orderClosed"));
            _lines.clear();
            _unansweredProducts.clear(); // the order they may be on is closed
            _closeSummary = _summarizeCloseResponse(*reply);
        } else {
            _state._status = withReason(_state.text().literal(QStringLiteral("Não foi possível fechar a encomenda.")), reason);
        }
    }
    _state._update();
}

// Builds the text shown after a close from the first row of the reply. The order is closed by
// then, so a reply that cannot be read gives the plain sentence and no error. Empty parts are left
// out: type "Fatura", number "FT 12" and total "9.90" give "Talão/Documento gerado · Fatura · FT
// 12 · Total 9.90", and without a type the number follows the plain text directly.
QString PosVendedorCartState::_summarizeCloseResponse(const QString &reply)
{
    const QString plain = QStringLiteral("Talão/Documento gerado");
    QList<VendorRow> rows;
    try {
        rows = _rows(reply);
    } catch (const std::exception &) {
    }
    if (rows.isEmpty())
        return plain + u'.';
    const VendorRow &row = rows.first();
    const QString number = _first(row, {QStringLiteral("Documento"), QStringLiteral("Document"), QStringLiteral("Talao"),
                                        QStringLiteral("Talão"), QStringLiteral("Numero"), QStringLiteral("Number"),
                                        QStringLiteral("NFe")});
    const QString type = _first(row, {QStringLiteral("Tipo_Documento"), QStringLiteral("Tipo"), QStringLiteral("Type"),
                                      QStringLiteral("Descricao"), QStringLiteral("Description")});
    const QString total = _first(row, {QStringLiteral("Total"), QStringLiteral("Valor"), QStringLiteral("Value")});
    QStringList parts{plain};
    if (!type.isEmpty())
        parts << type;
    if (!number.isEmpty())
        parts << number;
    if (!total.isEmpty())
        parts << QStringLiteral("Total ") + total;
    return parts.join(QStringLiteral(" · "));
}

// Drops what belongs to the earlier customer; the price, quantity, unit and discount fields are
// not touched. An order request still running is held off by the customer's own generation, which
// is not raised here.
void PosVendedorCartState::_forgetCustomer()
{
    _products.clear();
    ++_productSearchGeneration; // a product search for the earlier customer no longer fills the list
    // The outdated search returns before it would reset this flag, so it has to be done here.
    _loadingProducts = false;
    _lines.clear();
    _unansweredProducts.clear();
    _productSearchController.clear();
    _closeSummary.reset();
}

// Narrower than _forgetCustomer: the products found and the search text stay. The unanswered
// products go together with the lines they refer to, so no question is asked about them later.
void PosVendedorCartState::_forgetLines()
{
    _lines.clear();
    _unansweredProducts.clear();
    _closeSummary.reset();
}
