/*
 * Searches customers, loads the chosen one into the form and finds out whether a typed tax id
 * already belongs to a customer. Two timers wait for a pause in typing, and three counters number
 * searches, look-ups and choices; a coroutine notes its number before a wait and drops its reply
 * when the number has moved on. The longest path is `_selectClient`: it reads the full record,
 * fills form and lookups, empties the cart, then loads the states and after them the addresses.
 * Status, country, section and the customer's code and name are written to the screen state that
 * the other parts read.
 */
#include "pos_vendedor_customer_search_state.h"

#include "detach.h"
#include "pos_vendedor_screen_state.h"

#include "app_config.h"
#include "entity_search_response.h"
#include "pos_access_policy.h"
#include "pos_error.h"
#include "pos_locale_catalog.h"
#include "pos_service.h"
#include "seller_logging.h"

#include <QCoroSignal>
#include <QPointer>

#include <algorithm>

using VendorReplies::_first;
using VendorReplies::_isFault;
using VendorReplies::_rows;



PosVendedorCustomerSearchState::PosVendedorCustomerSearchState(_PosVendedorScreenState &state) : _state(state)
{
    // Single shot, so a pause in typing gives one search and not one per interval; a new start
    // begins the delay again.
    _clientSearchTimer.setSingleShot(true);
    _clientSearchTimer.setInterval(_PosVendedorScreenState::searchDelay);
    _vatLookupTimer.setSingleShot(true);
    _vatLookupTimer.setInterval(_PosVendedorScreenState::vatLookupDelay);
    // The text is read when the timer fires, so the latest one is searched. The screen is the
    // context object: once it is destroyed, the connection is gone too.
    QObject::connect(&_clientSearchTimer, &QTimer::timeout, &state, [this] { detach(_searchClients(_clientSearchController), "searchClients"); });
    QObject::connect(&_vatLookupTimer, &QTimer::timeout, &state,
                     [this] { detach(_lookupVatEntity(_state.form()._vatController.trimmed()), "lookupVatEntity"); });
}

PosVendedorCustomerSearchState::~PosVendedorCustomerSearchState() = default;

void PosVendedorCustomerSearchState::setClientSearchText(const QString &text)
{
    _clientSearchController = text;
    _clientSearchTimer.stop();
    // Raised now and not only when the timer fires, so a reply for the former text that arrives
    // during the delay no longer fills the list.
    ++_clientSearchGeneration;
    _clientSearchTimer.start();
}

void PosVendedorCustomerSearchState::_submitClientSearch(const QString &text)
{
    // Enter takes the place of the delayed search, which would otherwise ask for the same text a
    // second time.
    _clientSearchTimer.stop();
    if (_loadingClients && _clientSearchQuery == text.trimmed().toLower())
        return;
    _searchClients(text);
}

QCoro::Task<void> PosVendedorCustomerSearchState::_searchClients(QString text, bool keepStatus)
{
    QPointer<_PosVendedorScreenState> alive(&_state);
    // Raised even for a text too short to search: after "ab" is cut to "a", the late reply for
    // "ab" must not refill the emptied list.
    const int generation = ++_clientSearchGeneration;
    const QString query = text.trimmed();
    if (query.size() < 2) {
        _clientSearchQuery.reset();
        _loadingClients = false;
        _clients.clear();
        _state._update();
        co_return;
    }
    // Lower case is for the comparison in `_submitClientSearch`; the request carries the trimmed
    // text as typed.
    _clientSearchQuery = query.toLower();
    _loadingClients = true;
    if (!keepStatus)
        _state._status.reset();
    _state._update();
    try {
        const auto reply = co_await PosService::searchEntities(_state.session(), query);
        // A superseded search leaves the progress flag alone, because it now belongs to the newer
        // one.
        if (!alive || generation != _clientSearchGeneration)
            co_return;
        _clients = reply ? _parseEntities(*reply) : QList<_VendorEntity>();
        _loadingClients = false;
        _clientSearchQuery.reset();
        _state._update();
    } catch (const std::exception &error) {
        if (!alive || generation != _clientSearchGeneration)
            co_return;
        qCInfo(lcSeller) << "customer search failed:" << errorText(error);
        _clients.clear();
        _loadingClients = false;
        _clientSearchQuery.reset();
        _state._status = _state.text().literal(QStringLiteral("Não foi possível pesquisar clientes."));
        _state._update();
    }
}

// Also reads the replies of the detail read, the tax-id look-up and the read-back after an
// unanswered save. Rows without a code or a name are passed over and do not count towards the
// limit.
QList<_VendorEntity> PosVendedorCustomerSearchState::_parseEntities(const QString &reply)
{
    QList<_VendorEntity> out;
    for (const PosSoapRow &row : entitySearchRows(reply)) {
        auto entity = _VendorEntity::fromRow(entityRowFields(row));
        if (entity.code.isEmpty() || entity.name.isEmpty())
            continue;
        out.append(std::move(entity));
        if (out.size() == _PosVendedorScreenState::maxClients)
            break;
    }
    return out;
}

// The row is taken by value, since `_clients` can be replaced or emptied while the coroutine
// waits.
QCoro::Task<void> PosVendedorCustomerSearchState::_selectClient(_VendorEntity row)
{
    QPointer<_PosVendedorScreenState> alive(&_state);
    // Only the customer tapped last may fill the form: an earlier choice whose reply comes late is dropped.
    const int choice = ++_clientChoiceGeneration;
    _loadingClients = true;
    _state._status = _state.text().literal(QStringLiteral("A carregar os dados completos de {p0}..."), {{QStringLiteral("p0"), row.name}});
    _state._update();

    std::optional<_VendorEntity> detail;
    // Separates an answer without a usable record from a read that failed or came back as a fault;
    // the two get different messages.
    bool unusable = false;
    try {
        const auto reply = co_await PosService::readEntityDetail(_state.session(), row.code);
        if (!alive || choice != _clientChoiceGeneration)
            co_return;
        if (reply && !_isFault(*reply)) {
            const auto records = _parseEntities(*reply);
            if (records.isEmpty())
                unusable = true;
            else {
                // The record with the requested code is preferred: for "12" a reply with 11 and 12
                // gives 12. Without an equal code the first record is taken.
                const auto same = std::find_if(records.begin(), records.end(),
                                               [&](const _VendorEntity &e) { return e.code == row.code; });
                detail = same != records.end() ? *same : records.first();
            }
        }
    } catch (const std::exception &error) {
        if (!alive || choice != _clientChoiceGeneration)
            co_return;
        qCInfo(lcSeller) << "customer record not read:" << errorText(error);
    }
    // Nothing of the form has been touched up to here, so a failed read leaves the former contents
    // complete.
    if (!detail) {
        _loadingClients = false;
        _state._status = _state.text().literal(unusable ? QStringLiteral("O servidor não devolveu os dados completos do cliente.")
                                         : QStringLiteral("Não foi possível carregar os dados completos do cliente."));
        _state._update();
        co_return;
    }

    const _VendorEntity customer = row.mergedWith(*detail);
    // A record without a country keeps the one already on the form, and the tax-id rule below goes
    // by that country.
    const QString country = customer.country.isEmpty() ? _state._country : customer.country;
    const bool blankTaxId = customer.vatNumber.trimmed().isEmpty();
    const bool portuguese = EntityTaxIdService::countryCode(country) == u"PT";
    // A Portuguese customer with a blank tax id is shown with 999999990; for another country the
    // field stays blank.
    const QString taxId = blankTaxId && portuguese ? QStringLiteral("999999990") : customer.vatNumber;

    _state._clientCode = customer.code;
    _state._clientName = customer.name;
    if (!country.isEmpty())
        _state._country = country;
    _state.form()._fill(customer, taxId);
    _state.lookups()._takeCustomer(customer.activity, customer.state, customer.city);
    // The former customer's addresses and order go before the redraw, so they never appear under
    // the new name.
    _addresses.clear();
    _addressCode.reset();
    _clients.clear();
    _state.cart()._forgetCustomer();
    _loadingClients = false;
    _state._status = _state.text().literal(QStringLiteral("Pode alterar os dados do cliente."));
    _state._section = _VendorSection::criarEntidade;
    _state._update();

    // Called once both country and tax id are in place, as the check is keyed by the two. The flag
    // makes it run even when the new customer has the same tax id text.
    _state.form()._onVatEdited(/*countryChanged*/ true);
    if (blankTaxId && portuguese && !customer.name.trimmed().isEmpty()) {
        // Set after `_onVatEdited`, which clears the match.
        _vatMatchName = customer.name.trimmed();
        _state._update();
    }
    auto states = _state.lookups()._loadStates();
    co_await states;
    // `_loadAddresses` notes the code and the choice afresh on entry. Without this test a
    // superseded choice would read the addresses of the newer customer once more.
    if (!alive || choice != _clientChoiceGeneration)
        co_return;
    co_await _loadAddresses();
}

QCoro::Task<void> PosVendedorCustomerSearchState::_loadAddresses()
{
    // A customer without a code has no addresses to ask for.
    if (_state._clientCode == u"0")
        co_return;
    QPointer<_PosVendedorScreenState> alive(&_state);
    const QString code = _state._clientCode;
    const int choice = _clientChoiceGeneration;
    QList<_VendorAddress> addresses;
    try {
        const auto reply = co_await PosService::readEntityAddresses(_state.session(), code);
        // Both are compared because a save can change the code without raising the choice number.
        if (!alive || code != _state._clientCode || choice != _clientChoiceGeneration)
            co_return;
        if (reply)
            addresses = _parseAddresses(*reply);
    } catch (const std::exception &error) {
        if (!alive || code != _state._clientCode || choice != _clientChoiceGeneration)
            co_return;
        qCInfo(lcSeller) << "customer addresses not read:" << errorText(error);
    }
    // A failed read ends here too, with an empty list. The first address is preselected; with
    // none, the choice is empty rather than a blank code.
    _addresses = addresses;
    _addressCode = addresses.isEmpty() ? std::nullopt : std::optional<QString>(addresses.first().code);
    _state._update();
}

// An address without a code is left out, because `chooseAddress` selects by code. Only the kept
// ones count towards the limit.
QList<_VendorAddress> PosVendedorCustomerSearchState::_parseAddresses(const QString &reply)
{
    QList<_VendorAddress> out;
    for (const auto &row : _rows(reply)) {
        auto address = _VendorAddress::fromRow(row);
        if (address.code.isEmpty())
            continue;
        out.append(std::move(address));
        if (out.size() == _PosVendedorScreenState::maxAddresses)
            break;
    }
    return out;
}

void PosVendedorCustomerSearchState::chooseAddress(const QString &code)
{
    _addressCode = code;
    _state._update();
}

// Each edit restarts the delay. A text cut down to one character stops the waiting look-up and
// starts no other.
void PosVendedorCustomerSearchState::_scheduleVatEntityLookup()
{
    _vatLookupTimer.stop();
    if (_state.form()._vatController.trimmed().size() >= 2)
        _vatLookupTimer.start();
}

QCoro::Task<void> PosVendedorCustomerSearchState::_lookupVatEntity(QString taxId)
{
    QPointer<_PosVendedorScreenState> alive(&_state);
    const int generation = ++_vatLookupGeneration;
    _lookingUpVat = true;
    _state._update();
    try {
        const auto reply = co_await PosService::searchEntities(_state.session(), taxId);
        if (!alive || generation != _vatLookupGeneration)
            co_return;
        const auto records = reply ? _parseEntities(*reply) : QList<_VendorEntity>();
        // Both numbers are normalized with the country of the form, so differences in spelling
        // that the normalization removes do not hide a match.
        const QString wanted = EntityTaxIdService::normalize(_state._country, taxId);
        std::optional<_VendorEntity> match;
        for (const auto &record : records)
            if (EntityTaxIdService::normalize(_state._country, record.vatNumber) == wanted) {
                match = record;
                break;
            }
        // With no equal number, a single record still counts as the match; with two or more, none
        // is picked.
        if (!match && records.size() == 1)
            match = records.first();
        _vatMatchName = match ? std::optional<QString>(match->name) : std::nullopt;
        _lookingUpVat = false;
        _state._update();
    } catch (const std::exception &error) {
        if (!alive || generation != _vatLookupGeneration)
            co_return;
        qCInfo(lcSeller) << "tax-id look-up failed:" << errorText(error);
        _vatMatchName.reset();
        _lookingUpVat = false;
        _state._update();
    }
}

void PosVendedorCustomerSearchState::_forgetCustomer()
{
    ++_clientChoiceGeneration; // a customer read still under way no longer applies
    ++_clientSearchGeneration; // nor does a search: its list ends with the new customer
    // The raised number only drops replies; a search still waiting for its delay would start later
    // and take a newer number.
    _clientSearchTimer.stop();
    _clientSearchQuery.reset();
    // The dropped search returns without lowering the flag, so it has to be lowered here.
    _loadingClients = false;
    _clientSearchController.clear();
    _addressCode.reset();
    _clients.clear();
    _addresses.clear();
}

void PosVendedorCustomerSearchState::_forgetVatMatch()
{
    _vatMatchName.reset();
    _lookingUpVat = false;
}
