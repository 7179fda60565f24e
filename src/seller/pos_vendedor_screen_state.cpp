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
// A failure text of ours followed by the server's reason for refusing, when it gave one.
QString withReason(const QString &failure, const QString &reason)
{
    return reason.isEmpty() ? failure : failure + u' ' + reason;
}

// The reason a server gave in a reply that refuses the write; "" when it refused nothing or said no more.
QString refusalReason(const std::optional<QString> &reply)
{
    return reply ? VendorReplies::_refusal(*reply).value_or(QString()) : QString();
}

// Owns its service for as long as the read runs.
QCoro::Task<std::optional<AppConfig>> loadConfiguration()
{
    const ConfigService service;
    co_return co_await service.load();
}
} // namespace

QCoro::Task<bool> _VendorPendingAnswer::wait(std::shared_ptr<_VendorPendingAnswer> self)
{
    if (self->answer)
        co_return *self->answer;
    co_return co_await qCoro(self.get(), &_VendorPendingAnswer::finished);
}

_PosVendedorScreenState::_PosVendedorScreenState(GlobalData session, PosText text, QUrl taxIdRegister,
                                                 QObject *parent)
    : QObject(parent), _session(std::move(session)), _text(std::move(text)),
      _taxIdService(std::make_shared<EntityTaxIdService>(EntityTaxIdService::defaultTimeout, std::move(taxIdRegister))),
      _lookups(CustomerLookupService::Form::seller, CustomerLookupService::mobJobs(_session, &VendorReplies::_rows))
{
    _clientSearchTimer.setSingleShot(true);
    _clientSearchTimer.setInterval(searchDelay);
    _productSearchTimer.setSingleShot(true);
    _productSearchTimer.setInterval(searchDelay);
    _vatLookupTimer.setSingleShot(true);
    _vatLookupTimer.setInterval(vatLookupDelay);
    connect(&_clientSearchTimer, &QTimer::timeout, this, [this] { _searchClients(_clientSearchController); });
    connect(&_vatLookupTimer, &QTimer::timeout, this, [this] { _lookupVatEntity(_vatController.trimmed()); });
    connect(&_productSearchTimer, &QTimer::timeout, this, [this] { _searchProducts(_productSearchController); });
}

_PosVendedorScreenState::~_PosVendedorScreenState()
{
    _ended = true;
    _clientSearchTimer.stop();
    _productSearchTimer.stop();
    _vatLookupTimer.stop();
}

void _PosVendedorScreenState::_update()
{
    emit changed();
}

// ---- Access and sections

bool _PosVendedorScreenState::_canUseVendedor(const GlobalData &session)
{
    return PosAccessPolicy::allows(PosTerminal::vendedor, session.nivel(), session.posFlag(), session.vendedor());
}

QString _PosVendedorScreenState::companyCountry() const
{
    const QString country = _session.pais().trimmed().toUpper();
    return country.isEmpty() ? QStringLiteral("PT") : country;
}

void _PosVendedorScreenState::start()
{
    const QString pais = _session.pais().trimmed();
    if (!pais.isEmpty())
        _country = pais;
    _loadLookups();
}

void _PosVendedorScreenState::showSection(_VendorSection section)
{
    _section = section;
    _update();
}

void _PosVendedorScreenState::_goBack()
{
    _section = _section == _VendorSection::encomenda ? _VendorSection::criarEntidade : _VendorSection::menu;
    _status.reset();
    _update();
}

void _PosVendedorScreenState::_sair()
{
    emit exitRequested();
}

// ---- Customer search and choice

void _PosVendedorScreenState::setClientSearchText(const QString &text)
{
    _clientSearchController = text;
    _clientSearchTimer.stop();
    ++_clientSearchGeneration;
    _clientSearchTimer.start();
}

void _PosVendedorScreenState::_submitClientSearch(const QString &text)
{
    _clientSearchTimer.stop();
    if (_loadingClients && _clientSearchQuery == text.trimmed().toLower())
        return;
    _searchClients(text);
}

QCoro::Task<void> _PosVendedorScreenState::_searchClients(QString text, bool keepStatus)
{
    QPointer<_PosVendedorScreenState> alive(this);
    const int generation = ++_clientSearchGeneration;
    const QString query = text.trimmed();
    if (query.size() < 2) {
        _clientSearchQuery.reset();
        _loadingClients = false;
        _clients.clear();
        _update();
        co_return;
    }
    _clientSearchQuery = query.toLower();
    _loadingClients = true;
    if (!keepStatus)
        _status.reset();
    _update();
    try {
        const auto reply = co_await PosService::searchEntities(_session, query);
        if (!alive || generation != _clientSearchGeneration)
            co_return;
        _clients = reply ? _parseEntities(*reply) : QList<_VendorEntity>();
        _loadingClients = false;
        _clientSearchQuery.reset();
        _update();
    } catch (const PosSessionExpiredException &) {
        co_return; // the transport has gone back to the login
    } catch (const std::exception &error) {
        if (!alive || generation != _clientSearchGeneration)
            co_return;
        qCInfo(lcSeller) << "customer search failed:" << errorText(error);
        _clients.clear();
        _loadingClients = false;
        _clientSearchQuery.reset();
        _status = _text.literal(QStringLiteral("Não foi possível pesquisar clientes."));
        _update();
    }
}

QList<_VendorEntity> _PosVendedorScreenState::_parseEntities(const QString &reply)
{
    QList<_VendorEntity> out;
    for (const auto &row : entitySearchRows(reply).fields()) {
        auto entity = _VendorEntity::fromRow(row);
        if (entity.code.isEmpty() || entity.name.isEmpty())
            continue;
        out.append(std::move(entity));
        if (out.size() == maxClients)
            break;
    }
    return out;
}

QCoro::Task<void> _PosVendedorScreenState::_selectClient(_VendorEntity row)
{
    QPointer<_PosVendedorScreenState> alive(this);
    // Only the customer tapped last may fill the form: an earlier choice whose reply comes late is dropped.
    const int choice = ++_clientChoiceGeneration;
    _loadingClients = true;
    _status = _text.literal(QStringLiteral("A carregar os dados completos de {p0}..."), {{QStringLiteral("p0"), row.name}});
    _update();

    std::optional<_VendorEntity> detail;
    bool unusable = false;
    try {
        const auto reply = co_await PosService::readEntityDetail(_session, row.code);
        if (!alive || choice != _clientChoiceGeneration)
            co_return;
        if (reply && !_isFault(*reply)) {
            const auto records = _parseEntities(*reply);
            if (records.isEmpty())
                unusable = true;
            else {
                const auto same = std::find_if(records.begin(), records.end(),
                                               [&](const _VendorEntity &e) { return e.code == row.code; });
                detail = same != records.end() ? *same : records.first();
            }
        }
    } catch (const PosSessionExpiredException &) {
        co_return;
    } catch (const std::exception &error) {
        if (!alive || choice != _clientChoiceGeneration)
            co_return;
        qCInfo(lcSeller) << "customer record not read:" << errorText(error);
    }
    if (!detail) {
        _loadingClients = false;
        _status = _text.literal(unusable ? QStringLiteral("O servidor não devolveu os dados completos do cliente.")
                                         : QStringLiteral("Não foi possível carregar os dados completos do cliente."));
        _update();
        co_return;
    }

    const _VendorEntity customer = row.mergedWith(*detail);
    const QString country = customer.country.isEmpty() ? _country : customer.country;
    const bool blankTaxId = customer.vatNumber.trimmed().isEmpty();
    const bool portuguese = EntityTaxIdService::countryCode(country) == u"PT";
    const QString taxId = blankTaxId && portuguese ? QStringLiteral("999999990") : customer.vatNumber;

    _clientCode = customer.code;
    _clientName = customer.name;
    _nameController = customer.name;
    _aliasController = customer.alias;
    _vatController = taxId;
    if (!country.isEmpty())
        _country = country;
    if (!customer.activity.isEmpty())
        _activity = customer.activity;
    _color = customer.color;
    _addressController = customer.address;
    _numberController = customer.number;
    _localityController = customer.district;
    _stateController = customer.state;
    _cityController = customer.city;
    _stateCode.clear();
    _cityCode.clear();
    _states.clear();
    _cities.clear();
    _zipCodeController = customer.zipCode;
    _zipDescriptionController = customer.zip;
    _contactController = customer.contact;
    _phoneController = customer.phone;
    _mobileController = customer.mobile;
    _emailController = customer.email;
    _notesController = customer.note;
    _stateRegistrationController.clear();
    _municipalRegistrationController.clear();
    _addresses.clear();
    _addressCode.reset();
    _clients.clear();
    _products.clear();
    ++_productSearchGeneration; // a product search for the earlier customer no longer fills the list
    _loadingProducts = false;
    _lines.clear();
    _productSearchController.clear();
    _closeSummary.reset();
    _loadingClients = false;
    _status = _text.literal(QStringLiteral("Pode alterar os dados do cliente."));
    _section = _VendorSection::criarEntidade;
    _update();

    _onVatEdited(/*countryChanged*/ true);
    if (blankTaxId && portuguese && !customer.name.trimmed().isEmpty()) {
        _vatMatchName = customer.name.trimmed();
        _update();
    }
    auto states = _loadStates();
    co_await states;
    if (!alive || choice != _clientChoiceGeneration)
        co_return;
    co_await _loadAddresses();
}

QCoro::Task<void> _PosVendedorScreenState::_loadAddresses()
{
    if (_clientCode == u"0")
        co_return;
    QPointer<_PosVendedorScreenState> alive(this);
    const QString code = _clientCode;
    const int choice = _clientChoiceGeneration;
    QList<_VendorAddress> addresses;
    try {
        const auto reply = co_await PosService::readEntityAddresses(_session, code);
        if (!alive || code != _clientCode || choice != _clientChoiceGeneration)
            co_return;
        if (reply)
            addresses = _parseAddresses(*reply);
    } catch (const PosSessionExpiredException &) {
        co_return;
    } catch (const std::exception &error) {
        if (!alive || code != _clientCode || choice != _clientChoiceGeneration)
            co_return;
        qCInfo(lcSeller) << "customer addresses not read:" << errorText(error);
    }
    _addresses = addresses;
    _addressCode = addresses.isEmpty() ? std::nullopt : std::optional<QString>(addresses.first().code);
    _update();
}

QList<_VendorAddress> _PosVendedorScreenState::_parseAddresses(const QString &reply)
{
    QList<_VendorAddress> out;
    for (const auto &row : _rows(reply)) {
        auto address = _VendorAddress::fromRow(row);
        if (address.code.isEmpty())
            continue;
        out.append(std::move(address));
        if (out.size() == maxAddresses)
            break;
    }
    return out;
}

void _PosVendedorScreenState::chooseAddress(const QString &code)
{
    _addressCode = code;
    _update();
}

void _PosVendedorScreenState::_scheduleVatEntityLookup()
{
    _vatLookupTimer.stop();
    if (_vatController.trimmed().size() >= 2)
        _vatLookupTimer.start();
}

QCoro::Task<void> _PosVendedorScreenState::_lookupVatEntity(QString taxId)
{
    QPointer<_PosVendedorScreenState> alive(this);
    const int generation = ++_vatLookupGeneration;
    _lookingUpVat = true;
    _update();
    try {
        const auto reply = co_await PosService::searchEntities(_session, taxId);
        if (!alive || generation != _vatLookupGeneration)
            co_return;
        const auto records = reply ? _parseEntities(*reply) : QList<_VendorEntity>();
        const QString wanted = EntityTaxIdService::normalize(_country, taxId);
        std::optional<_VendorEntity> match;
        for (const auto &record : records)
            if (EntityTaxIdService::normalize(_country, record.vatNumber) == wanted) {
                match = record;
                break;
            }
        if (!match && records.size() == 1)
            match = records.first();
        _vatMatchName = match ? std::optional<QString>(match->name) : std::nullopt;
        _lookingUpVat = false;
        _update();
    } catch (const PosSessionExpiredException &) {
        co_return;
    } catch (const std::exception &error) {
        if (!alive || generation != _vatLookupGeneration)
            co_return;
        qCInfo(lcSeller) << "tax-id look-up failed:" << errorText(error);
        _vatMatchName.reset();
        _lookingUpVat = false;
        _update();
    }
}

// ---- Customer form

void _PosVendedorScreenState::setVatText(const QString &text)
{
    _vatController = text;
    _onVatEdited();
}

void _PosVendedorScreenState::_onVatEdited(bool countryChanged)
{
    if (!countryChanged && _vatController == _lastVatText)
        return; // a notice without a change of text (a cursor move)
    _lastVatText = _vatController;
    ++_vatEditGeneration;
    _vatResult.reset();
    _vatCheckedKey.reset();
    _vatCheck.reset();
    _checkingVat = false;
    _vatMatchName.reset();
    _lookingUpVat = false;
    _update();
    _scheduleVatEntityLookup();
}

void _PosVendedorScreenState::vatFocusLost()
{
    if (_section == _VendorSection::criarEntidade)
        _validateVat();
}

QString _PosVendedorScreenState::_vatKey() const
{
    return _country + u':' + _vatController.trimmed();
}

std::optional<EntityTaxIdStatus> _PosVendedorScreenState::vatStatus() const
{
    return _vatResult ? std::optional<EntityTaxIdStatus>(_vatResult->status()) : std::nullopt;
}

QCoro::Task<bool> _PosVendedorScreenState::_validateVat(bool force)
{
    if (!force && _vatCheck) {
        const auto pending = _vatCheck;
        co_return co_await pending->wait(pending);
    }
    const QString key = _vatKey();
    if (!force && _vatCheckedKey == key) {
        const auto status = vatStatus();
        co_return !(status == EntityTaxIdStatus::invalid || status == EntityTaxIdStatus::notRegistered);
    }
    QPointer<_PosVendedorScreenState> alive(this);
    const int generation = _vatEditGeneration;
    _checkingVat = !_vatController.trimmed().isEmpty();
    const auto pending = std::make_shared<_VendorPendingAnswer>();
    _vatCheck = pending;
    _update();

    const auto service = _taxIdService; // outlives the screen while the check runs
    const EntityTaxIdResult result = co_await service->validate(_country, _vatController);
    bool answer = false;
    if (alive && generation == _vatEditGeneration && key == _vatKey()) {
        _vatResult = result;
        _vatCheckedKey = key;
        if (_vatCheck == pending)
            _vatCheck.reset();
        _checkingVat = false;
        if (result.status() == EntityTaxIdStatus::checked) {
            if (_nameController.trimmed().isEmpty() && !result.name().trimmed().isEmpty())
                _nameController = result.name().trimmed();
            if (_addressController.trimmed().isEmpty() && !result.address().trimmed().isEmpty())
                _addressController = result.address().trimmed();
        }
        answer = result.status() != EntityTaxIdStatus::invalid && result.status() != EntityTaxIdStatus::notRegistered;
        _update();
    }
    pending->finish(answer);
    co_return answer;
}

bool _PosVendedorScreenState::canSave() const
{
    return !_busy && !_checkingVat && vatStatus() != EntityTaxIdStatus::invalid;
}

bool _PosVendedorScreenState::_isBrazilCountry(const QString &country)
{
    const QString code = country.trimmed().toUpper();
    return code == u"BR" || code == u"BRA" || code == u"BRASIL";
}

void _PosVendedorScreenState::chooseColor(const QString &value)
{
    _color = value;
    _update();
}

void _PosVendedorScreenState::_newClient()
{
    ++_clientChoiceGeneration; // a customer read still under way no longer applies
    ++_clientSearchGeneration; // nor does a search: its list ends with the new customer
    _clientSearchTimer.stop();
    _clientSearchQuery.reset();
    _loadingClients = false;
    _clientCode = QStringLiteral("0");
    _clientName.clear();
    _clientSearchController.clear();
    for (QString *field : {&_nameController, &_aliasController, &_vatController, &_addressController,
                           &_numberController, &_localityController, &_stateController, &_cityController,
                           &_zipCodeController, &_zipDescriptionController, &_contactController, &_phoneController,
                           &_mobileController, &_emailController, &_notesController, &_stateRegistrationController,
                           &_municipalRegistrationController})
        field->clear();
    _stateCode.clear();
    _cityCode.clear();
    _states.clear();
    _cities.clear();
    _country = companyCountry();
    _activity = QStringLiteral("00");
    _color = QStringLiteral("Green");
    _addressCode.reset();
    _clients.clear();
    _addresses.clear();
    _lines.clear();
    _closeSummary.reset();
    _status = _text.literal(QStringLiteral("Nova entidade."));
    _section = _VendorSection::criarEntidade;
    _update();
    _onVatEdited(/*countryChanged*/ true);
    _loadStates();
}

QCoro::Task<void> _PosVendedorScreenState::_saveClient()
{
    if (_busy)
        co_return;
    QPointer<_PosVendedorScreenState> alive(this);
    const bool valid = co_await _validateVat(/*force*/ true);
    if (!alive)
        co_return;
    if (!valid) {
        _status = _text.ui(QStringLiteral("taxIdInvalid"));
        _update();
        co_return;
    }
    if (_nameController.trimmed().isEmpty()) {
        _status = _text.ui(QStringLiteral("enterCustomerName"));
        _update();
        co_return;
    }
    // A save's reply names the customer only while that customer is still on the form.
    const int choice = _clientChoiceGeneration;
    _busy = true;
    _status = _text.ui(QStringLiteral("savingCustomer"));
    _update();

    _VendorEntity form;
    form.code = _clientCode.trimmed().isEmpty() ? QStringLiteral("0") : _clientCode;
    form.name = _nameController;
    form.alias = _aliasController;
    form.vatNumber = _vatController;
    form.country = _country;
    form.activity = _activity;
    form.color = _color;
    form.address = _addressController;
    form.number = _numberController;
    form.district = _localityController;
    form.state = _stateCode.trimmed().isEmpty() ? _stateController : _stateCode;
    form.city = _cityCode.trimmed().isEmpty() ? _cityController : _cityCode;
    form.zipCode = _zipCodeController;
    form.zip = _zipDescriptionController;
    form.contact = _contactController;
    form.phone = _phoneController;
    form.mobile = _mobileController;
    form.email = _emailController;
    form.note = _notesController;
    form.stateRegistration = _stateRegistrationController;
    form.municipalRegistration = _municipalRegistrationController;

    bool saved = false;
    QString code;
    QString reason;
    try {
        const auto reply = co_await PosService::saveEntity(_session, form);
        if (!alive)
            co_return;
        saved = reply && !_isFault(*reply);
        reason = refusalReason(reply);
        if (saved)
            code = VendorReplies::_firstResponseValue(
                *reply, {QStringLiteral("Entidade"), QStringLiteral("Entity"), QStringLiteral("Numero")});
    } catch (const PosSessionExpiredException &) {
        co_return;
    } catch (const std::exception &error) {
        if (!alive)
            co_return;
        qCInfo(lcSeller) << "customer not saved:" << errorText(error);
        saved = false;
    }
    _busy = false;
    _status = saved ? _text.ui(QStringLiteral("customerSaved"))
                    : withReason(_text.ui(QStringLiteral("customerSaveFailed")), reason);
    const bool sameCustomer = choice == _clientChoiceGeneration;
    if (saved && sameCustomer) {
        if (!code.isEmpty())
            _clientCode = code;
        if (_clientCode != u"0")
            _clientName = _nameController.trimmed();
    }
    _update();
    if (!saved || !sameCustomer)
        co_return;
    const QString taxId = _vatController.trimmed();
    auto refresh = _searchClients(taxId.isEmpty() ? _nameController : taxId, /*keepStatus*/ true);
    co_await refresh;
}

// ---- Form lists

QCoro::Task<QString> _PosVendedorScreenState::_lookupLanguage()
{
    QString language = _session.codigoLingua();
    try {
        const auto config = co_await loadConfiguration();
        if (config && !config->speechLocale.trimmed().isEmpty())
            language = config->speechLocale;
    } catch (const std::exception &error) {
        qCInfo(lcSeller) << "configuration not read for the lookup language:" << errorText(error);
    }
    co_return PosLocaleCatalog::normalizeLookupLanguageCode(language);
}

QList<_VendorLookup> _PosVendedorScreenState::_withCurrentLookup(QList<_VendorLookup> entries, const QString &value)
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

std::optional<_VendorLookup> _PosVendedorScreenState::_lookupByValue(const QList<_VendorLookup> &entries,
                                                                     const QString &value)
{
    const QString wanted = value.trimmed().toLower();
    for (const auto &entry : entries)
        if (entry.code.trimmed().toLower() == wanted || entry.label.trimmed().toLower() == wanted)
            return entry;
    return std::nullopt;
}

std::optional<_VendorLookup> _PosVendedorScreenState::_lookupByCode(const QList<_VendorLookup> &entries,
                                                                    const QString &code)
{
    for (const auto &entry : entries)
        if (entry.code.trimmed().compare(code.trimmed(), Qt::CaseInsensitive) == 0)
            return entry;
    return std::nullopt;
}

QString _PosVendedorScreenState::stateValue() const
{
    return _stateCode.trimmed().isEmpty() ? _stateController.trimmed() : _stateCode;
}

QCoro::Task<void> _PosVendedorScreenState::_loadLookups()
{
    if (!allowed())
        co_return;
    QPointer<_PosVendedorScreenState> alive(this);
    if (_country.trimmed().isEmpty())
        _country = companyCountry();
    _loadingLookups = true;
    _update();
    QList<_VendorLookup> countryEntries;
    QList<_VendorLookup> activityEntries;
    try {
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
    } catch (const PosSessionExpiredException &) {
        co_return;
    }
    if (!_allCountries) {
        const QString present = _country.trimmed().toUpper();
        countryEntries.removeIf([&](const _VendorLookup &e) { return e.code.trimmed().toUpper() != present; });
    }
    _countries = _withCurrentLookup(countryEntries, _country);
    activityEntries = _withCurrentLookup(activityEntries, _activity);
    std::stable_sort(activityEntries.begin(), activityEntries.end(), [](const _VendorLookup &a, const _VendorLookup &b) {
        return a.code.toLower() < b.code.toLower();
    });
    _activities = activityEntries;
    _loadingLookups = false;
    _update();
    co_await _loadStates();
}

QCoro::Task<void> _PosVendedorScreenState::_refreshCountries()
{
    if (_loadingLookups)
        co_return;
    QPointer<_PosVendedorScreenState> alive(this);
    _loadingLookups = true;
    _update();
    QList<_VendorLookup> entries;
    try {
        const QString language = co_await _lookupLanguage();
        if (!alive)
            co_return;
        // A failed read is an empty list: the operator is asked to try again.
        auto read = _lookups.read(CustomerLookupList::countries, {.language = language});
        entries = co_await read;
        if (!alive)
            co_return;
    } catch (const PosSessionExpiredException &) {
        co_return;
    }
    _allCountries = !entries.isEmpty();
    _countries = _withCurrentLookup(entries, _country);
    _loadingLookups = false;
    _update();
    emit snack(_text.ui(QStringLiteral("country")) + QStringLiteral(": ")
               + (entries.isEmpty() ? _text.ui(QStringLiteral("retry")) : QString::number(entries.size())));
}

void _PosVendedorScreenState::_applyLookup(LookupSlot slot, const QList<_VendorLookup> &entries)
{
    // A failed read gives no entries: none is chosen and the text stays as it was.
    const auto found = _lookupByValue(entries, slot.code.trimmed().isEmpty() ? slot.text : slot.code);
    slot.entries = entries;
    slot.code = found ? found->code : QString();
    if (found)
        slot.text = found->label;
    slot.loading = false;
    _update();
}

QCoro::Task<void> _PosVendedorScreenState::_loadStates()
{
    QPointer<_PosVendedorScreenState> alive(this);
    const QString country = _country.trimmed();
    if (country.isEmpty()) {
        _states.clear();
        _cities.clear();
        _loadingStates = false;
        _loadingCities = false;
        _update();
        co_return;
    }
    const int choice = _clientChoiceGeneration;
    _loadingStates = true;
    _states.clear();
    _cities.clear();
    _loadingCities = false;
    _update();
    QList<_VendorLookup> entries;
    try {
        auto read = _lookups.read(CustomerLookupList::states, {.country = country});
        entries = co_await read;
    } catch (const PosSessionExpiredException &) {
        co_return;
    }
    // A reply for another country, or for a customer no longer chosen, is dropped.
    if (!alive || _country.trimmed() != country || choice != _clientChoiceGeneration)
        co_return;
    _applyLookup({_states, _stateCode, _stateController, _loadingStates}, entries);
    if (!_stateController.trimmed().isEmpty())
        co_await _loadCities();
}

QCoro::Task<void> _PosVendedorScreenState::_loadCities()
{
    QPointer<_PosVendedorScreenState> alive(this);
    const QString country = _country.trimmed();
    const QString state = stateValue();
    if (country.isEmpty() || state.trimmed().isEmpty()) {
        _cities.clear();
        _cityCode.clear();
        _loadingCities = false;
        _update();
        co_return;
    }
    const int choice = _clientChoiceGeneration;
    _loadingCities = true;
    _cities.clear();
    _update();
    QList<_VendorLookup> entries;
    try {
        auto read = _lookups.read(CustomerLookupList::cities, {.country = country, .state = state});
        entries = co_await read;
    } catch (const PosSessionExpiredException &) {
        co_return;
    }
    if (!alive || _country.trimmed() != country || stateValue() != state || choice != _clientChoiceGeneration)
        co_return;
    _applyLookup({_cities, _cityCode, _cityController, _loadingCities}, entries);
}

void _PosVendedorScreenState::chooseCountry(const QString &code)
{
    _country = code;
    _stateCode.clear();
    _cityCode.clear();
    _stateController.clear();
    _cityController.clear();
    _states.clear();
    _cities.clear();
    _update();
    _onVatEdited(/*countryChanged*/ true);
    _validateVat();
    _loadStates();
}

void _PosVendedorScreenState::chooseActivity(const QString &code)
{
    _activity = code;
    _update();
}

void _PosVendedorScreenState::chooseState(const QString &code)
{
    const auto entry = _lookupByCode(_states, code);
    _stateCode = code;
    _stateController = entry ? entry->label : code;
    _cityCode.clear();
    _cityController.clear();
    _cities.clear();
    _update();
    _loadCities();
}

void _PosVendedorScreenState::chooseCity(const QString &code)
{
    const auto entry = _lookupByCode(_cities, code);
    _cityCode = code;
    _cityController = entry ? entry->label : code;
    _update();
}

// ---- Order of the chosen customer

void _PosVendedorScreenState::_startRequest()
{
    if (!hasClient())
        return;
    _closeSummary.reset();
    _status.reset();
    _section = _VendorSection::encomenda;
    _update();
}

void _PosVendedorScreenState::setProductSearchText(const QString &text)
{
    _productSearchController = text;
    _productSearchTimer.stop();
    _productSearchTimer.start();
}

void _PosVendedorScreenState::submitProductSearch(const QString &text)
{
    _productSearchController = text;
    _searchProducts(text);
}

QCoro::Task<void> _PosVendedorScreenState::_searchProducts(QString text)
{
    QPointer<_PosVendedorScreenState> alive(this);
    // Numbered: a slow reply for an older text must not fill the list under a newer one.
    const int generation = ++_productSearchGeneration;
    const QString query = text.trimmed();
    if (query.size() < 2 || !hasClient()) {
        _products.clear();
        _loadingProducts = false;
        _update();
        co_return;
    }
    _loadingProducts = true;
    _update();
    try {
        const auto reply = co_await PosService::searchProdutos(_session, _clientCode, query);
        if (!alive || generation != _productSearchGeneration)
            co_return;
        _products = reply ? _parseProducts(*reply) : QList<ProdutoPos>();
        _loadingProducts = false;
        _update();
    } catch (const PosSessionExpiredException &) {
        co_return;
    } catch (const std::exception &error) {
        if (!alive || generation != _productSearchGeneration)
            co_return;
        qCInfo(lcSeller) << "product search failed:" << errorText(error);
        _products.clear();
        _loadingProducts = false;
        _status = _text.literal(QStringLiteral("Não foi possível pesquisar produtos."));
        _update();
    }
}

QList<ProdutoPos> _PosVendedorScreenState::_parseProducts(const QString &reply)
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
        if (product.referencia().isEmpty() || product.descricao().isEmpty())
            continue;
        out.append(std::move(product));
        if (out.size() == maxProducts)
            break;
    }
    return out;
}

QCoro::Task<void> _PosVendedorScreenState::_prepareAndSendProduct(ProdutoPos product)
{
    if (_busy)
        co_return;
    _productSearchController = product.referencia();
    _priceController = product.precoVenda().trimmed().replace(u',', u'.');
    _update();
    co_await _sendProduct(std::move(product));
}

QCoro::Task<void> _PosVendedorScreenState::_sendProduct(ProdutoPos product)
{
    if (!hasClient()) {
        _status = _text.literal(QStringLiteral("Escolha o cliente antes de lançar."));
        _update();
        co_return;
    }
    if (!_addressCode || _addressCode->trimmed().isEmpty()) {
        _status = _text.literal(QStringLiteral("Escolha a morada do cliente."));
        _update();
        co_return;
    }
    QPointer<_PosVendedorScreenState> alive(this);
    // The reply belongs to this customer: it adds its line only while the customer is still the chosen one.
    const int choice = _clientChoiceGeneration;
    _busy = true;
    _status = _text.literal(QStringLiteral("A lançar {p0}..."), {{QStringLiteral("p0"), product.descricao()}});
    _update();
    const QString price = _priceController.trimmed().isEmpty() ? product.precoVenda().trimmed() : _priceController.trimmed();
    const _VendorLine line{product.referencia(), product.descricao(), _quantityController, price, _unit};
    bool sent = false;
    QString reason;
    try {
        const PosOrderLine order{.entity = _clientCode,
                                 .address = *_addressCode,
                                 .product = line.product,
                                 .quantity = line.quantity,
                                 .price = price,
                                 .unit = _unit,
                                 .discount = _discountController};
        auto send = PosService::saveRequest(_session, order);
        const auto reply = co_await send;
        if (!alive)
            co_return;
        sent = reply && !_isFault(*reply);
        reason = refusalReason(reply);
    } catch (const PosSessionExpiredException &) {
        co_return;
    } catch (const std::exception &error) {
        if (!alive)
            co_return;
        qCInfo(lcSeller) << "order line not sent:" << errorText(error);
    }
    _busy = false;
    if (choice == _clientChoiceGeneration) {
        if (sent)
            _lines.append(line);
        _status = sent ? _text.literal(QStringLiteral("Linha lançada."))
                       : withReason(_text.literal(QStringLiteral("Não foi possível lançar a linha.")), reason);
    }
    _update();
}

QCoro::Task<void> _PosVendedorScreenState::_closeRequest()
{
    if (!_addressCode || _addressCode->trimmed().isEmpty())
        co_return;
    QPointer<_PosVendedorScreenState> alive(this);
    const int choice = _clientChoiceGeneration;
    _busy = true;
    _status = _text.literal(QStringLiteral("A fechar encomenda..."));
    _update();
    std::optional<QString> reply;
    QString reason;
    try {
        reply = co_await PosService::closeRequest(_session, _clientCode, *_addressCode);
        if (!alive)
            co_return;
        reason = refusalReason(reply);
        if (reply && _isFault(*reply))
            reply.reset();
    } catch (const PosSessionExpiredException &) {
        co_return;
    } catch (const std::exception &error) {
        if (!alive)
            co_return;
        qCInfo(lcSeller) << "order not closed:" << errorText(error);
        reply.reset();
    }
    _busy = false;
    if (choice == _clientChoiceGeneration) {
        if (reply) {
            _status = _text.ui(QStringLiteral("orderClosed"));
            _lines.clear();
            _closeSummary = _summarizeCloseResponse(*reply);
        } else {
            _status = withReason(_text.literal(QStringLiteral("Não foi possível fechar a encomenda.")), reason);
        }
    }
    _update();
}

QString _PosVendedorScreenState::_summarizeCloseResponse(const QString &reply)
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
