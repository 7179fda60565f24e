/*
 * Holds the text of the customer form, checks its tax id and saves the customer. An edit of the
 * tax id passes through `_onVatEdited`, which voids the earlier check; `_validateVat` asks the
 * tax-id service and keeps its answer under a key of country and tax id; `_saveClient` forces a
 * new check before it sends anything. A new customer whose save gets no answer goes on to
 * `_readBackUnansweredSave`. The busy flag, the status text, the country and the customer's code
 * and name lie in the screen state, shared with the search, the lookups and the cart. The screen
 * can go away during a wait, so the coroutines test a QPointer to it before they touch a member
 * again.
 */
#include "pos_vendedor_customer_form_state.h"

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

using VendorReplies::withReason;
using VendorReplies::refusalReason;


PosVendedorCustomerFormState::PosVendedorCustomerFormState(_PosVendedorScreenState &state) : _state(state)
{
}

PosVendedorCustomerFormState::~PosVendedorCustomerFormState() = default;

void PosVendedorCustomerFormState::setVatText(const QString &text)
{
    _vatController = text;
    _onVatEdited();
}

// Drops what was known of the former tax id and restarts the delay of the customer look-up.
// `countryChanged` forces this for an unchanged text: the same number has to be checked again
// under another country.
void PosVendedorCustomerFormState::_onVatEdited(bool countryChanged)
{
    if (!countryChanged && _vatController == _lastVatText)
        return; // a notice without a change of text (a cursor move)
    _lastVatText = _vatController;
    // A check still waiting for its reply finds this number changed and leaves its result out of
    // the form.
    ++_vatEditGeneration;
    _vatResult.reset();
    _vatCheckedKey.reset();
    // The next caller starts a check of its own instead of joining the one for the old text.
    // Callers already waiting hold their own pointer to that answer.
    _vatCheck.reset();
    _checkingVat = false;
    _state.customers()._forgetVatMatch();
    _state._update();
    _state.customers()._scheduleVatEntityLookup();
}

// The task is dropped on purpose: a QCoro task runs from the call on, and its result reaches the
// screen through `_vatResult`.
void PosVendedorCustomerFormState::vatFocusLost()
{
    if (_state._section == _VendorSection::criarEntidade)
        _validateVat();
}

// Country "PT" and text " 123 " give "PT:123": spaces around the number cause no second check,
// another country does.
QString PosVendedorCustomerFormState::_vatKey() const
{
    return _state._country + u':' + _vatController.trimmed();
}

std::optional<EntityTaxIdStatus> PosVendedorCustomerFormState::vatStatus() const
{
    return _vatResult ? std::optional<EntityTaxIdStatus>(_vatResult->status()) : std::nullopt;
}

// Without `force` a caller joins the check under way or takes the answer kept for the same key;
// with it the service is asked in any case. False means invalid, not registered, or changed while
// the check ran; other statuses give true.
QCoro::Task<bool> PosVendedorCustomerFormState::_validateVat(bool force)
{
    if (!force && _vatCheck) {
        // The local copy keeps the shared answer alive when an edit resets `_vatCheck` during the
        // wait.
        const auto pending = _vatCheck;
        co_return co_await pending->wait(pending);
    }
    const QString key = _vatKey();
    if (!force && _vatCheckedKey == key) {
        const auto status = vatStatus();
        co_return !(status == EntityTaxIdStatus::invalid || status == EntityTaxIdStatus::notRegistered);
    }
    QPointer<_PosVendedorScreenState> alive(&_state);
    const int generation = _vatEditGeneration;
    // An empty tax id also goes to the service, but without a progress mark and without disabling
    // the save button.
    _checkingVat = !_vatController.trimmed().isEmpty();
    const auto pending = std::make_shared<_VendorPendingAnswer>();
    _vatCheck = pending;
    _state._update();

    const auto service = _state.taxIdServiceRef(); // outlives the screen while the check runs
    const EntityTaxIdResult result = co_await service->validate(_state._country, _vatController);
    // Stays false when the text or the country changed during the wait: the result then says
    // nothing about the tax id now on the form.
    bool answer = false;
    if (alive && generation == _vatEditGeneration && key == _vatKey()) {
        _vatResult = result;
        _vatCheckedKey = key;
        // A forced check may have put its own pending answer here meanwhile; an older check that
        // ends first must leave that one in place.
        if (_vatCheck == pending)
            _vatCheck.reset();
        _checkingVat = false;
        if (result.status() == EntityTaxIdStatus::checked) {
            // Only blank fields are filled, so a name or address the operator typed is kept.
            if (_nameController.trimmed().isEmpty() && !result.name().trimmed().isEmpty())
                _nameController = result.name().trimmed();
            if (_addressController.trimmed().isEmpty() && !result.address().trimmed().isEmpty())
                _addressController = result.address().trimmed();
        }
        answer = result.status() != EntityTaxIdStatus::invalid && result.status() != EntityTaxIdStatus::notRegistered;
        _state._update();
    }
    // Also reached when the result was dropped or the screen is gone, since callers that joined
    // would otherwise wait on. It uses local values only for that reason.
    pending->finish(answer);
    co_return answer;
}

// An unchecked or unregistered tax id leaves the button enabled; the forced check in `_saveClient`
// decides about it then.
bool PosVendedorCustomerFormState::canSave() const
{
    return !_state._busy && !_saveRunning && !_checkingVat && vatStatus() != EntityTaxIdStatus::invalid;
}

// Accepts two codes and the Portuguese name in any letter case: " br " is true, "Brazil" is false.
bool PosVendedorCustomerFormState::_isBrazilCountry(const QString &country)
{
    const QString code = country.trimmed().toUpper();
    return code == u"BR" || code == u"BRA" || code == u"BRASIL";
}

void PosVendedorCustomerFormState::chooseColor(const QString &value)
{
    _color = value;
    _state._update();
}

void PosVendedorCustomerFormState::_newClient()
{
    // Comes first because it raises the choice number, so replies still on their way for the
    // former customer cannot fill the emptied form.
    _state.customers()._forgetCustomer();
    // "0" marks a customer that has no code yet: `_loadAddresses` skips it, and an unanswered save
    // of it is read back.
    _state._clientCode = QStringLiteral("0");
    _state._clientName.clear();
    for (QString *field : {&_nameController, &_aliasController, &_vatController, &_addressController,
                           &_numberController, &_localityController, &_zipCodeController, &_zipDescriptionController,
                           &_contactController, &_phoneController, &_mobileController, &_emailController,
                           &_notesController, &_stateRegistrationController, &_municipalRegistrationController})
        field->clear();
    _state.lookups()._reset();
    _state._country = _state.companyCountry();
    _color = QStringLiteral("Green");
    _state.cart()._forgetLines();
    _state._status = _state.text().literal(QStringLiteral("Nova entidade."));
    _state._section = _VendorSection::criarEntidade;
    _state._update();
    // The field was cleared directly and may have been empty before. Without the flag the equal
    // text would end the call early and the old check result would stay.
    _onVatEdited(/*countryChanged*/ true);
    _state.lookups()._loadStates();
}

// Runs in the order check, name test, request, message, refresh of the list. The record is built
// after the check, so a name or address filled in by the check is sent too.
QCoro::Task<void> PosVendedorCustomerFormState::_saveClient()
{
    if (_state._busy || _saveRunning)
        co_return;
    QPointer<_PosVendedorScreenState> alive(&_state);
    _saveRunning = true; // the check's wait; `_busy` holds the rest of the save
    const bool valid = co_await _validateVat(/*force*/ true);
    if (!alive)
        co_return;
    // There is no wait between here and the raising of `_busy`, so no second save can start
    // between the two flags.
    _saveRunning = false;
    if (!valid) {
        _state._status = _state.text().ui(QStringLiteral("taxIdInvalid"));
        _state._update();
        co_return;
    }
    // Tested after the check, which may just have supplied the name.
    if (_nameController.trimmed().isEmpty()) {
        _state._status = _state.text().ui(QStringLiteral("enterCustomerName"));
        _state._update();
        co_return;
    }
    // A save's reply names the customer only while that customer is still on the form.
    const int choice = _state.customers()._clientChoiceGeneration;
    _state._busy = true;
    _state._status = _state.text().ui(QStringLiteral("savingCustomer"));
    _state._update();

    _VendorEntity form;
    // An empty code is sent as "0", and the test for an unanswered new customer below relies on
    // that.
    form.code = _state._clientCode.trimmed().isEmpty() ? QStringLiteral("0") : _state._clientCode;
    form.name = _nameController;
    form.alias = _aliasController;
    form.vatNumber = _vatController;
    form.country = _state._country;
    form.activity = _state.lookups()._activity;
    form.color = _color;
    form.address = _addressController;
    form.number = _numberController;
    form.district = _localityController;
    // The code goes before the text: code "11" with text "Lisboa" sends "11", while a text that
    // matched no entry is sent as it stands. The city follows the same rule.
    form.state = _state.lookups()._stateCode.trimmed().isEmpty() ? _state.lookups()._stateController : _state.lookups()._stateCode;
    form.city = _state.lookups()._cityCode.trimmed().isEmpty() ? _state.lookups()._cityController : _state.lookups()._cityCode;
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
    bool unanswered = false;
    QString code;
    QString reason;
    try {
        const auto reply = co_await PosService::saveEntity(_state.session(), form);
        if (!alive)
            co_return;
        // A reply that is no fault means saved, a fault means refused with its reason, and no
        // reply leaves the outcome open.
        saved = reply && !_isFault(*reply);
        unanswered = !reply; // the request may have reached the server and made the customer
        reason = refusalReason(reply);
        if (saved)
            code = VendorReplies::_firstResponseValue(
                *reply, {QStringLiteral("Entidade"), QStringLiteral("Entity"), QStringLiteral("Numero")});
    } catch (const std::exception &error) {
        if (!alive)
            co_return;
        qCInfo(lcSeller) << "customer not saved:" << errorText(error);
        saved = false;
    }
    if (unanswered && form.code == u"0") {
        // A new customer: saving it again could make it twice. What the server holds decides.
        auto readBack = _readBackUnansweredSave(choice);
        // `_busy` is still raised here and is lowered by the read-back after its own reply, so the
        // operator cannot send the customer again in between.
        co_await readBack;
        co_return;
    }
    _state._busy = false;
    _state._status = saved ? _state.text().ui(QStringLiteral("customerSaved"))
                    : unanswered ? _state.text().ui(QStringLiteral("customerSaveUnanswered"))
                    : withReason(_state.text().ui(QStringLiteral("customerSaveFailed")), reason);
    // When another customer was chosen during the save, the outcome is still shown, but that
    // customer's code and name are left alone.
    const bool sameCustomer = choice == _state.customers()._clientChoiceGeneration;
    if (saved && sameCustomer) {
        // A reply that names no code must not erase the one the customer already has.
        if (!code.isEmpty())
            _state._clientCode = code;
        if (_state._clientCode != u"0")
            _state._clientName = _nameController.trimmed();
    }
    _state._update();
    if (!saved || !sameCustomer)
        co_return;
    const QString taxId = _vatController.trimmed();
    auto refresh = _state.customers()._searchClients(taxId.isEmpty() ? _nameController : taxId, /*keepStatus*/ true);
    co_await refresh;
}

QCoro::Task<void> PosVendedorCustomerFormState::_readBackUnansweredSave(int choice)
{
    QPointer<_PosVendedorScreenState> alive(&_state);
    // Copied before the wait, because the fields can be edited while the server is read; search
    // and comparison must use the same values.
    const QString taxId = _vatController.trimmed();
    const QString name = _nameController.trimmed();
    const QString query = taxId.isEmpty() ? name : taxId;
    _state._status = _state.text().ui(QStringLiteral("customerSaveChecking"));
    _state._update();
    std::optional<QList<_VendorEntity>> held; // none: the server could not be read either
    try {
        const auto reply = co_await PosService::searchEntities(_state.session(), query);
        if (!alive)
            co_return;
        if (reply && !_isFault(*reply))
            held = PosVendedorCustomerSearchState::_parseEntities(*reply);
    } catch (const std::exception &error) {
        if (!alive)
            co_return;
        qCInfo(lcSeller) << "customers not read back:" << errorText(error);
    }
    // Lowered before the customer is compared, so that both ways out leave the screen usable.
    _state._busy = false;
    if (choice != _state.customers()._clientChoiceGeneration) {
        _state._update(); // another customer is on the form now
        co_return;
    }
    // The customer this save made: the same tax id, or without one the same name.
    std::optional<_VendorEntity> made;
    // With tax id "123" only a record with that tax id counts, and an equal name alone is not
    // enough. A record with code "0" is passed over, as it would leave the customer marked as new.
    for (const _VendorEntity &entity : held.value_or(QList<_VendorEntity>())) {
        const bool same = taxId.isEmpty() ? entity.name.trimmed().compare(name, Qt::CaseInsensitive) == 0
                                          : entity.vatNumber.trimmed().compare(taxId, Qt::CaseInsensitive) == 0;
        if (same && entity.code.trimmed() != u"0") {
            made = entity;
            break;
        }
    }
    if (!held) {
        _state._status = _state.text().ui(QStringLiteral("customerSaveUnanswered"));
    } else if (!made) {
        _state._status = _state.text().ui(QStringLiteral("customerSaveFailed")); // the server holds no such customer
    } else {
        // The next save sends this code instead of "0", so it concerns the customer found here.
        _state._clientCode = made->code.trimmed();
        _state._clientName = name;
        _state._status = _state.text().ui(QStringLiteral("customerSaveUnansweredFound"),
                                          {{QStringLiteral("name"), made->name}, {QStringLiteral("code"), _state._clientCode}});
    }
    _state._update();
    if (!made)
        co_return;
    auto refresh = _state.customers()._searchClients(query, /*keepStatus*/ true);
    co_await refresh;
}

// Writes the fields without the edit handler. The caller has to run `_onVatEdited` afterwards,
// once the country is set as well. `taxId` is separate because the form can show a number the
// record lacks.
void PosVendedorCustomerFormState::_fill(const _VendorEntity &customer, const QString &taxId)
{
    _nameController = customer.name;
    _aliasController = customer.alias;
    _vatController = taxId;
    _color = customer.color;
    _addressController = customer.address;
    _numberController = customer.number;
    _localityController = customer.district;
    _zipCodeController = customer.zipCode;
    _zipDescriptionController = customer.zip;
    _contactController = customer.contact;
    _phoneController = customer.phone;
    _mobileController = customer.mobile;
    _emailController = customer.email;
    _notesController = customer.note;
    // Emptied so that the registrations of the former customer are not saved with this one.
    _stateRegistrationController.clear();
    _municipalRegistrationController.clear();
}
