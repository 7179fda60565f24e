/*
 * Fills the drop-down lists of the record form from the server and tells the form, per record key,
 * what to show, what may be picked and which error line applies. Loading runs in one chain:
 * countries, activities and the four code lists are read one after the other and stored together,
 * then the states of the chosen country, then the cities of the chosen state. Display entries are
 * worked out on each call from the stored lists and the form's current text, so a code the server
 * does not list can still be shown. After each read the form must be checked as still open before
 * anything is stored.
 */
#include "entity_form_lookups_state.h"

#include "entity_form_dialog_state.h"
#include "pos_error.h"

#include <algorithm>

namespace {

const QStringList &standardLabels = CustomerLookupService::labelNames();

// The six code lists of the record are read one after the other: countries and activities through the lookup
// service, then these.
const QString entityTypesLookup = QStringLiteral("Soap_Sx.Ver_Tipos_Entidade");
const QString priceTypesLookup = QStringLiteral("Soap_Sx.Ver_Tipos_Preco");
const QString paymentTermsLookup = QStringLiteral("Soap_Sx.Ver_Prazos_Pagamento");
const QString companyVatsLookup = QStringLiteral("Soap_Sx.Ver_Ivas_Empresa");

// The lookup service asks for its lists through the page, as every other list of the form.
CustomerLookupService::Transport throughPage(
    std::function<QCoro::Task<EntityRows>(QString action, QString query)> onLookup)
{
    return [onLookup = std::move(onLookup)](CustomerLookupRequest request) {
        return onLookup(std::move(request.action), std::move(request.query));
    };
}

bool hasCode(const QList<_LookupValue> &entries, const QString &code)
{
    return std::any_of(entries.cbegin(), entries.cend(), [&](const _LookupValue &e) { return EntityFormLookupsState::_sameCode(e.code, code); });
}

} // namespace

// Runs while the form itself is being constructed and already uses its callbacks, so the form must
// declare its callbacks member before this part. The lookup service gets its own copy of onLookup.
EntityFormLookupsState::EntityFormLookupsState(_EntityFormDialogState &state)
    : _state(state), _lookups(CustomerLookupService::Form::entity, throughPage(state.callbacks().onLookup))
{
}

QList<_LookupValue> EntityFormLookupsState::_lookupValues(const QList<CustomerLookupEntry> &entries)
{
    QList<_LookupValue> values;
    values.reserve(entries.size());
    for (const auto &entry : entries)
        values.append({entry.code, entry.label, true});
    return values;
}

// Ignores case but not spaces, so "pt" equals "PT" while "PT " does not; callers trim the form's
// text first.
bool EntityFormLookupsState::_sameCode(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString EntityFormLookupsState::_noDescription() const
{
    return _state.posText().ui(QStringLiteral("noDescription"));
}

bool EntityFormLookupsState::canRefresh() const
{
    return !_state.saving() && !_lookupsLoading;
}

// The type stays locked in new forms, and also while no type code has been read from the server.
bool EntityFormLookupsState::canChangeType() const
{
    return !_state.isNew() && !_state.saving() && !_entityTypeCodes.isEmpty();
}

bool EntityFormLookupsState::canPickType(const QString &code) const
{
    return canChangeType() && _entityTypeCodes.contains(code);
}

// Cities hang on a state, so they go together with the states. No signal is emitted here.
void EntityFormLookupsState::_forgetStates()
{
    _states.clear();
    _cities.clear();
}

void EntityFormLookupsState::_forgetCities()
{
    _cities.clear();
}

QList<_LookupValue> EntityFormLookupsState::_parseLookup(const EntityRows &rows, const QStringList &codes,
                                                         const QStringList &labels) const
{
    return _lookupValues(CustomerLookupService::entriesOf(rows, codes, labels, FieldPick{}));
}

// Prepares a list whose picks are limited to codes the server sent, reported through the two
// output parameters. With rows 1 "1" and 2 "Retail" and a present code 9, the result is 9, 1 and
// 2, the first two labelled as without description, while codes holds only 1 and 2.
QList<_LookupValue> EntityFormLookupsState::_ruledCodes(QList<_LookupValue> entries, const QString &present,
                                                        QSet<QString> &codes, bool &empty) const
{
    codes.clear();
    for (auto &entry : entries) {
        if (entry.label == entry.code)
            entry.label = _noDescription();
        codes.insert(entry.code);
    }
    // Taken before the present code is added: a record with code 9 and no rows from the server
    // still shows 9, yet counts as empty and gets the error line.
    empty = entries.isEmpty();
    if (!present.isEmpty() && !codes.contains(present))
        entries.prepend({present, _noDescription(), true});
    return entries;
}

// A present code missing from the list goes first and cannot be picked, so it stays visible
// without being offered as a choice.
QList<_LookupValue> EntityFormLookupsState::describedLookupValues(const QList<_LookupValue> &entries,
                                                                  const QString &present, const QString &noDescription)
{
    QList<_LookupValue> out;
    if (!present.isEmpty() && !hasCode(entries, present))
        out.append({present, noDescription, false});
    for (const auto &entry : entries) {
        // An entry that differs from the record only in case takes the record's spelling: with
        // "pt" stored and "PT" listed, the entry becomes "pt" and matches the field's text
        // exactly.
        const bool matches = !present.isEmpty() && _sameCode(entry.code, present);
        const bool described = !entry.label.trimmed().isEmpty() && entry.label != entry.code;
        out.append({matches ? present : entry.code, described ? entry.label : noDescription, entry.selectable});
    }
    return out;
}

// Here an unlisted present code is its own label and remains selectable, unlike in the described
// lists.
QList<_LookupValue> EntityFormLookupsState::withCurrentValue(const QList<_LookupValue> &entries, const QString &present)
{
    if (present.isEmpty() || hasCode(entries, present))
        return entries;
    QList<_LookupValue> out{{present, present, true}};
    out.append(entries);
    return out;
}

QList<_LookupValue> EntityFormLookupsState::_describedLookupValues(const QList<_LookupValue> &entries,
                                                                   const QString &present) const
{
    return describedLookupValues(entries, present, _noDescription());
}

QList<_LookupValue> EntityFormLookupsState::_withCurrent(const QList<_LookupValue> &entries, const QString &present) const
{
    return withCurrentValue(entries, present);
}

const QList<_LookupValue> &EntityFormLookupsState::_listOf(const QString &key) const
{
    // Static because the function returns a reference, which must outlive the call for an unknown
    // key too.
    static const QList<_LookupValue> none;
    if (key == u"Pais")
        return _countries;
    if (key == u"Actividade")
        return _activities;
    if (key == u"Tipo_Preco")
        return _priceTypes;
    if (key == u"Estado")
        return _states;
    if (key == u"Municipio")
        return _cities;
    if (key == u"Prazo_Pagamento")
        return _paymentTerms;
    if (key == u"Codigo_Iva_Empresa")
        return _companyVats;
    return none;
}

bool EntityFormLookupsState::_isDescribed(const QString &key) const
{
    return key == u"Pais" || key == u"Tipo_Preco" || key == u"Estado" || key == u"Municipio";
}

QList<_LookupValue> EntityFormLookupsState::entries(const QString &key) const
{
    const QString present = _state.text(key).trimmed();
    if (_isDescribed(key))
        return _describedLookupValues(_listOf(key), present);
    if (key == u"Prazo_Pagamento" || key == u"Codigo_Iva_Empresa")
        return _withCurrent(_listOf(key), present);
    return _listOf(key); // activities: their rule was applied when they were read
}

// A described list showing nothing but the record's unlisted code has no selectable entry and is
// locked. Payment terms and company VAT codes stay open even when their lists are empty.
bool EntityFormLookupsState::canChange(const QString &key) const
{
    if (_state.saving())
        return false;
    if (key == u"Actividade")
        return !_activityCodes.isEmpty();
    if (_isDescribed(key)) {
        const auto shown = entries(key);
        return std::any_of(shown.cbegin(), shown.cend(), [](const _LookupValue &e) { return e.selectable; });
    }
    return true;
}

bool EntityFormLookupsState::canPick(const QString &key, const QString &code) const
{
    if (!canChange(key))
        return false;
    for (const auto &entry : entries(key))
        if (entry.code == code)
            return entry.selectable && (key != u"Actividade" || _activityCodes.contains(code));
    return false;
}

std::optional<QString> EntityFormLookupsState::fieldError(const QString &key) const
{
    const QString noResponse = _state.posText().ui(QStringLiteral("soapSxNoResponse"));
    if (key == u"Actividade")
        return _activitiesEmpty ? std::optional<QString>(noResponse) : std::nullopt;
    // During loading an empty list only means that the answer has not come yet.
    if (!_isDescribed(key) || _lookupsLoading)
        return std::nullopt;
    // Without a country no states are requested, so their absence is no failure; the same holds
    // for cities without a state.
    if (key == u"Estado" && _state.text(QStringLiteral("Pais")).trimmed().isEmpty())
        return std::nullopt;
    if (key == u"Municipio" && _state.text(QStringLiteral("Estado")).trimmed().isEmpty())
        return std::nullopt;
    const auto shown = entries(key);
    const bool anySelectable = std::any_of(shown.cbegin(), shown.cend(), [](const _LookupValue &e) { return e.selectable; });
    return anySelectable ? std::nullopt : std::optional<QString>(noResponse);
}

// The returned tasks are not awaited: a QCoro task starts at once and runs on by itself.
// Refreshing the states also reads the cities again, and a key other than these two reloads
// everything.
void EntityFormLookupsState::refresh(const QString &key)
{
    if (!canRefresh())
        return;
    if (key == u"Estado")
        _loadStates();
    else if (key == u"Municipio")
        _loadCities();
    else
        _loadLookups();
}

QString EntityFormLookupsState::typeLabel() const
{
    for (const auto &entry : _entityTypes)
        if (entry.code == _state.type())
            return entry.label;
    return _noDescription();
}

std::optional<QString> EntityFormLookupsState::typeError() const
{
    return _entityTypesEmpty ? std::optional<QString>(_state.posText().ui(QStringLiteral("soapSxNoResponse"))) : std::nullopt;
}

// A failed read looks the same to the caller as an answer without rows, so one failing list does
// not keep the following ones from being read.
QCoro::Task<EntityRows> EntityFormLookupsState::_lookupRows(QString action, QString query)
{
    // A list that cannot be read is an empty list; only the end of the session goes on.
    try {
        auto read = _state.callbacks().onLookup(action, query);
        co_return co_await read;
    } catch (const std::exception &) {
    }
    co_return EntityRows();
}

QCoro::Task<void> EntityFormLookupsState::_loadLookups()
{
    // This object is a member of the form and dies with it, so after each await the pointer is
    // checked before any member is touched.
    QPointer<_EntityFormDialogState> alive(&_state);
    _lookupsLoading = true;
    emit _state.changed();
    QList<CustomerLookupEntry> countries;
    QList<CustomerLookupEntry> activities;
    QList<EntityRows> answers;
    auto countryRead = _lookups.read(CustomerLookupList::countries);
    countries = co_await countryRead;
    if (!_EntityFormDialogState::stillOpen(alive))
        co_return;
    auto activityRead = _lookups.read(CustomerLookupList::activities);
    activities = co_await activityRead;
    if (!_EntityFormDialogState::stillOpen(alive))
        co_return;
    // The order matters: the answers are taken by position below, from 0 for entity types to 3 for
    // company VAT codes.
    for (const QString &action : {entityTypesLookup, priceTypesLookup, paymentTermsLookup, companyVatsLookup}) {
        auto read = _lookupRows(action, QString());
        answers.append(co_await read);
        if (!_EntityFormDialogState::stillOpen(alive))
            co_return;
    }
    const QStringList vatLabels{QStringLiteral("Descricao"), QStringLiteral("Description"), QStringLiteral("Iva"),
                                QStringLiteral("Taxa")};
    // Nothing is replaced until all reads are done, so the old lists stay in use meanwhile. The
    // present activity and type are read here, after the waits, and so include changes made during
    // loading.
    _countries = _lookupValues(countries);
    _activities = _ruledCodes(_lookupValues(activities), _state.text(QStringLiteral("Actividade")).trimmed(), _activityCodes,
                              _activitiesEmpty);
    _entityTypes = _ruledCodes(_parseLookup(answers.at(0), {QStringLiteral("Tipo_Entidade"), QStringLiteral("Tipo"),
                                                            QStringLiteral("Codigo"), QStringLiteral("Code")}, standardLabels),
                               _state.type().trimmed(), _entityTypeCodes, _entityTypesEmpty);
    _priceTypes = _parseLookup(answers.at(1), {QStringLiteral("Tipo_Preco"), QStringLiteral("Codigo"), QStringLiteral("Code")},
                               standardLabels);
    _paymentTerms = _parseLookup(answers.at(2), {QStringLiteral("Prazo_Pagamento"), QStringLiteral("Codigo"),
                                                 QStringLiteral("Code")}, standardLabels);
    _companyVats = _parseLookup(answers.at(3), {QStringLiteral("Codigo_Iva_Empresa"), QStringLiteral("Codigo"),
                                                QStringLiteral("Code")}, vatLabels);
    // The flag covers only the lists above; a refresh is allowed again while states and cities are
    // still being read.
    _lookupsLoading = false;
    emit _state.changed();
    auto states = _loadStates();
    co_await states;
}

QCoro::Task<void> EntityFormLookupsState::_loadStates()
{
    // Kept both for the query and for the check after the wait: if PT was asked for and the field
    // holds BR when the answer arrives, the answer is dropped. With no country the stored states
    // are left as they are.
    const QString country = _state.text(QStringLiteral("Pais")).trimmed();
    if (country.isEmpty())
        co_return;
    QPointer<_EntityFormDialogState> alive(&_state);
    QList<CustomerLookupEntry> entries;
    auto read = _lookups.read(CustomerLookupList::states, {.country = country});
    entries = co_await read;
    // The open check comes first because the second condition already uses the form.
    if (!_EntityFormDialogState::stillOpen(alive) || _state.text(QStringLiteral("Pais")).trimmed() != country)
        co_return; // another country was chosen meanwhile
    _states = _lookupValues(entries);
    emit _state.changed();
    auto cities = _loadCities();
    co_await cities;
}

QCoro::Task<void> EntityFormLookupsState::_loadCities()
{
    // Both codes are kept, since the answer fits only this pair; a change of either during the
    // wait discards it.
    const QString country = _state.text(QStringLiteral("Pais")).trimmed();
    const QString state = _state.text(QStringLiteral("Estado")).trimmed();
    if (country.isEmpty() || state.isEmpty())
        co_return;
    QPointer<_EntityFormDialogState> alive(&_state);
    QList<CustomerLookupEntry> entries;
    auto read = _lookups.read(CustomerLookupList::cities, {.country = country, .state = state});
    entries = co_await read;
    if (!_EntityFormDialogState::stillOpen(alive) || _state.text(QStringLiteral("Pais")).trimmed() != country
        || _state.text(QStringLiteral("Estado")).trimmed() != state)
        co_return;
    _cities = _lookupValues(entries);
    emit _state.changed();
}
