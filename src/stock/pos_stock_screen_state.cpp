/*
 * Runs a stock front that turns typed text, scanned codes and spoken lines into a product search,
 * and a product found into one booking on the server. Typing, scans and voice items meet in
 * searchProducts, tiles and scans in send, which reads the shared quantity, mode, supplier and
 * unit fields. The work runs in coroutines that can outlast the front, so after a wait they test a
 * guarded pointer and the shown flag before touching members. Speech needs start to have finished,
 * as it loads the locale and readies the recogniser. close is final: nothing sets the shown flag
 * again.
 */
#include "pos_stock_screen_state.h"

#include "app_context.h"
#include "clock.h"
#include "pos_access_policy.h"
#include "pos_service.h"
#include "pos_supplier_search_screen.h"
#include "pos_reply_refusal.h"
#include "presenter.h"
#include "speech_recognizer.h"
#include "stock_barcode_scanner_page.h"
#include "stock_replies.h"
#include "unanswered_write.h"

#include <QPointer>

namespace {
// The configuration's speech locale, or Portuguese of Portugal without one.
QString speechLocale(const std::optional<AppConfig> &config)
{
    // A locale made of blanks counts as none, so "  " gives pt-PT and " en-GB " gives en-GB.
    if (config && !config->speechLocale.trimmed().isEmpty())
        return config->speechLocale.trimmed();
    return QStringLiteral("pt-PT");
}

// The send's failure: no reply, or one that the stock rule reads as a fault or a refusal.
std::optional<PosRefusal> sendRefusal(const std::optional<QString> &reply)
{
    // Tested first because the rule below dereferences the reply.
    if (!reply)
        return PosRefusal{PosFailure::noReply, {}};
    return PosReplyRefusal::of(PosReplyRefusal::Rule::stockSend, *reply);
}
} // namespace

PosStockScreenState::PosStockScreenState(GlobalData data, PosText text, PosStockScreenPorts ports, QObject *parent)
    : QObject(parent), session(std::move(data)), _text(std::move(text)), _ports(std::move(ports)),
      _recognizer(SpeechRecognizer::create())
{
    if (!_ports.searchProducts)
        _ports.searchProducts = &PosService::searchProdutos;
    // The page's own function has a second, defaulted navigator parameter. A default argument is
    // lost when a function is stored in a std::function, so a lambda with the single parameter
    // makes the call.
    if (!_ports.chooseSupplier)
        _ports.chooseSupplier = [](GlobalData data) { return PosSupplierSearchScreen::choose(std::move(data)); };
    if (!_ports.scanBarcodes)
        _ports.scanBarcodes = [](std::function<void(const _StockBarcodeScanResult &)> onScan) {
            return _StockBarcodeScannerPage::scan(std::move(onScan));
        };
    // Single shot, so one pause gives one search. With a delay of 350 ms, keys at 0, 200 and 300
    // ms lead to one search at about 650 ms.
    _searchTimer.setSingleShot(true);
    _searchTimer.setInterval(searchDelay);
    // The text is read when the timer fires, not when it was started, so the search takes the
    // latest edit.
    connect(&_searchTimer, &QTimer::timeout, this, [this] { searchProducts(searchText); });
}

PosStockScreenState::~PosStockScreenState()
{
    // Covers a front destroyed without being closed; after an earlier close this returns at once.
    close();
}

bool PosStockScreenState::allowed() const
{
    return PosAccessPolicy::allows(PosTerminal::stock, session.nivel(), session.posFlag(), session.vendedor());
}

QCoro::Task<void> PosStockScreenState::start()
{
    // The coroutine may resume after the front is destroyed. The pointer then reads null, and it
    // has to be tested before _shown, which is itself a member.
    QPointer<PosStockScreenState> alive(this);
    const auto stored = co_await ConfigService().load();
    if (!alive || !_shown)
        co_return;
    const bool available = co_await _recognizer->initialize(speechLocale(stored));
    if (!alive || !_shown)
        co_return;
    // Both results are stored together after the second wait, so a front closed in between keeps
    // its earlier values and no redraw sees a configuration without its speech state.
    config = stored;
    speechAvailable = available;
    emit changed();
}

void PosStockScreenState::close()
{
    if (!_shown)
        return;
    // Cleared before the recogniser is stopped, so that words delivered while it stops are dropped
    // by _heard.
    _shown = false;
    _searchTimer.stop();
    if (_recognizer && _recognizer->isListening())
        _recognizer->stop();
}

// Hands p0 over as the value of the {p0} placeholder; texts without that placeholder leave it at
// its empty default.
QString PosStockScreenState::_literal(const QString &text, const QString &p0) const
{
    return _text.literal(text, {{QStringLiteral("p0"), p0}});
}

// Emits changed on each call, even with the same or no text. Callers therefore set their other
// fields first and let this one signal show them all.
void PosStockScreenState::_setNotice(std::optional<QString> text)
{
    notice = std::move(text);
    emit changed();
}

void PosStockScreenState::setMode(PosStockMode value)
{
    mode = value;
    // Counting works on stock products, so the others leave the list at once. Switching back to
    // entrances does not bring them back; that takes a new search.
    if (mode == PosStockMode::inventory)
        products.removeIf([](const ProdutoPos &product) { return !product.hasStockEnabled(); });
    _setNotice(std::nullopt);
}

void PosStockScreenState::setUnitType(const QString &value)
{
    unitType = value.isEmpty() ? QStringLiteral("Un") : value;
}

void PosStockScreenState::editSearch(const QString &text)
{
    searchText = text;
    // Starting a running timer restarts it, which is what pushes the search back while typing goes
    // on.
    _searchTimer.start();
}

QCoro::Task<QList<ProdutoPos>> PosStockScreenState::searchProducts(QString text)
{
    // A submit or a scan overtakes the typing pause; without this the timer would run the same
    // search a second time.
    _searchTimer.stop();
    // Each call takes a new number, and a reply may change the front just while its number is
    // still the latest. If search 1 answers after search 2 has started, 1 no longer equals 2 and
    // the list, flag and notice are left to search 2.
    const int generation = ++_searchGeneration;
    const QString query = text.trimmed();
    if (query.size() < minSearchLength) {
        // Also newer than any search still under way: its reply must not fill the emptied list.
        products.clear();
        searching = false;
        emit changed();
        co_return QList<ProdutoPos>{};
    }
    QPointer<PosStockScreenState> alive(this);
    searching = true;
    _setNotice(std::nullopt);

    QList<ProdutoPos> found;
    const PosStockMode searchMode = mode;
    try {
        auto task = _ports.searchProducts(session, QStringLiteral("0"), query);
        const auto reply = co_await task;
        if (reply)
            found = readStockProducts(*reply, searchMode);
    } catch (const std::exception &) {
        // A failure of an outdated search stays silent, as the newer one owns the notice. The
        // caller gets an empty list either way.
        if (alive && _shown && generation == _searchGeneration) {
            products.clear();
            searching = false;
            _setNotice(_text.ui(QStringLiteral("productSearchFailed")));
        }
        co_return QList<ProdutoPos>{};
    }
    if (!alive || !_shown || generation != _searchGeneration)
        co_return found; // a newer search owns the list; the caller still gets what this one found
    products = found;
    searching = false;
    _setNotice(found.isEmpty() ? std::optional<QString>(_text.ui(QStringLiteral("noProductsFound"))) : std::nullopt);
    co_return found;
}

QCoro::Task<void> PosStockScreenState::sendTile(qsizetype index)
{
    // The index comes from a drawn tile, and the list may have become shorter since.
    if (sending || index < 0 || index >= products.size())
        co_return;
    // The product is handed over by value, so the send keeps its own copy when a new search
    // replaces the list.
    co_await send(products.at(index), /*askToClose*/ true);
}

QCoro::Task<void> PosStockScreenState::send(ProdutoPos product, bool askToClose)
{
    const QString name = stockDisplayName(product);
    if (!product.hasStockEnabled()) {
        _setNotice(_text.ui(QStringLiteral("productNoStock"), {{QStringLiteral("product"), name}}));
        co_return;
    }
    // Fixed here for the whole send, so a mode switch during a wait cannot turn a count into an
    // entrance halfway.
    const PosStockMode sendMode = mode;
    if (sendMode == PosStockMode::entrance && supplier.trimmed().isEmpty()) {
        _setNotice(_literal(QStringLiteral("Na entrada, informe o fornecedor.")));
        co_return;
    }
    const QString qty = stockQuantityText(quantity, QStringLiteral("1"));
    const QString gross = stockQuantityText(grossQuantity, QStringLiteral("0"));
    // One positive figure is enough: "0" with a gross "12.5" passes, "0" with "0" does not. Text
    // that is no number converts to 0 and so counts as missing.
    if (!(qty.toDouble() > 0) && !(gross.toDouble() > 0)) {
        _setNotice(_literal(QStringLiteral("Informe uma quantidade.")));
        co_return;
    }

    QPointer<PosStockScreenState> alive(this);
    const bool entrance = sendMode == PosStockMode::entrance;
    // The key joins kind and product, so an unanswered "Stock|L50" does not hold up
    // "Entrance|L50". The quantity is left out: the same product with another quantity asks as
    // well.
    const QString booking = (entrance ? QStringLiteral("Entrance|") : QStringLiteral("Stock|")) + product.referencia().trimmed();
    if (_unansweredSends.contains(booking)) {
        // Its last send went out without an answer and may have been booked: the operator decides.
        auto ask = UnansweredWrite::confirmResend(_text, name);
        const bool again = co_await ask;
        if (!alive || !_shown || !again)
            co_return;
    }
    // Counted rather than flagged because scans call send without looking at the sending flag, so
    // sends can overlap. With two under way the first to end leaves 1 and the flag stays set; the
    // second leaves 0 and clears it.
    ++_sendsRunning;
    sending = true;
    _setNotice(_literal(QStringLiteral("A enviar {p0}..."), name));
    // A count has no supplier and sends "0" in its place, whatever the supplier field holds.
    const PosStockLine line{.mode = entrance ? QStringLiteral("Entrance") : QStringLiteral("Stock"),
                            .supplier = entrance ? supplier.trimmed() : QStringLiteral("0"),
                            .product = product.referencia().trimmed(),
                            .quantity = qty,
                            .grossQuantity = gross,
                            .unit = unitType};
    // Starts as failed, so that just a reply read without a refusal can turn it into a success.
    bool failed = true;
    bool unanswered = false;
    QString reason; // the server's words when it refused the line
    try {
        const auto reply = co_await PosService::saveStock(session, line);
        unanswered = !reply; // the request may have reached the server and been booked
        const auto refusal = sendRefusal(reply);
        failed = refusal.has_value();
        if (refusal)
            reason = refusal->reason;
    } catch (const std::exception &) {
        failed = true;
    }
    if (!alive || !_shown)
        co_return;
    --_sendsRunning;
    sending = _sendsRunning > 0;
    // Comes before the failure test because a missing reply sets both flags. Reporting it as a
    // plain failure would invite a second send of a line that may already be booked.
    if (unanswered) {
        _unansweredSends.insert(booking);
        _setNotice(UnansweredWrite::notice(_text, name));
        co_return;
    }
    // A refusal leaves an earlier mark for this booking in place: it says nothing about whether
    // the unanswered send before it was booked.
    if (failed) {
        const QString failure = _literal(QStringLiteral("Não foi possível enviar {p0}."), name);
        _setNotice(reason.isEmpty() ? failure : failure + u' ' + reason);
        co_return;
    }
    _unansweredSends.remove(booking);
    _setNotice(_literal(QStringLiteral("{p0} enviado com sucesso."), name));
    // Scans stop here, so a run of codes is not interrupted by a question about closing.
    if (!askToClose)
        co_return;
    if (!entrance) {
        _setNotice(_text.inventoryWebCloseAfterSend());
        co_return;
    }
    auto *presenter = AppContext::instance().presenter;
    // Without a presenter nobody can be asked, and the success notice stays as the last word.
    if (!presenter)
        co_return;
    const bool close = co_await presenter->confirm(_text.ui(QStringLiteral("closeDocuments")),
                                                   _text.ui(QStringLiteral("stockEntranceCloseQuestion")),
                                                   _text.ui(QStringLiteral("close")), _text.ui(QStringLiteral("leaveOpen")));
    if (!alive || !_shown || !close)
        co_return;
    // The server offers no job that closes stock documents; nothing is sent.
    _setNotice(_literal(QStringLiteral("Falta expor no Soap_Mob a action oficial de fecho de documentos de stock. "
                                       "Não fechei por SQL direto.")));
}

QString PosStockScreenState::companyLabel(const AccessibleCompany &company)
{
    const QString description = company.descricao().trimmed();
    // Code "01" with description "Loja" gives "01 · Loja"; an empty description, or one that
    // repeats the code, gives "01" alone.
    if (description.isEmpty() || description == company.empresa())
        return company.empresa();
    return company.empresa() + QStringLiteral(" · ") + description;
}

QCoro::Task<void> PosStockScreenState::chooseCompany(QString code)
{
    if (code.isEmpty() || code == session.empresa())
        co_return;
    // Starts as a bare record with the code, which stays in use when the session's list has no
    // such company; otherwise the first match replaces it.
    AccessibleCompany company(code, QString(), QString());
    for (const auto &candidate : session.companies()) {
        if (candidate.empresa() == code) {
            company = candidate;
            break;
        }
    }
    session = session.copyWithCompany(company);
    // The supplier and the products were found for the previous company, so they are dropped
    // before the front is redrawn for the new one.
    supplier.clear();
    supplierName.reset();
    products.clear();
    emit sessionChanged();
    emit fieldsChanged();
    _setNotice(_literal(QStringLiteral("Empresa ativa: {p0}"), companyLabel(company)));
    // Fills the emptied list again from the new company when the search text is long enough.
    if (searchText.trimmed().size() >= minSearchLength)
        co_await searchProducts(searchText);
}

void PosStockScreenState::editSupplier(const QString &text)
{
    supplier = text;
    // The name belongs to a supplier picked from the search; once the code is typed over, it may
    // no longer fit.
    supplierName.reset();
    emit changed();
}

QCoro::Task<void> PosStockScreenState::pickSupplier()
{
    QPointer<PosStockScreenState> alive(this);
    // Remembered because the company can change while the supplier page is open. The choice came
    // from the old company's suppliers and is then dropped.
    const QString companyBefore = session.empresa();
    auto task = _ports.chooseSupplier(session);
    const auto chosen = co_await task;
    if (!alive || !_shown || !chosen || session.empresa() != companyBefore)
        co_return;
    supplier = chosen->code();
    supplierName = chosen->name();
    emit fieldsChanged();
    emit changed();
}

QCoro::Task<void> PosStockScreenState::openScanner()
{
    QPointer<PosStockScreenState> alive(this);
    // Holds the guarded pointer instead of this, as the page may still report a code after the
    // front is gone.
    std::function<void(const _StockBarcodeScanResult &)> onScan = [alive](const _StockBarcodeScanResult &scan) {
        if (alive)
            alive->applyScan(scan); // not awaited: the page stays ready for the next code
    };
    auto task = _ports.scanBarcodes(std::move(onScan));
    const auto scan = co_await task;
    if (!alive || !_shown || !scan || scan->code.trimmed().isEmpty())
        co_return;
    co_await applyScan(*scan);
}

// Puts the scan into the fields as if typed, searches at once, and goes on to send when the answer
// is unambiguous.
QCoro::Task<void> PosStockScreenState::applyScan(_StockBarcodeScanResult scan)
{
    QPointer<PosStockScreenState> alive(this);
    quantity = scan.quantity;
    searchText = scan.code.trimmed();
    emit fieldsChanged();
    // Works on the returned list and not on products: a later scan may already own that one, while
    // this scan still has to deal with its own result.
    const QList<ProdutoPos> found = co_await searchProducts(searchText);
    if (!alive || !_shown)
        co_return;
    // No match or several leave the choice to the operator, with a notice saying which it was.
    if (found.size() == 1) {
        const ProdutoPos &product = found.first();
        if (product.hasStockEnabled())
            co_await send(product, /*askToClose*/ false);
        else
            _setNotice(_text.ui(QStringLiteral("productNoStock"), {{QStringLiteral("product"), stockDisplayName(product)}}));
        co_return;
    }
    _setNotice(_text.ui(found.isEmpty() ? QStringLiteral("barcodeNoProduct") : QStringLiteral("barcodeMultipleProducts")));
}

bool PosStockScreenState::isListening() const
{
    return _recognizer && _recognizer->isListening();
}

// One button for both directions: it stops a running recognition, otherwise it starts one. Results
// arrive later through _heard, not through this coroutine.
QCoro::Task<void> PosStockScreenState::toggleListening()
{
    QPointer<PosStockScreenState> alive(this);
    if (isListening()) {
        co_await _recognizer->stop();
        if (alive && _shown)
            emit changed();
        co_return;
    }
    // Built before the start because the failure handler keeps its own copy and can run long after
    // this coroutine has ended.
    const QString notAvailable = _literal(speechNotAvailableMessage());
    if (!speechAvailable) {
        _setNotice(notAvailable);
        co_return;
    }
    SpeechRecognizer::ResultHandler onResult = [alive](const SpeechRecognitionResult &result) {
        if (alive)
            alive->_heard(result.words, result.isFinal);
    };
    // The engine or the microphone failed: listening is over, and the button shows the microphone again.
    SpeechRecognizer::FailureHandler onFailure = [alive, notAvailable] {
        if (alive && alive->_shown)
            alive->_setNotice(notAvailable);
    };
    try {
        // Uses the locale of the configuration that start loaded, or the fallback without one.
        auto listening = _recognizer->listen(speechLocale(config), SpeechListenOptions{}, std::move(onResult),
                                             std::move(onFailure));
        emit changed(); // the button stops while the engine gets ready
        co_await listening;
    } catch (const std::exception &) {
        if (alive && _shown)
            _setNotice(notAvailable);
        co_return;
    }
    // Not when a tap on the button stopped it while it started.
    if (alive && _shown && isListening())
        _setNotice(_literal(QStringLiteral("A ouvir stock...")));
}

void PosStockScreenState::_heard(const QString &words, bool isFinal)
{
    if (!_shown)
        return;
    // Each result replaces the whole box instead of being appended, so partial results do not pile
    // up.
    voiceText = words;
    emit fieldsChanged();
    // A final result adds its lines without a tap and leaves the words in the box; addVoiceLines
    // adds them and empties it.
    if (isFinal)
        _addVoiceText(/*emptyField*/ false);
    else
        emit changed();
}

void PosStockScreenState::addVoiceLines()
{
    _addVoiceText(/*emptyField*/ true);
}

void PosStockScreenState::_addVoiceText(bool emptyField)
{
    const auto now = AppContext::instance().clock ? AppContext::instance().clock->sinceEpoch()
                                                  : std::chrono::microseconds(0);
    const auto items = readStockVoiceItems(voiceText, now);
    // The text stays in the box, so the operator can correct it and try again.
    if (items.isEmpty()) {
        _setNotice(_literal(QStringLiteral("Não consegui ler. Use por exemplo: 45 do L50 ou 1200 do por1234 cor 0.")));
        return;
    }
    voiceItems.append(items);
    if (emptyField) {
        voiceText.clear();
        emit fieldsChanged();
    }
    // Counts the lines just read, not the whole list.
    _setNotice(_literal(QStringLiteral("{p0} linha(s) adicionada(s) por voz/texto."), QString::number(items.size())));
}

void PosStockScreenState::clearVoiceItems()
{
    voiceItems.clear();
    emit changed();
}

void PosStockScreenState::removeVoiceItem(const QString &id)
{
    voiceItems.removeIf([&id](const _StockVoiceItem &item) { return item.id == id; });
    emit changed();
}

// Prepares a search from a voice line but sends nothing; the line also stays in the list. The id
// is taken by value so that it lives in the coroutine.
QCoro::Task<void> PosStockScreenState::useVoiceItem(QString id)
{
    const auto item = std::find_if(voiceItems.cbegin(), voiceItems.cend(),
                                   [&id](const _StockVoiceItem &candidate) { return candidate.id == id; });
    if (item == voiceItems.cend())
        co_return;
    // Copied because the iterator points into voiceItems, which slots run by the signals below
    // could change.
    const _StockVoiceItem chosen = *item;
    quantity = chosen.quantity;
    // A voice line carries one quantity, so a gross figure left from an earlier product must not
    // go out with it.
    grossQuantity = QStringLiteral("0");
    searchText = chosen.reference;
    products.clear();
    emit fieldsChanged();
    _setNotice(_literal(QStringLiteral("A pesquisar {p0}..."), chosen.label()));
    co_await searchProducts(chosen.reference);
}
