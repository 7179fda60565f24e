/*
 * Fills the lists of countries, activities, states and cities for the customer form and keeps the
 * chosen codes in step with the texts shown. The lists hang on one another: a country leads to its
 * states and a state to its cities, so a choice clears what lies below it and starts the next
 * read. State and city reads note the country and the customer choice before they wait, and drop
 * the reply when either has changed. `_loadLookups` does the first fill and `_refreshCountries`
 * brings the full country list. The country itself is kept in the screen state because the tax-id
 * check uses it too.
 */
#include "pos_vendedor_lookups_state.h"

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

namespace {
// Owns its service for as long as the read runs.
QCoro::Task<std::optional<AppConfig>> loadConfiguration()
{
    const ConfigService service;
    co_return co_await service.load();
}
} // namespace


PosVendedorLookupsState::PosVendedorLookupsState(_PosVendedorScreenState &state)
    : _state(state),
      _lookups(CustomerLookupService::Form::seller, CustomerLookupService::mobJobs(state.session(), &VendorReplies::_rows))
{
}

// The configured speech locale goes before the session's language. A blank or unreadable
// configuration is no error for the caller: the session's language is used.
QCoro::Task<QString> PosVendedorLookupsState::_lookupLanguage()
{
    QString language = _state.session().codigoLingua();
    try {
        const auto config = co_await loadConfiguration();
        if (config && !config->speechLocale.trimmed().isEmpty())
            language = config->speechLocale;
    } catch (const std::exception &error) {
        qCInfo(lcSeller) << "configuration not read for the lookup language:" << errorText(error);
    }
    co_return PosLocaleCatalog::normalizeLookupLanguageCode(language);
}

// Keeps the present value selectable when the list lacks it: "pt" puts an entry PT with label PT
// in front. After a failed read the list holds just that entry, and an empty value adds nothing.
QList<_VendorLookup> PosVendedorLookupsState::_withCurrentLookup(QList<_VendorLookup> entries, const QString &value)
{
    const QString wanted = value.trimmed().toUpper();
    if (wanted.isEmpty())
        return entries;
    for (const auto &entry : entries)
        if (entry.code.trimmed().toUpper() == wanted)
            return entries;
    entries.prepend({wanted, wanted});
    return entries;
}

// Accepts a code or a label, as a customer's state or city may be held as either: both "11" and
// "lisboa" find the entry 11, Lisboa. The first match in list order wins.
std::optional<_VendorLookup> PosVendedorLookupsState::_lookupByValue(const QList<_VendorLookup> &entries,
                                                                     const QString &value)
{
    const QString wanted = value.trimmed().toLower();
    for (const auto &entry : entries)
        if (entry.code.trimmed().toLower() == wanted || entry.label.trimmed().toLower() == wanted)
            return entry;
    return std::nullopt;
}

// Compares codes only, so a label that equals another entry's code cannot be taken for it.
std::optional<_VendorLookup> PosVendedorLookupsState::_lookupByCode(const QList<_VendorLookup> &entries,
                                                                    const QString &code)
{
    for (const auto &entry : entries)
        if (entry.code.trimmed().compare(code.trimmed(), Qt::CaseInsensitive) == 0)
            return entry;
    return std::nullopt;
}

// Gives the code when one is known and else the text, so cities can also be read for a state that
// matched no entry.
QString PosVendedorLookupsState::stateValue() const
{
    return _stateCode.trimmed().isEmpty() ? _stateController.trimmed() : _stateCode;
}

// Reads one list after the other and tests the screen after each wait. The lists are put in place
// together at the end.
QCoro::Task<void> PosVendedorLookupsState::_loadLookups()
{
    if (!_state.allowed())
        co_return;
    QPointer<_PosVendedorScreenState> alive(&_state);
    if (_state._country.trimmed().isEmpty())
        _state._country = _state.companyCountry();
    _loadingLookups = true;
    _state._update();
    QList<_VendorLookup> countryEntries;
    QList<_VendorLookup> activityEntries;
    const QString language = co_await _lookupLanguage();
    if (!alive)
        co_return;
    auto countryRead = _lookups.read(CustomerLookupList::countries, {.language = language});
    countryEntries = co_await countryRead;
    if (!alive)
        co_return;
    auto activityRead = _lookups.read(CustomerLookupList::activities, {.language = language});
    activityEntries = co_await activityRead;
    if (!alive)
        co_return;
    // Until `_refreshCountries` has read the full list, only the present country is offered: with
    // "pt" just the entry PT remains.
    if (!_allCountries) {
        const QString present = _state._country.trimmed().toUpper();
        countryEntries.removeIf([&](const _VendorLookup &e) { return e.code.trimmed().toUpper() != present; });
    }
    // Runs after the filter, so the present country is on the list even when the read failed or
    // did not contain it.
    _countries = _withCurrentLookup(countryEntries, _state._country);
    activityEntries = _withCurrentLookup(activityEntries, _activity);
    // Sorted after the present activity was added, or that one would stay in front. Codes compare
    // as text, so "10" comes before "9".
    std::stable_sort(activityEntries.begin(), activityEntries.end(), [](const _VendorLookup &a, const _VendorLookup &b) {
        return a.code.toLower() < b.code.toLower();
    });
    _activities = activityEntries;
    _loadingLookups = false;
    _state._update();
    co_await _loadStates();
}

QCoro::Task<void> PosVendedorLookupsState::_refreshCountries()
{
    // The flag is shared with `_loadLookups`, so a call during the first fill does nothing either.
    if (_loadingLookups)
        co_return;
    QPointer<_PosVendedorScreenState> alive(&_state);
    _loadingLookups = true;
    _state._update();
    QList<_VendorLookup> entries;
    const QString language = co_await _lookupLanguage();
    if (!alive)
        co_return;
    // A failed read is an empty list: the operator is asked to try again.
    auto read = _lookups.read(CustomerLookupList::countries, {.language = language});
    entries = co_await read;
    if (!alive)
        co_return;
    // An empty read turns this off, and the list then holds the present country alone.
    _allCountries = !entries.isEmpty();
    _countries = _withCurrentLookup(entries, _state._country);
    _loadingLookups = false;
    _state._update();
    // The number is that of the countries read, without the entry `_withCurrentLookup` may have
    // added.
    emit _state.snack(_state.text().ui(QStringLiteral("country")) + QStringLiteral(": ")
               + (entries.isEmpty() ? _state.text().ui(QStringLiteral("retry")) : QString::number(entries.size())));
}

// Ties a read list to the value on the form; its writes go to the members the caller names in the
// slot. With no code and text "lisboa", the entry 11, Lisboa sets code "11" and text "Lisboa".
void PosVendedorLookupsState::_applyLookup(LookupSlot slot, const QList<_VendorLookup> &entries)
{
    // A failed read gives no entries: none is chosen and the text stays as it was.
    const auto found = _lookupByValue(entries, slot.code.trimmed().isEmpty() ? slot.text : slot.code);
    slot.entries = entries;
    // Without a match the code is emptied, so `stateValue` and the save fall back to the text.
    slot.code = found ? found->code : QString();
    if (found)
        slot.text = found->label;
    slot.loading = false;
    _state._update();
}

QCoro::Task<void> PosVendedorLookupsState::_loadStates()
{
    QPointer<_PosVendedorScreenState> alive(&_state);
    const QString country = _state._country.trimmed();
    if (country.isEmpty()) {
        _states.clear();
        _cities.clear();
        // A read under way for the former country drops its reply without lowering its flag, so
        // both flags are lowered here.
        _loadingStates = false;
        _loadingCities = false;
        _state._update();
        co_return;
    }
    // Two customers can share a country, so the country alone would not show that a reply is late.
    const int choice = _state.customers()._clientChoiceGeneration;
    _loadingStates = true;
    _states.clear();
    _cities.clear();
    _loadingCities = false;
    _state._update();
    QList<_VendorLookup> entries;
    auto read = _lookups.read(CustomerLookupList::states, {.country = country});
    entries = co_await read;
    // A reply for another country, or for a customer no longer chosen, is dropped.
    if (!alive || _state._country.trimmed() != country || choice != _state.customers()._clientChoiceGeneration)
        co_return;
    _applyLookup({_states, _stateCode, _stateController, _loadingStates}, entries);
    // Tests the text and not the code, so a state that is missing from the list still gets its
    // cities read.
    if (!_stateController.trimmed().isEmpty())
        co_await _loadCities();
}

QCoro::Task<void> PosVendedorLookupsState::_loadCities()
{
    QPointer<_PosVendedorScreenState> alive(&_state);
    const QString country = _state._country.trimmed();
    // Noted before the wait and compared after it: when state B is chosen while the cities of A
    // are read, the reply for A is dropped.
    const QString state = stateValue();
    if (country.isEmpty() || state.trimmed().isEmpty()) {
        _cities.clear();
        _cityCode.clear();
        _loadingCities = false;
        _state._update();
        co_return;
    }
    const int choice = _state.customers()._clientChoiceGeneration;
    _loadingCities = true;
    _cities.clear();
    _state._update();
    QList<_VendorLookup> entries;
    auto read = _lookups.read(CustomerLookupList::cities, {.country = country, .state = state});
    entries = co_await read;
    // A dropped reply leaves `_loadingCities` as it is, since a newer read may be using it.
    if (!alive || _state._country.trimmed() != country || stateValue() != state || choice != _state.customers()._clientChoiceGeneration)
        co_return;
    _applyLookup({_cities, _cityCode, _cityController, _loadingCities}, entries);
}

void PosVendedorLookupsState::chooseCountry(const QString &code)
{
    _state._country = code;
    // State and city belong to the former country. Left in place, `_applyLookup` would look for
    // them in the new country's list.
    _stateCode.clear();
    _cityCode.clear();
    _stateController.clear();
    _cityController.clear();
    _states.clear();
    _cities.clear();
    _state._update();
    // Must come before the check: it clears the result found under the former country. The text is
    // the same, so the flag is needed.
    _state.form()._onVatEdited(/*countryChanged*/ true);
    // The check and the state read run side by side; both tasks are dropped and put their results
    // on the screen themselves.
    _state.form()._validateVat();
    _loadStates();
}

void PosVendedorLookupsState::chooseActivity(const QString &code)
{
    _activity = code;
    _state._update();
}

void PosVendedorLookupsState::chooseState(const QString &code)
{
    // A code that is not on the list serves as its own text, so the field is not left blank.
    const auto entry = _lookupByCode(_states, code);
    _stateCode = code;
    _stateController = entry ? entry->label : code;
    // Cleared before the city read, or the old city could be matched against the new state's list.
    _cityCode.clear();
    _cityController.clear();
    _cities.clear();
    _state._update();
    _loadCities();
}

// No read follows, as no list hangs on the city.
void PosVendedorLookupsState::chooseCity(const QString &code)
{
    const auto entry = _lookupByCode(_cities, code);
    _cityCode = code;
    _cityController = entry ? entry->label : code;
    _state._update();
}

// The record's state and city go into the texts with empty codes, whether they are codes or names.
// The caller runs `_loadStates` next, which matches them: a state "11" becomes code "11" with its
// label as text.
void PosVendedorLookupsState::_takeCustomer(const QString &activity, const QString &state, const QString &city)
{
    if (!activity.isEmpty())
        _activity = activity;
    _stateController = state;
    _cityController = city;
    _stateCode.clear();
    _cityCode.clear();
    _states.clear();
    _cities.clear();
}

// Countries and activities stay, as they do not depend on the customer. The loading flags are left
// to `_loadStates`, which `_newClient` calls after this.
void PosVendedorLookupsState::_reset()
{
    _stateController.clear();
    _cityController.clear();
    _stateCode.clear();
    _cityCode.clear();
    _states.clear();
    _cities.clear();
    _activity = QStringLiteral("00");
}
