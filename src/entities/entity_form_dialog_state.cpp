#include "entity_form_dialog_state.h"

#include "entity_notice.h"
#include "pos_error.h"
#include "sx_entity_tab_dialog_state.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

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

QList<_LookupValue> lookupValues(const QList<CustomerLookupEntry> &entries)
{
    QList<_LookupValue> values;
    values.reserve(entries.size());
    for (const auto &entry : entries)
        values.append({entry.code, entry.label, true});
    return values;
}

// The postal code of a new record holds at most ten digits; from the eleventh on the text belongs to the place.
constexpr int postalCodeDigits = 10;

const QStringList viesCountries{
    QStringLiteral("AT"), QStringLiteral("BE"), QStringLiteral("BG"), QStringLiteral("HR"), QStringLiteral("CY"),
    QStringLiteral("CZ"), QStringLiteral("DK"), QStringLiteral("EE"), QStringLiteral("FI"), QStringLiteral("FR"),
    QStringLiteral("DE"), QStringLiteral("GR"), QStringLiteral("EL"), QStringLiteral("HU"), QStringLiteral("IE"),
    QStringLiteral("IT"), QStringLiteral("LV"), QStringLiteral("LT"), QStringLiteral("LU"), QStringLiteral("MT"),
    QStringLiteral("NL"), QStringLiteral("PL"), QStringLiteral("PT"), QStringLiteral("RO"), QStringLiteral("SK"),
    QStringLiteral("SI"), QStringLiteral("ES"), QStringLiteral("SE"), QStringLiteral("XI")};

const QStringList requiredKeys{QStringLiteral("Nome"), QStringLiteral("Morada1"), QStringLiteral("Localidade"),
                               QStringLiteral("Codigo_Postal"), QStringLiteral("Descricao_Postal")};

// The save's copies of record keys under the further names the server reads, in the order they are sent.
const QList<std::pair<QString, QString>> &savedCopies()
{
    static const QList<std::pair<QString, QString>> copies{
        {QStringLiteral("Entidade"), QStringLiteral("Codigo")},
        {QStringLiteral("Entidade"), QStringLiteral("Entity")},
        {QStringLiteral("Nome"), QStringLiteral("Name")},
        {QStringLiteral("Pais"), QStringLiteral("Country")},
        {QStringLiteral("Actividade"), QStringLiteral("Activity")},
        {QStringLiteral("Contribuinte"), QStringLiteral("VatNumber")},
        {QStringLiteral("Morada1"), QStringLiteral("Address")},
        {QStringLiteral("Numero"), QStringLiteral("Number")},
        {QStringLiteral("Morada2"), QStringLiteral("Address_")},
        {QStringLiteral("Localidade"), QStringLiteral("District")},
        {QStringLiteral("Estado"), QStringLiteral("State")},
        {QStringLiteral("Municipio"), QStringLiteral("City")},
        {QStringLiteral("Inscricao_Estadual"), QStringLiteral("StateRegistration")},
        {QStringLiteral("Inscricao_Estadual"), QStringLiteral("IE")},
        {QStringLiteral("Inscricao_Municipal"), QStringLiteral("MunicipalRegistration")},
        {QStringLiteral("Inscricao_Municipal"), QStringLiteral("Numero_Estadual")},
        {QStringLiteral("Codigo_Postal"), QStringLiteral("ZipCode")},
        {QStringLiteral("Descricao_Postal"), QStringLiteral("Zip")},
        {QStringLiteral("Nome_Contacto"), QStringLiteral("Contact")},
        {QStringLiteral("Telefone"), QStringLiteral("Phone")},
        {QStringLiteral("Telemovel"), QStringLiteral("Mobile")},
        {QStringLiteral("E_Mail"), QStringLiteral("Email")},
        {QStringLiteral("Observacoes"), QStringLiteral("Note")},
    };
    return copies;
}

bool sameCode(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasCode(const QList<_LookupValue> &entries, const QString &code)
{
    return std::any_of(entries.cbegin(), entries.cend(), [&](const _LookupValue &e) { return sameCode(e.code, code); });
}

bool isFinalConsumer(const QString &taxId)
{
    return taxId == u"999999990" || taxId == u"999999999";
}

// The rows each tab of the sub-records reads.
const QHash<int, QString> &tabActions()
{
    static const QHash<int, QString> actions{{1, QStringLiteral("Soap_Sx.Ver_Contactos")},
                                             {2, QStringLiteral("Soap_Sx.Ver_Moradas")},
                                             {3, QStringLiteral("Soap_Sx.Ver_Marca_Modelo")},
                                             {8, QStringLiteral("Soap_Sx.Ver_Precos")},
                                             {9, QStringLiteral("Soap_Sx.Ver_Maps")}};
    return actions;
}

// The first of `columns` whose trimmed text is not empty, as it stands; "" when there is none.
QString firstFilledAsIs(const EntityRow &row, const QStringList &columns)
{
    for (const QString &column : columns)
        if (const auto text = entityRowValue(row, column); text && !text->trimmed().isEmpty())
            return *text;
    return {};
}

// The keys of an address that the server's options may leave read-only, in the order of its answer.
const QStringList &optionKeys()
{
    static const QStringList keys{QStringLiteral("Tipo_Morada"), QStringLiteral("Codigo"), QStringLiteral("GLN"),
                                  QStringLiteral("GLN_Entrega")};
    return keys;
}

QCoro::Task<void> noJob()
{
    throw StateError(QStringLiteral("Soap_Sx sem resposta."));
    co_return;
}

} // namespace

QString entityFailureText(const PosText &text, const std::exception &error)
{
    if (const auto *notice = dynamic_cast<const EntityNotice *>(&error))
        return notice->message();
    return text.message(error);
}

const QList<EntityRecordKey> &_EntityFormDialogState::recordKeys()
{
    using K = EntityFieldKind;
    static const QList<EntityRecordKey> keys{
        {QStringLiteral("Entidade"), QStringLiteral("entity"), K::code, {QStringLiteral("Codigo"), QStringLiteral("Entity")}},
        {QStringLiteral("Nome"), QStringLiteral("name"), K::text, {QStringLiteral("Descricao"), QStringLiteral("Name")}, true},
        {QStringLiteral("Alias"), QStringLiteral("shortName")},
        {QStringLiteral("Contribuinte"), QStringLiteral("taxId"), K::taxId, {QStringLiteral("VatNumber"), QStringLiteral("NIF")}},
        {QStringLiteral("Pais"), QStringLiteral("country"), K::lookup, {QStringLiteral("Country")}},
        {QStringLiteral("Actividade"), QStringLiteral("activity"), K::lookup, {QStringLiteral("Activity")}},
        {QStringLiteral("Tipo_Preco"), QStringLiteral("priceType"), K::lookup},
        {QStringLiteral("Morada1"), QStringLiteral("address"), K::text, {QStringLiteral("Morada"), QStringLiteral("Address")}, true},
        {QStringLiteral("Numero"), QStringLiteral("number")},
        {QStringLiteral("Morada2"), QStringLiteral("addressComplement"), K::text, {QStringLiteral("Address_")}},
        {QStringLiteral("Localidade"), QStringLiteral("locality"), K::text, {QStringLiteral("District")}, true},
        {QStringLiteral("Estado"), QStringLiteral("state"), K::lookup, {QStringLiteral("State")}},
        {QStringLiteral("Municipio"), QStringLiteral("city"), K::lookup, {QStringLiteral("City")}},
        {QStringLiteral("Inscricao_Estadual"), QStringLiteral("stateRegistration"), K::text,
         {QStringLiteral("IE"), QStringLiteral("StateRegistration")}},
        {QStringLiteral("Inscricao_Municipal"), QStringLiteral("municipalRegistration"), K::text,
         {QStringLiteral("Numero_Estadual"), QStringLiteral("IM"), QStringLiteral("MunicipalRegistration")}},
        {QStringLiteral("Codigo_Postal"), QStringLiteral("zipCode"), K::text, {QStringLiteral("ZipCode"), QStringLiteral("CP")}, true},
        {QStringLiteral("Descricao_Postal"), QStringLiteral("zipDescription"), K::text, {QStringLiteral("Zip")}, true},
        {QStringLiteral("Nome_Contacto"), QStringLiteral("contact"), K::text, {QStringLiteral("Contact")}},
        {QStringLiteral("Telefone"), QStringLiteral("phone"), K::text, {QStringLiteral("Phone")}},
        {QStringLiteral("Telemovel"), QStringLiteral("mobile"), K::text, {QStringLiteral("Mobile")}},
        {QStringLiteral("Fax"), QStringLiteral("Fax"), K::text, {}, false, true},
        {QStringLiteral("E_Mail"), QStringLiteral("E-mail"), K::text, {QStringLiteral("Email")}, false, true},
        {QStringLiteral("Prazo_Pagamento"), QStringLiteral("paymentTerm"), K::lookup},
        {QStringLiteral("Codigo_Iva_Empresa"), QStringLiteral("vat"), K::lookup, {QStringLiteral("IVA_Empresa")}},
        {QStringLiteral("Tipo_Entidade"), QString(), K::carried, {QStringLiteral("Type")}},
        {QStringLiteral("Cor"), QStringLiteral("color"), K::color, {QStringLiteral("Color")}},
        {QStringLiteral("Limite_Credito"), QStringLiteral("creditLimit"), K::decimal},
        {QStringLiteral("Desconto1"), QStringLiteral("discount1"), K::decimal},
        {QStringLiteral("Desconto2"), QStringLiteral("discount2"), K::decimal},
        {QStringLiteral("Vendedor"), QString(), K::carried},
        {QStringLiteral("Zona"), QString(), K::carried},
        {QStringLiteral("Observacoes"), QStringLiteral("notes"), K::notes, {QStringLiteral("Note")}},
    };
    return keys;
}

const EntityRecordKey *_EntityFormDialogState::recordKey(const QString &key)
{
    for (const auto &k : recordKeys())
        if (k.key == key)
            return &k;
    return nullptr;
}

const QStringList &_EntityFormDialogState::lookupKeys()
{
    static const QStringList keys{QStringLiteral("Pais"),   QStringLiteral("Actividade"),      QStringLiteral("Tipo_Preco"),
                                  QStringLiteral("Estado"), QStringLiteral("Municipio"),       QStringLiteral("Prazo_Pagamento"),
                                  QStringLiteral("Codigo_Iva_Empresa")};
    return keys;
}

_EntityFormDialogState::_EntityFormDialogState(EntityRow initial, bool isNew, EntityFormCallbacks callbacks,
                                               PosText text, QUrl taxIdRegister, QObject *parent)
    : QObject(parent), _initial(std::move(initial)), _isNew(isNew), _callbacks(std::move(callbacks)),
      _text(std::move(text)), _lookups(CustomerLookupService::Form::entity, throughPage(_callbacks.onLookup)),
      _taxIdService(EntityTaxIdService::defaultTimeout, std::move(taxIdRegister))
{
    for (const auto &k : recordKeys())
        _controllers.insert(k.key, _value(k.key));
    if (_isNew) {
        for (const QString &key : {QStringLiteral("Desconto1"), QStringLiteral("Desconto2"), QStringLiteral("Limite_Credito")})
            if (_controllers.value(key).trimmed().isEmpty())
                _controllers[key] = QStringLiteral("0");
        if (_controllers.value(QStringLiteral("Tipo_Preco")).trimmed().isEmpty())
            _controllers[QStringLiteral("Tipo_Preco")] = QStringLiteral("-");
    } else if (_controllers.value(QStringLiteral("Contribuinte")).trimmed().isEmpty()
               && EntityTaxIdService::countryCode(_controllers.value(QStringLiteral("Pais"))) == u"PT") {
        _controllers[QStringLiteral("Contribuinte")] = QStringLiteral("999999990"); // the final consumer
    }
    const QString storedType = _value(QStringLiteral("Tipo_Entidade"));
    _type = _isNew || storedType.isEmpty() ? QStringLiteral("C") : storedType;
    _active = _boolValue(QStringLiteral("Activo"), true);
    _private = _boolValue(QStringLiteral("Privado"), false);
}

void _EntityFormDialogState::start()
{
    _loadLookups();
}

QString _EntityFormDialogState::_value(const QString &key) const
{
    const std::optional<QString> own = entityRowValue(_initial, key);
    if (own && !own->isEmpty())
        return *own;
    if (const EntityRecordKey *k = recordKey(key))
        if (const std::optional<QString> alias = entityRowFirst(_initial, k->aliases))
            return *alias;
    if (key == u"Cor")
        return entityColorValue(EntityColor::green);
    return {};
}

bool _EntityFormDialogState::_boolValue(const QString &key, bool fallback) const
{
    const QString value = entityRowValue(_initial, key).value_or(QString()).toLower();
    if (value.isEmpty())
        return fallback;
    return value == u"1" || value == u"true" || value == u"sim";
}

// --- texts ------------------------------------------------------------------------------------------------

void _EntityFormDialogState::_setText(const QString &key, const QString &value)
{
    if (_controllers.value(key) == value)
        return;
    _controllers[key] = value;
    emit textChanged(key);
}

void _EntityFormDialogState::setText(const QString &key, const QString &value)
{
    if (!_controllers.contains(key) || _controllers.value(key) == value)
        return;
    _controllers[key] = value;
    if (_isNew && key == u"Contribuinte") {
        _clearViesObservation();
        _resetTaxIdCheck();
    }
    if (_isNew && key == u"Codigo_Postal" && !_splittingPostal)
        _splitPostalOverflow();
    emit changed();
}

void _EntityFormDialogState::_resetTaxIdCheck()
{
    ++_taxIdGeneration;
    _checkingTaxId = false;
    _taxIdError.reset();
}

void _EntityFormDialogState::_splitPostalOverflow()
{
    const QString typed = text(QStringLiteral("Codigo_Postal"));
    int digits = 0;
    qsizetype at = -1;
    for (qsizetype i = 0; i < typed.size(); ++i)
        if (typed.at(i) >= u'0' && typed.at(i) <= u'9' && ++digits > postalCodeDigits) {
            at = i;
            break;
        }
    if (at < 0)
        return;
    QString code = typed.left(at);
    while (!code.isEmpty() && code.back().isSpace())
        code.chop(1);
    const QString rest = typed.mid(at).trimmed();
    const QString former = text(QStringLiteral("Descricao_Postal")).trimmed();
    QStringList place;
    for (const QString &part : {rest, former})
        if (!part.isEmpty())
            place << part;
    _splittingPostal = true;
    _setText(QStringLiteral("Codigo_Postal"), code);
    _setText(QStringLiteral("Descricao_Postal"), place.join(u' '));
    _splittingPostal = false;
}

std::optional<QString> _EntityFormDialogState::requiredError(const QString &key) const
{
    if (!_requiredMissing.contains(key))
        return std::nullopt;
    return _text.ui(QStringLiteral("required"));
}

std::optional<QString> _EntityFormDialogState::numberError(const QString &key) const
{
    if (!_invalidNumbers.contains(key))
        return std::nullopt;
    return _text.ui(QStringLiteral("numberInvalid"));
}

bool _EntityFormDialogState::isValidNumber(const QString &key, const QString &text)
{
    // The discounts are percentages; the credit limit has no top but a finite number.
    struct Range
    {
        double lowest;
        double highest;
    };
    static const QHash<QString, Range> ranges{{QStringLiteral("Desconto1"), {0, 100}},
                                              {QStringLiteral("Desconto2"), {0, 100}},
                                              {QStringLiteral("Limite_Credito"), {0, std::numeric_limits<double>::max()}}};
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    static const QRegularExpression shape(QStringLiteral("^[+-]?(?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+)$"));
    if (!shape.match(trimmed).hasMatch())
        return false;
    bool ok = false;
    const double value = QString(trimmed).replace(u',', u'.').toDouble(&ok);
    const Range range = ranges.value(key, {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()});
    return ok && std::isfinite(value) && value >= range.lowest && value <= range.highest;
}

// --- lists ------------------------------------------------------------------------------------------------

QList<_LookupValue> _EntityFormDialogState::_parseLookup(const EntityRows &rows, const QStringList &codes,
                                                         const QStringList &labels) const
{
    return lookupValues(CustomerLookupService::entriesOf(rows, codes, labels, FieldPick{}));
}

QList<_LookupValue> _EntityFormDialogState::_ruledCodes(QList<_LookupValue> entries, const QString &present,
                                                        QSet<QString> &codes, bool &empty) const
{
    codes.clear();
    for (auto &entry : entries) {
        if (entry.label == entry.code)
            entry.label = _noDescription();
        codes.insert(entry.code);
    }
    empty = entries.isEmpty();
    if (!present.isEmpty() && !codes.contains(present))
        entries.prepend({present, _noDescription(), true});
    return entries;
}

QList<_LookupValue> _EntityFormDialogState::describedLookupValues(const QList<_LookupValue> &entries,
                                                                  const QString &present, const QString &noDescription)
{
    QList<_LookupValue> out;
    if (!present.isEmpty() && !hasCode(entries, present))
        out.append({present, noDescription, false});
    for (const auto &entry : entries) {
        const bool matches = !present.isEmpty() && sameCode(entry.code, present);
        const bool described = !entry.label.trimmed().isEmpty() && entry.label != entry.code;
        out.append({matches ? present : entry.code, described ? entry.label : noDescription, entry.selectable});
    }
    return out;
}

QList<_LookupValue> _EntityFormDialogState::withCurrentValue(const QList<_LookupValue> &entries, const QString &present)
{
    if (present.isEmpty() || hasCode(entries, present))
        return entries;
    QList<_LookupValue> out{{present, present, true}};
    out.append(entries);
    return out;
}

QList<_LookupValue> _EntityFormDialogState::_describedLookupValues(const QList<_LookupValue> &entries,
                                                                   const QString &present) const
{
    return describedLookupValues(entries, present, _noDescription());
}

QList<_LookupValue> _EntityFormDialogState::_withCurrent(const QList<_LookupValue> &entries, const QString &present) const
{
    return withCurrentValue(entries, present);
}

const QList<_LookupValue> &_EntityFormDialogState::_listOf(const QString &key) const
{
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

bool _EntityFormDialogState::_isDescribed(const QString &key) const
{
    return key == u"Pais" || key == u"Tipo_Preco" || key == u"Estado" || key == u"Municipio";
}

QList<_LookupValue> _EntityFormDialogState::entries(const QString &key) const
{
    const QString present = text(key).trimmed();
    if (_isDescribed(key))
        return _describedLookupValues(_listOf(key), present);
    if (key == u"Prazo_Pagamento" || key == u"Codigo_Iva_Empresa")
        return _withCurrent(_listOf(key), present);
    return _listOf(key); // activities: their rule was applied when they were read
}

bool _EntityFormDialogState::canChange(const QString &key) const
{
    if (_saving)
        return false;
    if (key == u"Actividade")
        return !_activityCodes.isEmpty();
    if (_isDescribed(key)) {
        const auto shown = entries(key);
        return std::any_of(shown.cbegin(), shown.cend(), [](const _LookupValue &e) { return e.selectable; });
    }
    return true;
}

bool _EntityFormDialogState::canPick(const QString &key, const QString &code) const
{
    if (!canChange(key))
        return false;
    for (const auto &entry : entries(key))
        if (entry.code == code)
            return entry.selectable && (key != u"Actividade" || _activityCodes.contains(code));
    return false;
}

std::optional<QString> _EntityFormDialogState::fieldError(const QString &key) const
{
    const QString noResponse = _text.ui(QStringLiteral("soapSxNoResponse"));
    if (key == u"Actividade")
        return _activitiesEmpty ? std::optional<QString>(noResponse) : std::nullopt;
    if (!_isDescribed(key) || _lookupsLoading)
        return std::nullopt;
    if (key == u"Estado" && text(QStringLiteral("Pais")).trimmed().isEmpty())
        return std::nullopt;
    if (key == u"Municipio" && text(QStringLiteral("Estado")).trimmed().isEmpty())
        return std::nullopt;
    const auto shown = entries(key);
    const bool anySelectable = std::any_of(shown.cbegin(), shown.cend(), [](const _LookupValue &e) { return e.selectable; });
    return anySelectable ? std::nullopt : std::optional<QString>(noResponse);
}

void _EntityFormDialogState::pick(const QString &key, const QString &code)
{
    if (!canPick(key, code))
        return;
    _setText(key, code);
    if (key == u"Pais") {
        _setText(QStringLiteral("Estado"), QString());
        _setText(QStringLiteral("Municipio"), QString());
        _states.clear();
        _cities.clear();
        _resetTaxIdCheck();
        if (_isNew)
            _clearViesObservation();
        emit changed();
        _loadStates();
        return;
    }
    if (key == u"Estado") {
        _setText(QStringLiteral("Municipio"), QString());
        _cities.clear();
        emit changed();
        _loadCities();
        return;
    }
    emit changed();
}

void _EntityFormDialogState::refresh(const QString &key)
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

QString _EntityFormDialogState::typeLabel() const
{
    for (const auto &entry : _entityTypes)
        if (entry.code == _type)
            return entry.label;
    return _noDescription();
}

void _EntityFormDialogState::pickType(const QString &code)
{
    if (!canPickType(code))
        return;
    _type = code;
    emit changed();
}

std::optional<QString> _EntityFormDialogState::typeError() const
{
    return _entityTypesEmpty ? std::optional<QString>(_text.ui(QStringLiteral("soapSxNoResponse"))) : std::nullopt;
}

void _EntityFormDialogState::setActive(bool value)
{
    if (!canChangeActive() || value == _active)
        return;
    _active = value;
    emit changed();
}

void _EntityFormDialogState::setPrivate(bool value)
{
    if (!canChangePrivate() || value == _private)
        return;
    _private = value;
    emit changed();
    if (value)
        emit transientMessage(_text.ui(QStringLiteral("originalButtonPending")));
}

QList<_LookupValue> _EntityFormDialogState::colorEntries(const PosText &text)
{
    QList<_LookupValue> out;
    for (EntityColor color : {EntityColor::blue, EntityColor::red, EntityColor::green, EntityColor::yellow, EntityColor::black})
        out.append({entityColorValue(color), text.literal(entityColorLabel(color)), true});
    return out;
}

QString _EntityFormDialogState::colorValue() const
{
    const QString stored = text(QStringLiteral("Cor")).trimmed();
    return stored.isEmpty() ? entityColorValue(EntityColor::green) : stored;
}

void _EntityFormDialogState::pickColor(const QString &value)
{
    if (_saving)
        return;
    _setText(QStringLiteral("Cor"), value);
    emit changed();
}

bool _EntityFormDialogState::showsBrazilianRegistrations() const
{
    return EntityTaxIdService::countryCode(text(QStringLiteral("Pais"))) == u"BR";
}

std::optional<QString> _EntityFormDialogState::taxIdNote() const
{
    if (_isNew || !_value(QStringLiteral("Contribuinte")).isEmpty())
        return std::nullopt;
    const QString name = text(QStringLiteral("Nome")).trimmed();
    if (name.isEmpty() || EntityTaxIdService::countryCode(text(QStringLiteral("Pais"))) != u"PT")
        return std::nullopt;
    return name;
}

// --- reading the lists ------------------------------------------------------------------------------------

QCoro::Task<EntityRows> _EntityFormDialogState::_lookupRows(QString action, QString query)
{
    // A list that cannot be read is an empty list; only the end of the session goes on.
    try {
        auto read = _callbacks.onLookup(action, query);
        co_return co_await read;
    } catch (const PosSessionExpiredException &) {
        throw;
    } catch (const std::exception &) {
    }
    co_return EntityRows();
}

QCoro::Task<void> _EntityFormDialogState::_loadLookups()
{
    QPointer<_EntityFormDialogState> alive(this);
    _lookupsLoading = true;
    emit changed();
    QList<CustomerLookupEntry> countries;
    QList<CustomerLookupEntry> activities;
    QList<EntityRows> answers;
    try {
        auto countryRead = _lookups.read(CustomerLookupList::countries);
        countries = co_await countryRead;
        if (!stillOpen(alive))
            co_return;
        auto activityRead = _lookups.read(CustomerLookupList::activities);
        activities = co_await activityRead;
        if (!stillOpen(alive))
            co_return;
        for (const QString &action : {entityTypesLookup, priceTypesLookup, paymentTermsLookup, companyVatsLookup}) {
            auto read = _lookupRows(action, QString());
            answers.append(co_await read);
            if (!stillOpen(alive))
                co_return;
        }
    } catch (const PosSessionExpiredException &) {
        if (stillOpen(alive))
            emit alive->sessionEnded();
        co_return;
    }
    const QStringList vatLabels{QStringLiteral("Descricao"), QStringLiteral("Description"), QStringLiteral("Iva"),
                                QStringLiteral("Taxa")};
    _countries = lookupValues(countries);
    _activities = _ruledCodes(lookupValues(activities), text(QStringLiteral("Actividade")).trimmed(), _activityCodes,
                              _activitiesEmpty);
    _entityTypes = _ruledCodes(_parseLookup(answers.at(0), {QStringLiteral("Tipo_Entidade"), QStringLiteral("Tipo"),
                                                            QStringLiteral("Codigo"), QStringLiteral("Code")}, standardLabels),
                               _type.trimmed(), _entityTypeCodes, _entityTypesEmpty);
    _priceTypes = _parseLookup(answers.at(1), {QStringLiteral("Tipo_Preco"), QStringLiteral("Codigo"), QStringLiteral("Code")},
                               standardLabels);
    _paymentTerms = _parseLookup(answers.at(2), {QStringLiteral("Prazo_Pagamento"), QStringLiteral("Codigo"),
                                                 QStringLiteral("Code")}, standardLabels);
    _companyVats = _parseLookup(answers.at(3), {QStringLiteral("Codigo_Iva_Empresa"), QStringLiteral("Codigo"),
                                                QStringLiteral("Code")}, vatLabels);
    _lookupsLoading = false;
    emit changed();
    auto states = _loadStates();
    co_await states;
}

QCoro::Task<void> _EntityFormDialogState::_loadStates()
{
    const QString country = text(QStringLiteral("Pais")).trimmed();
    if (country.isEmpty())
        co_return;
    QPointer<_EntityFormDialogState> alive(this);
    QList<CustomerLookupEntry> entries;
    try {
        auto read = _lookups.read(CustomerLookupList::states, {.country = country});
        entries = co_await read;
    } catch (const PosSessionExpiredException &) {
        if (stillOpen(alive))
            emit alive->sessionEnded();
        co_return;
    }
    if (!stillOpen(alive) || text(QStringLiteral("Pais")).trimmed() != country)
        co_return; // another country was chosen meanwhile
    _states = lookupValues(entries);
    emit changed();
    auto cities = _loadCities();
    co_await cities;
}

QCoro::Task<void> _EntityFormDialogState::_loadCities()
{
    const QString country = text(QStringLiteral("Pais")).trimmed();
    const QString state = text(QStringLiteral("Estado")).trimmed();
    if (country.isEmpty() || state.isEmpty())
        co_return;
    QPointer<_EntityFormDialogState> alive(this);
    QList<CustomerLookupEntry> entries;
    try {
        auto read = _lookups.read(CustomerLookupList::cities, {.country = country, .state = state});
        entries = co_await read;
    } catch (const PosSessionExpiredException &) {
        if (stillOpen(alive))
            emit alive->sessionEnded();
        co_return;
    }
    if (!stillOpen(alive) || text(QStringLiteral("Pais")).trimmed() != country
        || text(QStringLiteral("Estado")).trimmed() != state)
        co_return;
    _cities = lookupValues(entries);
    emit changed();
}

// --- tax id -----------------------------------------------------------------------------------------------

QString _EntityFormDialogState::viesLine(const QString &country, const QString &taxId)
{
    return QString::fromUtf8(viesPrefix) + u' ' + EntityTaxIdService::countryCode(country)
        + EntityTaxIdService::normalize(country, taxId);
}

void _EntityFormDialogState::taxIdFocusLost()
{
    if (_isNew)
        _checkTaxId();
}

QCoro::Task<void> _EntityFormDialogState::_checkTaxId()
{
    if (!_isNew)
        co_return;
    const QString country = text(QStringLiteral("Pais")).trimmed();
    const QString taxId = text(QStringLiteral("Contribuinte")).trimmed();
    const int stamp = ++_taxIdGeneration;
    if (taxId.isEmpty()) {
        _taxIdError.reset(); // the tax id is not required
        emit changed();
        co_return;
    }
    if (EntityTaxIdService::locallyValid(country, taxId) == false) {
        _taxIdError = _text.ui(QStringLiteral("taxIdInvalid"));
        emit changed();
        co_return;
    }
    _checkingTaxId = true;
    _taxIdError.reset();
    emit changed();

    QPointer<_EntityFormDialogState> alive(this);
    auto check = _taxIdService.validate(country, taxId);
    const EntityTaxIdResult result = co_await check;
    if (!stillOpen(alive) || stamp != _taxIdGeneration || text(QStringLiteral("Pais")).trimmed() != country
        || text(QStringLiteral("Contribuinte")).trimmed() != taxId)
        co_return; // typed over, another country, or a newer check
    _checkingTaxId = false;
    switch (result.status()) {
    case EntityTaxIdStatus::invalid:
        _taxIdError = _text.ui(QStringLiteral("taxIdInvalid"));
        break;
    case EntityTaxIdStatus::checked:
        _applyRegisterAnswer(country, taxId, result);
        break;
    case EntityTaxIdStatus::notRegistered:
        emit transientMessage(_text.literal(QStringLiteral("Não registado no VIES; o NIF nacional pode continuar válido.")));
        break;
    case EntityTaxIdStatus::unchecked:
    case EntityTaxIdStatus::unavailable:
    case EntityTaxIdStatus::empty:
        break;
    }
    emit changed();
}

void _EntityFormDialogState::_applyRegisterAnswer(const QString &country, const QString &taxId,
                                                  const EntityTaxIdResult &result)
{
    if (!viesCountries.contains(EntityTaxIdService::countryCode(country)) || isFinalConsumer(taxId))
        return;
    const QString line = viesLine(country, taxId);
    const QString notes = text(QStringLiteral("Observacoes"));
    if (!notes.contains(line))
        _setText(QStringLiteral("Observacoes"), notes.trimmed().isEmpty() ? line : notes.trimmed() + u'\n' + line);
    if (text(QStringLiteral("Nome")).trimmed().isEmpty() && !result.name().isEmpty())
        _setText(QStringLiteral("Nome"), result.name());
    if (text(QStringLiteral("Morada1")).trimmed().isEmpty() && !result.address().isEmpty())
        _setText(QStringLiteral("Morada1"), result.address());
}

void _EntityFormDialogState::_clearViesObservation()
{
    const QStringList lines = text(QStringLiteral("Observacoes")).split(u'\n');
    QStringList kept;
    for (const QString &line : lines)
        if (!line.trimmed().startsWith(QString::fromUtf8(viesPrefix)))
            kept << line;
    _setText(QStringLiteral("Observacoes"), kept.join(u'\n').trimmed());
}

// --- save -------------------------------------------------------------------------------------------------

EntityFields _EntityFormDialogState::_values() const
{
    const QString type = _isNew ? QStringLiteral("C") : _type;
    EntityFields values;
    for (const auto &k : recordKeys())
        values.append({k.key, k.key == u"Tipo_Entidade" ? type : text(k.key)});
    for (const auto &[from, to] : savedCopies())
        values.append({to, text(from)});
    values.append({QStringLiteral("Type"), type});
    values.append({QStringLiteral("Activo"), _active ? QStringLiteral("1") : QStringLiteral("0")});
    values.append({QStringLiteral("Privado"), _private ? QStringLiteral("1") : QStringLiteral("0")});
    return values;
}

QCoro::Task<void> _EntityFormDialogState::_save()
{
    if (_saving)
        co_return;
    QPointer<_EntityFormDialogState> alive(this);
    if (_isNew) {
        auto check = _checkTaxId();
        co_await check;
        if (!stillOpen(alive) || _taxIdError)
            co_return; // nothing is sent for a tax id that fails its rules
    }
    _requiredMissing.clear();
    for (const QString &key : requiredKeys)
        if (text(key).trimmed().isEmpty())
            _requiredMissing.insert(key);
    _invalidNumbers.clear();
    for (const EntityRecordKey &record : recordKeys())
        if (record.kind == EntityFieldKind::decimal && !isValidNumber(record.key, text(record.key)))
            _invalidNumbers.insert(record.key);
    if (!_requiredMissing.isEmpty() || !_invalidNumbers.isEmpty()) {
        emit changed();
        co_return;
    }
    _saving = true;
    _saveError.reset();
    emit changed();

    const PosText posText = _text;
    try {
        auto save = _callbacks.onSave(_values()); // taken now: the check's note line and names are part of it
        co_await save;
    } catch (const PosSessionExpiredException &) {
        if (stillOpen(alive))
            emit alive->sessionEnded();
        co_return;
    } catch (const std::exception &error) {
        if (stillOpen(alive))
            _saveError = entityFailureText(posText, error);
    }
    if (!stillOpen(alive))
        co_return;
    _saving = false;
    emit changed();
}

void _EntityFormDialogState::back()
{
    if (_saving || !_open)
        return;
    if (_callbacks.onClose)
        _callbacks.onClose();
}

// --- the tabs of the sub-records --------------------------------------------------------------------------

const QList<int> &_EntityFormDialogState::tabNumbers()
{
    static const QList<int> tabs{0, 1, 2, 3, 8, 9};
    return tabs;
}

QString _EntityFormDialogState::tabLabelKey(int tab)
{
    switch (tab) {
    case 1: return QStringLiteral("contacts");
    case 2: return QStringLiteral("addresses");
    case 3: return QStringLiteral("brandModel");
    case 8: return QStringLiteral("prices");
    case 9: return QStringLiteral("maps");
    default: return QStringLiteral("record");
    }
}

std::optional<QString> _EntityFormDialogState::tabAction(int tab)
{
    const auto found = tabActions().constFind(tab);
    if (found == tabActions().cend())
        return std::nullopt;
    return *found;
}

QString _EntityFormDialogState::tabDialogTitle(int tab)
{
    switch (tab) {
    case 1: return QStringLiteral("Contacto");
    case 2: return QString::fromLatin1(_SxEntityTabDialogState::addressTitle);
    case 9: return QStringLiteral("Maps");
    default: return {};
    }
}

std::optional<EntityRows> _EntityFormDialogState::tabRows(int tab) const
{
    const auto found = _tabRows.constFind(tab);
    if (found == _tabRows.cend())
        return std::nullopt;
    return *found;
}

QString _EntityFormDialogState::_entityCode() const
{
    const QString own = text(QStringLiteral("Entidade")).trimmed();
    if (!own.isEmpty())
        return own;
    if (const auto code = entityRowValue(_initial, QStringLiteral("Codigo")))
        return code->trimmed();
    return entityRowValue(_initial, QStringLiteral("Entidade")).value_or(QString()).trimmed();
}

QString _EntityFormDialogState::_sxText(const QString &key) const
{
    if (key == u"none")
        return _text.ui(QStringLiteral("noResults"));
    if (key == u"companyVat")
        return _text.ui(QStringLiteral("vat"));
    return _text.ui(key);
}

QString _EntityFormDialogState::_newButtonText(int tab) const
{
    switch (tab) {
    case 1: return _sxText(QStringLiteral("newContact"));
    case 2: return _sxText(QStringLiteral("newAddress"));
    case 9: return _sxText(QStringLiteral("editMaps"));
    default: return _sxText(QStringLiteral("new"));
    }
}

QList<_SxColumn> _EntityFormDialogState::_tableColumns(int tab)
{
    const auto c = [](const char *header, std::initializer_list<const char *> keys) {
        QStringList names;
        for (const char *key : keys)
            names << QString::fromUtf8(key);
        return _SxColumn{QString::fromUtf8(header), names};
    };
    switch (tab) {
    case 1:
        return {c("Nome contacto", {"Nome", "Nome_Contacto", "Contacto"}), c("Observações", {"Observacoes", "Observação"}),
                c("Data", {"Data"})};
    case 2:
        return {c("#", {"Codigo_Morada", "Morada"}), c("Morada", {"Morada1", "Morada"}), c("N.º", {"Numero", "N"}),
                c("Morada 2", {"Morada2"}), c("Localidade", {"Localidade"}), c("País", {"Pais"}),
                c("Cód. Postal", {"Codigo_Postal"}), c("Descrição Postal", {"Descricao_Postal"}),
                c("Correspondência", {"Correspondencia"})};
    case 3:
        return {c("Marca e Modelo", {"Marca_Modelo", "Marca", "Modelo"}), c("Observações", {"Observacoes"}),
                c("Data", {"Data"})};
    case 8:
        return {c("Referência", {"Referencia", "Referência"}), c("Descrição", {"Descricao", "Nome"}),
                c("Preço", {"Preco", "Preço"}), c("Data", {"Data"})};
    case 9:
        return {c("Morada", {"Morada"}), c("X", {"X"}), c("Y", {"Y"})};
    default:
        return {};
    }
}

QString _EntityFormDialogState::_countryTableDescription(const EntityRow &row) const
{
    const QString code = entityRowValue(row, QStringLiteral("Pais")).value_or(QString()).trimmed();
    for (const auto &entry : _countries)
        if (sameCode(entry.code, code))
            return entry.label;
    const QString described = entityRowValue(row, QStringLiteral("Pais_Descricao")).value_or(QString()).trimmed();
    if (code.isEmpty() && !described.isEmpty())
        return described;
    return _noDescription();
}

void _EntityFormDialogState::_selectTab(int tab)
{
    if (!tabNumbers().contains(tab))
        tab = 0;
    if (!tabEnabled(tab))
        return;
    ++_tabGeneration; // a read still on its way, for any tab, is dropped
    _selectedTab = tab;
    _tabError.reset();
    _tabLoading = false;
    emit changed();
    if (tab != 0)
        _loadTab(tab);
}

QCoro::Task<void> _EntityFormDialogState::_loadTab(int tab)
{
    const std::optional<QString> action = tabAction(tab);
    const QString code = _entityCode();
    if (_isNew || code.isEmpty() || _tabRows.contains(tab) || !action)
        co_return;
    const int stamp = ++_tabGeneration;
    _tabLoading = true;
    _tabError.reset();
    emit changed();

    QPointer<_EntityFormDialogState> alive(this);
    // Only the newest read, of the tab still selected, in a form still shown, may change what is shown.
    const auto owns = [&alive, stamp, tab] {
        return stillOpen(alive) && alive->_tabGeneration == stamp && alive->_selectedTab == tab;
    };
    const PosText text = _text;
    try {
        auto read = _callbacks.onLookup(*action, code);
        EntityRows rows = co_await read;
        if (owns())
            alive->_tabRows.insert(tab, std::move(rows));
    } catch (const PosSessionExpiredException &) {
        if (stillOpen(alive))
            emit alive->sessionEnded();
        co_return;
    } catch (const std::exception &error) {
        if (owns())
            alive->_tabError = text.message(error);
    }
    if (!owns())
        co_return;
    _tabLoading = false;
    emit changed();
}

// --- the sub-record dialogs -------------------------------------------------------------------------------

EntityFields _EntityFormDialogState::_tabDialogFields(int tab, const EntityRow &row) const
{
    const bool isNewRecord = row.isEmpty();
    const auto from = [&row](std::initializer_list<const char *> keys) {
        QStringList names;
        for (const char *key : keys)
            names << QString::fromLatin1(key);
        return firstFilledAsIs(row, names);
    };
    // A key with the row's value, or the value of a new record.
    EntityFields fields{{QStringLiteral("Entidade"), _entityCode()}};
    const auto add = [&](const char *key, std::initializer_list<const char *> keys, const QString &fresh = {}) {
        fields.append({QString::fromLatin1(key), isNewRecord ? fresh : from(keys)});
    };
    switch (tab) {
    case 1:
        if (!isNewRecord)
            add("Contacto", {"Contacto", "Codigo_Contacto", "Codigo"});
        add("Nome", {"Nome", "Nome_Contacto"});
        add("Observacoes", {"Observacoes", "Nota"});
        add("Sistema", {"Sistema"});
        add("Data", {"Data"});
        break;
    case 9:
        add("Morada", {"Morada"});
        break;
    case 2:
        if (!isNewRecord)
            add("Codigo_Morada", {"Codigo_Morada"});
        add("Nome", {"Nome"});
        add("Contribuinte", {"Contribuinte"});
        add("Tipo_Morada", {"Tipo_Morada"}, QStringLiteral("Se"));
        add("Codigo", {"Codigo"});
        add("GLN", {"GLN"});
        add("GLN_Entrega", {"GLN_Entrega", "GLN.Entrega"});
        add("Correspondencia", {"Correspondencia"}, QStringLiteral("true"));
        add("Morada", {"Morada", "Morada1"});
        add("Numero", {"Numero", "N"});
        add("Morada2", {"Morada2"});
        add("Localidade", {"Localidade"});
        add("Pais", {"Pais"}, text(QStringLiteral("Pais")));
        add("Estado", {"Estado"});
        add("Municipio", {"Municipio"});
        add("Codigo_Postal", {"Codigo_Postal", "CP"});
        add("Descricao_Postal", {"Descricao_Postal"});
        add("Vendedor", {"Vendedor"});
        add("Comissionista", {"Comissionista"});
        add("Vendedor_Percentagem", {"Vendedor_Percentagem", "Vendedor.Percentagem"}, QStringLiteral("0"));
        add("Comissionista_Percentagem", {"Comissionista_Percentagem", "Comissionista.Percentagem"}, QStringLiteral("0"));
        add("X", {"X", "x"});
        add("Y", {"Y", "y"});
        add("Data", {"Data"});
        add("Sistema", {"Sistema"});
        break;
    default:
        break;
    }
    return fields;
}

QCoro::Task<SxLookups> _EntityFormDialogState::_tabDialogLookups(int tab, EntityFields fields)
{
    SxLookups lookups;
    if (tab != 2)
        co_return lookups;
    const QString country = entityRowValue(fields, QStringLiteral("Pais")).value_or(QString()).trimmed();
    const QString state = entityRowValue(fields, QStringLiteral("Estado")).value_or(QString()).trimmed();
    const QString code = _entityCode();
    const QString noDescription = _noDescription();
    const QList<_LookupValue> countries = _countries;
    QPointer<_EntityFormDialogState> alive(this);

    auto readOptions = _lookupRows(QStringLiteral("Entity.Address.Options"), code);
    const EntityRows options = co_await readOptions;
    if (!stillOpen(alive))
        co_return lookups;
    const EntityRow *optionsRow = nullptr;
    for (const EntityRow &row : options) {
        const bool complete = std::all_of(optionKeys().cbegin(), optionKeys().cend(), [&row](const QString &key) {
            return entityRowValue(row, QStringLiteral("Pode_") + key).has_value();
        });
        if (complete) {
            optionsRow = &row;
            break;
        }
    }
    QList<_LookupValue> &ready = lookups[QStringLiteral("_AddressOptionsReady")];
    QList<_LookupValue> &capabilities = lookups[QStringLiteral("_AddressCapabilities")];
    if (optionsRow) {
        ready.append({QStringLiteral("1"), QStringLiteral("1"), true});
        for (const QString &key : optionKeys())
            if (entityRowValue(*optionsRow, QStringLiteral("Pode_") + key) == QStringLiteral("1"))
                capabilities.append({key, key, true});
    }
    for (const QString &group : {QStringLiteral("Tipo_Morada"), QStringLiteral("Comissionista")}) {
        EntityRows grouped;
        for (const EntityRow &row : options)
            if (entityRowValue(row, QStringLiteral("Grupo")) == group)
                grouped.append(row);
        lookups.insert(group, _parseLookup(grouped, {QStringLiteral("Codigo")}, {QStringLiteral("Descricao")}));
    }
    lookups.insert(QStringLiteral("Pais"), describedLookupValues(countries, country, noDescription));

    const auto present = [&fields](const QString &key) {
        return entityRowValue(fields, key).value_or(QString()).trimmed();
    };
    auto stateRead = _lookups.read(CustomerLookupList::states, {.country = country});
    const QList<CustomerLookupEntry> states = co_await stateRead;
    if (!stillOpen(alive))
        co_return lookups;
    lookups.insert(QStringLiteral("Estado"), withCurrentValue(lookupValues(states), present(QStringLiteral("Estado"))));
    auto cityRead = alive->_lookups.read(CustomerLookupList::cities, {.country = country, .state = state});
    const QList<CustomerLookupEntry> cities = co_await cityRead;
    if (!stillOpen(alive))
        co_return lookups;
    lookups.insert(QStringLiteral("Municipio"),
                   withCurrentValue(lookupValues(cities), present(QStringLiteral("Municipio"))));
    auto sellerRead = alive->_lookupRows(QStringLiteral("Soap_Sx.Ver_Vendedores"), QString());
    const EntityRows sellers = co_await sellerRead;
    if (!stillOpen(alive))
        co_return lookups;
    lookups.insert(QStringLiteral("Vendedor"),
                   withCurrentValue(alive->_parseLookup(sellers, {QStringLiteral("Utilizador"), QStringLiteral("User"),
                                                                  QStringLiteral("Codigo"), QStringLiteral("Code")},
                                                        standardLabels),
                                    present(QStringLiteral("Vendedor"))));
    co_return lookups;
}

QCoro::Task<void> _EntityFormDialogState::_executeTab(int tab, QString verb, EntityFields values)
{
    const QString action = QStringLiteral("Soap_Sx.") + verb + u'_' + tabDialogTitle(tab);
    auto run = _callbacks.onExecute(action, _entityCode(), std::move(values));
    co_await run; // the rows of the answer are not used
}

QCoro::Task<void> _EntityFormDialogState::_openTabDialog(int tab, EntityRow row)
{
    if (!tabRowsEditable(tab) || _isNew || _tabDialogOpen || !_tabDialogShower)
        co_return;
    QPointer<_EntityFormDialogState> alive(this);
    _tabDialogOpen = true;
    const EntityFields fields = _tabDialogFields(tab, row);
    SxLookups lookups;
    try {
        auto read = _tabDialogLookups(tab, fields);
        lookups = co_await read;
    } catch (const PosSessionExpiredException &) {
        if (stillOpen(alive))
            emit alive->sessionEnded();
        co_return;
    }
    if (!stillOpen(alive))
        co_return;
    const bool isNewRecord = row.isEmpty();
    if (tab == 2
        && (lookups.value(QStringLiteral("_AddressOptionsReady")).isEmpty()
            || (!isNewRecord && entityRowValue(fields, QStringLiteral("Data")).value_or(QString()).isEmpty()))) {
        _tabDialogOpen = false;
        _tabError = _text.ui(QStringLiteral("addressFieldsRestricted"));
        emit changed();
        co_return;
    }

    // The jobs reach the form only while it is there; the dialog closes with the form.
    _SxEntityTabDialogState::Submit submit = [alive, tab, isNewRecord](EntityFields values) {
        if (!stillOpen(alive))
            return noJob();
        return alive->_executeTab(tab, isNewRecord ? QStringLiteral("Criar") : QStringLiteral("Alterar"), std::move(values));
    };
    _SxEntityTabDialogState::Delete remove = [alive, tab, row] {
        if (!stillOpen(alive))
            return noJob();
        return alive->_executeTab(tab, QStringLiteral("Eliminar"), row); // the row as it was read
    };
    const bool canDelete = !isNewRecord && entityRowValue(row, QStringLiteral("Sistema")) != QStringLiteral("1");
    // Deleted later: the dialog's own save may still be inside the signal that ended the wait.
    auto *dialog = new _SxEntityTabDialogState(tabDialogTitle(tab), fields, lookups, canDelete, std::move(submit),
                                               std::move(remove), _text);
    connect(dialog, &_SxEntityTabDialogState::sessionEnded, this, &_EntityFormDialogState::sessionEnded);
    auto show = _tabDialogShower(dialog);
    const bool done = co_await show;
    const bool sent = dialog->sentJob();
    dialog->close();
    dialog->deleteLater();
    if (!alive)
        co_return;
    _tabDialogOpen = false;
    // After a save or a delete the server's rows may differ, also when it failed as far as we know.
    if ((!done && !sent) || !_open)
        co_return;
    _tabRows.remove(tab);
    emit changed();
    auto reread = _loadTab(tab);
    co_await reread;
}
