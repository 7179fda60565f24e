/*
 * Runs the customer search behind the page and the opening, looking up and saving of customer
 * records. Typing restarts a short wait, after which the search is sent to one service and, when
 * that one faults, to a second; the rows found are kept and announced by signals. Every search and
 * every detail read takes a number, and an answer whose number is no longer the latest is dropped,
 * so late replies cannot overwrite newer ones. An open form calls back here through guarded
 * callbacks. After close() no new search or form starts.
 */
#include "pos_entity_search_screen_state.h"

#include "customer_lookup_service.h"
#include "detach.h"
#include "entity_form_dialog_state.h"
#include "entity_notice.h"
#include "entity_search_response.h"
#include "entity_tax_id_service.h"
#include "pos_error.h"
#include "pos_reply_refusal.h"
#include "pos_service.h"
#include "pos_soap_rows.h"
#include "pos_sx_entity_service.h"

namespace {

// How many levels of XML carried as text the reader follows (the reply is level 0).
constexpr int deepestWrapping = 3;

// Covers the address writes under both of their naming styles, compared exactly. _execute asks for
// a confirmation in the reply to these.
bool isAddressWrite(const QString &action)
{
    static const QStringList writes{QStringLiteral("Soap_Sx.Criar_Morada"), QStringLiteral("Soap_Sx.Alterar_Morada"),
                                    QStringLiteral("Entity.Address.Create"), QStringLiteral("Entity.Address.Update")};
    return writes.contains(action);
}

EntityRow entityRowOf(const PosSoapRow &row)
{
    EntityRow out;
    out.reserve(row.size());
    for (const auto &[name, value] : row.entries())
        out.append({name, value});
    return out;
}

// The rows of an entity reply: the Empresa and Table elements with child elements (each child a field of all the
// text inside it, a repeated name taking its later text), of the first document that has any, the reply or XML
// carried as text in its leaves, down to deepestWrapping levels of it; carried text that does not read is passed
// over. With `entity`, a row without an entity code is no row.
PosRowRules entityRules(bool entity)
{
    // Starts from the ready-made rules for company documents and replaces what differs for entity
    // replies.
    PosRowRules r = PosRowRules::companyDocuments();
    r.rowElements = PosRowRules::RowElements::named;
    r.rowNames = {QStringLiteral("Empresa"), QStringLiteral("Table")};
    r.namedNeedsLeaf = false;
    r.carriers = PosRowRules::Carriers::markupLeaf;
    // The reply itself counts as a level, so three wrappings make 4.
    r.levels = deepestWrapping + 1;
    r.failures = PosRowRules::Failures::parser;
    // The code is the first code column the row holds, even an empty one: a row with an empty
    // Entidade is dropped although its Codigo is filled.
    if (entity)
        r.keepRow = [](const QString &, const PosSoapRow &row) {
            return !entityRowFirst(entityRowOf(row), EntityRowColumns::code).value_or(QString()).isEmpty();
        };
    return r;
}

// The country of the session, Portugal when it names none.
QString sessionCountry(const GlobalData &session)
{
    const QString country = session.pais().trimmed();
    return country.isEmpty() ? QStringLiteral("PT") : country;
}

// The answer for a form whose page has gone: an empty list, already finished.
QCoro::Task<EntityRows> noRows()
{
    co_return EntityRows();
}

// The failing counterpart for a save, so a form without its page is never told that its values
// were stored.
QCoro::Task<void> savedNowhere(QString message)
{
    // The co_return below is never reached, but it makes this function a coroutine. The exception
    // therefore travels in the task and appears where the task is awaited, not at the call.
    throw EntityNotice(message);
    co_return;
}

// A write the server answered with its no (a Status NOK with its Erro): our failure text, then the server's reason.
void throwWhenRefused(const QString &reply, const QString &failure)
{
    // A refusal without a reason gives the failure text alone; with one, the two are joined by a
    // space.
    if (const auto refusal = PosReplyRefusal::of(PosReplyRefusal::Rule::writeStatus, reply))
        throw EntityNotice(refusal->reason.isEmpty() ? failure : failure + u' ' + refusal->reason);
}

} // namespace

_PosEntitySearchScreenState::_PosEntitySearchScreenState(GlobalData session, PosText text, QUrl taxIdRegister,
                                                         QObject *parent)
    : QObject(parent), _session(std::move(session)), _text(std::move(text)), _taxIdRegister(std::move(taxIdRegister))
{
    // Fires once for each start, so a run of keystrokes ends in one search, sent when the typing
    // has paused for the whole interval.
    _debounce.setSingleShot(true);
    _debounce.setInterval(searchDebounce);
    connect(&_debounce, &QTimer::timeout, this, [this] { detach(_load(), "load"); });
}

_PosEntitySearchScreenState::~_PosEntitySearchScreenState()
{
    _shown = false;
    _debounce.stop();
}

// Takes the first of the two columns the row holds, so an empty Nome gives an empty title and
// Descricao is not tried.
QString _PosEntitySearchScreenState::titleOf(const EntityRow &row)
{
    return entityRowFirst(row, {QStringLiteral("Nome"), QStringLiteral("Descricao")}).value_or(QString());
}

QString _PosEntitySearchScreenState::subtitleOf(const EntityRow &row)
{
    return entityRowFirst(row, {QStringLiteral("Contribuinte"), QStringLiteral("VatNumber")}).value_or(QString());
}

void _PosEntitySearchScreenState::setSearchText(const QString &text)
{
    // Kept untrimmed, so it equals the text in the field and the page has no cause to write it
    // back; _load trims its own copy.
    _searchText = text;
    _scheduleSearch();
}

void _PosEntitySearchScreenState::clearSearch()
{
    _searchText.clear();
    _debounce.stop();
    // Makes a search still running stale, otherwise its answer would fill the list that was just
    // emptied.
    ++_searchGeneration;
    _rows.clear();
    _searched = false;
    _error.reset();
    _loading = false;
    emit changed();
}

// The stamp is the number a search took when it began, and any later change of the counter ends
// it. A search with stamp 4 is dropped once typing makes the counter 5; the search that follows
// takes 6.
bool _PosEntitySearchScreenState::_current(const QPointer<_PosEntitySearchScreenState> &alive, int stamp) const
{
    return stillShown(alive) && stamp == _searchGeneration;
}

void _PosEntitySearchScreenState::_scheduleSearch()
{
    if (!_shown)
        return;
    _debounce.stop();
    ++_searchGeneration; // an answer still on its way no longer counts
    _debounce.start();
}

void _PosEntitySearchScreenState::_runSearchNow()
{
    if (!_shown)
        return;
    // Without this the waiting timer would send the same search a second time.
    _debounce.stop();
    _load();
}

QCoro::Task<void> _PosEntitySearchScreenState::_load()
{
    // Taken before the length test, so a text that became too short also drops the search before
    // it.
    const int stamp = ++_searchGeneration;
    const QString query = _searchText.trimmed();
    // Counted after trimming, so blanks do not help a text reach the minimum. The page goes back
    // to its state before any search, without an error.
    if (query.size() < minimumSearchLength) {
        _rows.clear();
        _searched = false;
        _loading = false;
        _error.reset();
        emit changed();
        co_return;
    }
    _loading = true;
    _searched = true;
    _error.reset();
    emit changed();

    // The page may be destroyed during either wait below. The guarded pointer tells, and the
    // copies of session and text live in the coroutine, not in the page.
    QPointer<_PosEntitySearchScreenState> alive(this);
    const GlobalData session = _session;
    const PosText text = _text;
    try {
        auto sx = PosSxEntityService::searchEntities(session, query);
        std::optional<QString> reply = co_await sx;
        if (!_current(alive, stamp))
            co_return;
        // The second service is asked only when the first gave no reply or a refusal; its answer
        // then replaces the first one entirely.
        if (_isSoapFault(reply)) {
            auto mob = PosService::searchEntities(session, query);
            reply = co_await mob;
            if (!_current(alive, stamp))
                co_return;
        }
        // Thrown to reach the handler below, so a missing answer and a failed call end in the same
        // place.
        if (!reply || reply->trimmed().isEmpty() || _isSoapFault(reply))
            throw StateError(text.ui(QStringLiteral("soapSxNoResponse")));
        // Assigned only after the reply has been read and sorted, so a failure on the way leaves
        // the former list whole.
        _rows = sortEntityRowsDescending(_maps(*reply));
    } catch (const std::exception &) {
        // The exception's own text is not used here, whereas _edit words its error from it.
        if (_current(alive, stamp))
            _error = text.ui(QStringLiteral("soapSxNoResponse")); // the rows found before stay listed
    }
    // Tested again because an exception can also arrive after the page has closed or a newer
    // search has begun. That newer search then looks after the loading sign.
    if (!_current(alive, stamp))
        co_return;
    _loading = false;
    emit changed();
}

// A missing reply counts as a fault, so once this returns false the reply can be dereferenced.
bool _PosEntitySearchScreenState::_isSoapFault(const std::optional<QString> &reply)
{
    return !reply || PosReplyRefusal::of(PosReplyRefusal::Rule::entitySearch, *reply).has_value();
}

// Reads a reply into rows by one of two rule sets, each built once. Search and detail replies need
// an entity code in every row; lookup and write replies may hold rows without one.
EntityRows _PosEntitySearchScreenState::_maps(const QString &reply, bool entity)
{
    static const PosRowRules entityRows = entityRules(true);
    static const PosRowRules lookupRows = entityRules(false);
    EntityRows rows;
    for (const PosSoapRow &row : readPosSoapRows(reply, entity ? entityRows : lookupRows))
        rows.append(entityRowOf(row));
    return rows;
}

PosEntitySearchResult _PosEntitySearchScreenState::_resultOf(const EntityRow &row) const
{
    // The session's country stands in only when the row has no country column at all; an empty
    // column stays empty.
    const QString country = entityRowFirst(row, EntityRowColumns::country).value_or(sessionCountry(_session)).trimmed();
    QString taxId = entityRowFirst(row, EntityRowColumns::taxId).value_or(QString()).trimmed();
    // A Portuguese customer without a tax id gets this number, while one of another country keeps
    // the empty text.
    if (taxId.isEmpty() && EntityTaxIdService::countryCode(country) == u"PT")
        taxId = QStringLiteral("999999990"); // the final consumer
    return PosEntitySearchResult(entityRowFirst(row, EntityRowColumns::code).value_or(QString()),
                                 entityRowFirst(row, EntityRowColumns::name).value_or(QString()), taxId,
                                 entityRowFirstFilled(row, EntityRowColumns::email));
}

void _PosEntitySearchScreenState::_use(const EntityRow &row)
{
    _finish(_resultOf(row));
}

// Reads the full record and opens the form on it. The row is taken by value, because the coroutine
// outlives the handler that started it.
QCoro::Task<void> _PosEntitySearchScreenState::_edit(EntityRow row)
{
    if (!_shown)
        co_return;
    _debounce.stop();
    ++_searchGeneration; // a search still running is dropped
    // Another edit or a new customer raises this counter, so of two edits in quick succession only
    // the later one opens its form.
    const int stamp = ++_editGeneration;
    _loading = true;
    emit changed();

    QPointer<_PosEntitySearchScreenState> alive(this);
    const GlobalData session = _session;
    const PosText text = _text;
    const QString code = entityRowFirst(row, EntityRowColumns::code).value_or(QString());
    const auto current = [&alive, stamp] { return stillShown(alive) && alive->_editGeneration == stamp; };
    try {
        auto sx = PosSxEntityService::readEntityDetail(session, code);
        std::optional<QString> reply = co_await sx;
        if (!current())
            co_return;
        if (_isSoapFault(reply)) {
            auto mob = PosService::readEntityDetail(session, code);
            reply = co_await mob;
            if (!current())
                co_return;
        }
        // A server that gives no detail still opens the form, from the search row.
        const EntityRows detail = _isSoapFault(reply) ? EntityRows() : _maps(*reply);
        // Set just before the form is made, which is given the flag, and read again by _save to
        // choose between creating and changing.
        _isNew = false;
        // The detail is laid over the search row: columns found only in the search row remain,
        // shared ones take the detail's text. Only the first detail row is used.
        _openForm(detail.isEmpty() ? row : entityRowMerged(row, detail.first()));
    } catch (const std::exception &error) {
        if (current())
            _error = text.message(error);
    }
    if (!current())
        co_return;
    _loading = false;
    emit changed();
}

void _PosEntitySearchScreenState::_new()
{
    if (!_shown)
        return;
    _debounce.stop();
    ++_searchGeneration;
    ++_editGeneration; // a detail read still running does not open its form
    // The search or detail read dropped above returns without touching the sign, so it has to be
    // cleared here.
    _loading = false;
    _isNew = true;
    _openForm({{QStringLiteral("Tipo_Entidade"), QStringLiteral("C")},
               {QStringLiteral("Activo"), QStringLiteral("1")},
               {QStringLiteral("Privado"), QStringLiteral("0")},
               {QStringLiteral("Pais"), sessionCountry(_session)},
               {QStringLiteral("Actividade"), QStringLiteral("00")}});
    emit changed();
}

// Replaces any open form with one on these values. The form reaches the page only through
// callbacks holding a guarded pointer, so it can call them even after the page has gone.
void _PosEntitySearchScreenState::_openForm(EntityRow values)
{
    _dropForm();
    // Copied before the values are moved into the form state below.
    _form = values;
    QPointer<_PosEntitySearchScreenState> page(this);
    EntityFormCallbacks callbacks;
    callbacks.onLookup = [page](QString action, QString query) {
        return page ? page->_lookup(std::move(action), std::move(query)) : noRows();
    };
    callbacks.onExecute = [page](QString action, QString query, EntityFields fields) {
        return page ? page->_execute(std::move(action), std::move(query), std::move(fields)) : noRows();
    };
    callbacks.onClose = [page] {
        if (page)
            page->_closeForm();
    };
    // With the page gone the save fails with a message instead of ending quietly, as a quiet end
    // would mean success.
    callbacks.onSave = [page](EntityFields fields) {
        return page ? page->_save(std::move(fields))
                    : savedNowhere(PosText::current().ui(QStringLiteral("entitySaveFailed")));
    };
    _formState = new _EntityFormDialogState(std::move(values), _isNew, std::move(callbacks), _text, _taxIdRegister, this);
    // The page builds the form's widget on this signal, so the widget is there before start()
    // runs.
    emit formChanged();
    _formState->start();
}

// Sends no signal itself; the callers emit formChanged afterwards, so a replaced form makes the
// page change only once.
void _PosEntitySearchScreenState::_dropForm()
{
    _form.reset();
    if (_formState) {
        _formState->close();
        _formState->deleteLater(); // its own coroutines may still be on their way back to it
        _formState = nullptr;
    }
}

void _PosEntitySearchScreenState::_closeForm()
{
    if (!_form)
        return;
    _dropForm();
    emit formChanged();
    emit changed();
}

// A configured language wins and is returned as it stands. Otherwise the locale's filled parts are
// joined: zh, Hant and TW give zh-Hant-TW, while pt and PT give pt-PT.
QString _PosEntitySearchScreenState::_lookupLanguage() const
{
    const std::optional<QString> configured = _text.configuredCode();
    if (configured && !configured->trimmed().isEmpty())
        return *configured;
    const LocaleTag &locale = _text.locale();
    QStringList parts{locale.languageCode};
    if (!locale.scriptCode.isEmpty())
        parts << locale.scriptCode;
    if (!locale.countryCode.isEmpty())
        parts << locale.countryCode;
    return parts.join(u'-');
}

QCoro::Task<EntityRows> _PosEntitySearchScreenState::_lookup(QString action, QString query)
{
    // A missing answer holds no rows, and neither does a fault reply: no fault test here.
    const auto lookupRows = [](const QString &reply) { return _maps(reply, false); };
    const auto send = CustomerLookupService::sxJobs(_session, _lookupLanguage(), lookupRows);
    return send({.action = std::move(action), .query = std::move(query)});
}

QCoro::Task<EntityRows> _PosEntitySearchScreenState::_execute(QString action, QString query, EntityFields values)
{
    // Only these copies are used after the wait, so a write that outlives the page can still
    // report its result to whoever awaits it.
    const GlobalData session = _session;
    const PosText text = _text;
    auto run = PosSxEntityService::execute(action, session, query, values);
    const std::optional<QString> reply = co_await run;
    // A plain StateError, so its text passes through the plain-language filter; the EntityNotice
    // failures below are shown word for word.
    if (!reply || reply->trimmed().isEmpty() || _isSoapFault(reply))
        throw StateError(QStringLiteral("Soap_Sx sem resposta."));
    throwWhenRefused(*reply, text.ui(QStringLiteral("entitySaveFailed")));
    EntityRows rows = _maps(*reply, false);
    // An address write counts only when some row carries Confirmado with exactly the text 1. A
    // reply without rows, or without that column, is a failure.
    if (isAddressWrite(action)) {
        const bool confirmed = std::any_of(rows.cbegin(), rows.cend(), [](const EntityRow &row) {
            return entityRowValue(row, QStringLiteral("Confirmado")) == QStringLiteral("1");
        });
        if (!confirmed)
            throw EntityNotice(text.ui(QStringLiteral("entitySaveFailed")));
    }
    co_return rows;
}

// Saves the form's values, then closes the form and searches again. Each failure is thrown before
// the form is closed, so the operator's input stays on screen.
QCoro::Task<void> _PosEntitySearchScreenState::_save(EntityFields values)
{
    QPointer<_PosEntitySearchScreenState> alive(this);
    const GlobalData session = _session;
    const PosText text = _text;
    // Copied now, since opening another record during the wait would change the member.
    const bool isNew = _isNew;
    auto send = PosSxEntityService::saveEntityValues(isNew, session, values);
    const std::optional<QString> reply = co_await send;
    // No reply at all: the create may have reached the server, and saving again could make the customer twice.
    if (!reply && isNew)
        throw EntityNotice(text.ui(QStringLiteral("customerSaveUnanswered")));
    if (!reply || reply->trimmed().isEmpty() || _isSoapFault(reply))
        throw EntityNotice(text.ui(QStringLiteral("entitySaveFailed")));
    throwWhenRefused(*reply, text.ui(QStringLiteral("entitySaveFailed")));
    // The write has succeeded by now, so with the page gone this is a normal end, not a failure.
    if (!stillShown(alive))
        co_return;
    _closeForm();
    _load(); // the list again, refreshed for the text still in the field
}

// Leaves the whole page, also while a form is open.
void _PosEntitySearchScreenState::back()
{
    _finish(std::nullopt);
}

// Lets one outcome through: a second tap on a row, or the back key after a choice, does nothing.
void _PosEntitySearchScreenState::_finish(std::optional<PosEntitySearchResult> result)
{
    if (_finished)
        return;
    // Set before the signal, so a call coming back from a receiver is already turned away.
    _finished = true;
    emit finished(std::move(result));
}

// May be called more than once, as the page does so both on finishing and on destruction. It stops
// the open form too, but leaves its deletion to the object tree.
void _PosEntitySearchScreenState::close()
{
    _shown = false;
    _debounce.stop();
    if (_formState)
        _formState->close();
}
