/*
 * Keeps the values of a record form as text by key, applies the rules for changing them and sends
 * them off on save. The constructor fills the values from the incoming row, and start() then loads
 * the lookups. Edits by the user arrive through setText and the pick and set methods; changes the
 * state makes itself go through _setText, which announces the key. Nearly all paths end in the
 * changed signal, which the view follows. The tax id check and the save are coroutines, so after
 * each wait they test whether the form still exists and whether their result still applies.
 */
#include "entity_form_dialog_state.h"

#include "entity_notice.h"
#include "pos_error.h"
#include "sx_entity_tab_dialog_state.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// The postal code of a new record holds at most ten digits; from the eleventh on the text belongs to the place.
constexpr int postalCodeDigits = 10;

// Countries for which a register answer may add a note line. Greece is listed under both GR and
// EL, as VIES uses EL where ISO uses GR; XI stands for Northern Ireland.
const QStringList viesCountries{
    QStringLiteral("AT"), QStringLiteral("BE"), QStringLiteral("BG"), QStringLiteral("HR"), QStringLiteral("CY"),
    QStringLiteral("CZ"), QStringLiteral("DK"), QStringLiteral("EE"), QStringLiteral("FI"), QStringLiteral("FR"),
    QStringLiteral("DE"), QStringLiteral("GR"), QStringLiteral("EL"), QStringLiteral("HU"), QStringLiteral("IE"),
    QStringLiteral("IT"), QStringLiteral("LV"), QStringLiteral("LT"), QStringLiteral("LU"), QStringLiteral("MT"),
    QStringLiteral("NL"), QStringLiteral("PL"), QStringLiteral("PT"), QStringLiteral("RO"), QStringLiteral("SK"),
    QStringLiteral("SI"), QStringLiteral("ES"), QStringLiteral("SE"), QStringLiteral("XI")};

// _save reads this list to find missing entries. The same five keys are marked in recordKeys(), so
// a change belongs in both places.
const QStringList requiredKeys{QStringLiteral("Nome"), QStringLiteral("Morada1"), QStringLiteral("Localidade"),
                               QStringLiteral("Codigo_Postal"), QStringLiteral("Descricao_Postal")};

// The save's copies of record keys under the further names the server reads, in the order they are sent.
const QList<std::pair<QString, QString>> &savedCopies()
{
    // Pairs rather than a map, because one record key can go out under several names: Entidade is
    // sent as both Codigo and Entity.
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

// Compares the exact text, so callers pass it trimmed.
bool isFinalConsumer(const QString &taxId)
{
    return taxId == u"999999990" || taxId == u"999999999";
}

} // namespace

// A notice already carries the message meant for the user; any other exception is turned into text
// by PosText.
QString entityFailureText(const PosText &text, const std::exception &error)
{
    if (const auto *notice = dynamic_cast<const EntityNotice *>(&error))
        return notice->message();
    return text.message(error);
}

// The one table behind loading, drawing and saving. Each entry gives the key, its label, the kind
// of input and the other names under which a row may hold the value; its order is also the order
// in which _values sends the keys. Entries of kind carried have no label and no input, yet they
// are read from the row and sent back.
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

// The pointer refers to the static list, so it stays valid and must not be deleted. A key outside
// the list, such as Activo, gives null.
const EntityRecordKey *_EntityFormDialogState::recordKey(const QString &key)
{
    for (const auto &k : recordKeys())
        if (k.key == key)
            return &k;
    return nullptr;
}

// Names the same seven keys that have the kind lookup in recordKeys(); the two have to agree.
const QStringList &_EntityFormDialogState::lookupKeys()
{
    static const QStringList keys{QStringLiteral("Pais"),   QStringLiteral("Actividade"),      QStringLiteral("Tipo_Preco"),
                                  QStringLiteral("Estado"), QStringLiteral("Municipio"),       QStringLiteral("Prazo_Pagamento"),
                                  QStringLiteral("Codigo_Iva_Empresa")};
    return keys;
}

// Writes the starting values directly, without signals, as nobody can be connected yet.
_EntityFormDialogState::_EntityFormDialogState(EntityRow initial, bool isNew, EntityFormCallbacks callbacks,
                                               PosText text, QUrl taxIdRegister, QObject *parent)
    : QObject(parent), _initial(std::move(initial)), _isNew(isNew), _callbacks(std::move(callbacks)),
      _text(std::move(text)), _taxIdService(EntityTaxIdService::defaultTimeout, std::move(taxIdRegister)),
      _lookupsPart(*this), _tabsPart(*this)
{
    for (const auto &k : recordKeys())
        _controllers.insert(k.key, _value(k.key));
    // Defaults replace only what the row left blank. A new record that arrives with Desconto1 set
    // to 5 keeps the 5, while a blank Desconto2 becomes 0.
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
    // A new record always starts with type C, even if the row brings another type along.
    const QString storedType = _value(QStringLiteral("Tipo_Entidade"));
    _type = _isNew || storedType.isEmpty() ? QStringLiteral("C") : storedType;
    _active = _boolValue(QStringLiteral("Activo"), true);
    _private = _boolValue(QStringLiteral("Privado"), false);
}

// Separate from the constructor, which touches no lookups; the owner calls this once the state is
// ready for use.
void _EntityFormDialogState::start()
{
    _lookupsPart._loadLookups();
}

// Reads from the row the form was opened with, not from the edited text; text() gives the latter.
// An empty entry counts as missing, so a blank Nome is passed over and the search goes on to
// Descricao and Name.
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

// Case is ignored, so \"Sim\" and \"TRUE\" both count as true. A missing or empty value takes the
// fallback, and any other text, such as \"0\", is false.
bool _EntityFormDialogState::_boolValue(const QString &key, bool fallback) const
{
    const QString value = entityRowValue(_initial, key).value_or(QString()).toLower();
    if (value.isEmpty())
        return fallback;
    return value == u"1" || value == u"true" || value == u"sim";
}

// For changes made by the state itself: textChanged tells the view to rewrite the input. It does
// not emit changed, so the caller has to do that once all its changes are in place.
void _EntityFormDialogState::_setText(const QString &key, const QString &value)
{
    if (_controllers.value(key) == value)
        return;
    _controllers[key] = value;
    emit textChanged(key);
}

// For text typed by the user. The input already shows it, so only changed is emitted. An unknown
// key is ignored, and an equal value stops here without a signal.
void _EntityFormDialogState::setText(const QString &key, const QString &value)
{
    if (!_controllers.contains(key) || _controllers.value(key) == value)
        return;
    _controllers[key] = value;
    // The register note and any pending check belong to the former number, so both are dropped as
    // soon as the number changes.
    if (_isNew && key == u"Contribuinte") {
        _clearViesObservation();
        _resetTaxIdCheck();
    }
    if (_isNew && key == u"Codigo_Postal" && !_splittingPostal)
        _splitPostalOverflow();
    emit changed();
}

// Raising the generation makes a check that is still waiting discard its answer. Such a check
// returns before it clears the busy mark, which is why the mark is cleared here.
void _EntityFormDialogState::_resetTaxIdCheck()
{
    ++_taxIdGeneration;
    _checkingTaxId = false;
    _taxIdError.reset();
}

// Moves everything from the eleventh digit on into the place. With \"1234-5678901 Lisboa\" and the
// place \"Centro\", the code becomes \"1234-567890\" and the place \"1 Lisboa Centro\". Text with
// ten digits or fewer is left as it is, trailing words included.
void _EntityFormDialogState::_splitPostalOverflow()
{
    const QString typed = text(QStringLiteral("Codigo_Postal"));
    int digits = 0;
    qsizetype at = -1;
    // Only the digits 0 to 9 count; separators and letters are passed over but still advance the
    // position.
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
    // Keeps the split from starting again, should a listener of textChanged answer by calling
    // setText.
    _splittingPostal = true;
    _setText(QStringLiteral("Codigo_Postal"), code);
    _setText(QStringLiteral("Descricao_Postal"), place.join(u' '));
    _splittingPostal = false;
}

// Reports what the last save attempt found, not the present text, so the message stays until the
// next attempt.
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

// An empty text is valid, because no decimal field is required. Both comma and point serve as the
// decimal sign: for Desconto1, \"12,5\" is read as 12.5 and accepted, while \"100,5\" is above 100
// and refused.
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
    // A key without an entry in the table may hold any finite number.
    const Range range = ranges.value(key, {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()});
    return ok && std::isfinite(value) && value >= range.lowest && value <= range.highest;
}

// A refused code changes nothing and emits nothing, so the view has to restore its own display.
void _EntityFormDialogState::pick(const QString &key, const QString &code)
{
    if (!_lookupsPart.canPick(key, code))
        return;
    _setText(key, code);
    // State and city belong to the former country and are emptied together with their lists. The
    // view hears of this before the new states are loaded, so it never offers old ones under the
    // new country. The tax id rules depend on the country too, hence the reset.
    if (key == u"Pais") {
        _setText(QStringLiteral("Estado"), QString());
        _setText(QStringLiteral("Municipio"), QString());
        _lookupsPart._forgetStates();
        _resetTaxIdCheck();
        if (_isNew)
            _clearViesObservation();
        emit changed();
        _lookupsPart._loadStates();
        return;
    }
    // Same pattern one level down: only the city depends on the state.
    if (key == u"Estado") {
        _setText(QStringLiteral("Municipio"), QString());
        _lookupsPart._forgetCities();
        emit changed();
        _lookupsPart._loadCities();
        return;
    }
    emit changed();
}

void _EntityFormDialogState::pickType(const QString &code)
{
    if (!_lookupsPart.canPickType(code))
        return;
    _type = code;
    emit changed();
}

// An unchanged value ends here, so a view that writes the value back causes no further signal.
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
    // The message appears only when the mark is switched on, not when it is removed.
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

// A blank colour reads as green, the same default that _value gives.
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

// Gives the name as a note for a stored Portuguese record that came without a tax id. It asks
// _value rather than text(), because the constructor may already have put the final consumer
// number into the text.
std::optional<QString> _EntityFormDialogState::taxIdNote() const
{
    if (_isNew || !_value(QStringLiteral("Contribuinte")).isEmpty())
        return std::nullopt;
    const QString name = text(QStringLiteral("Nome")).trimmed();
    if (name.isEmpty() || EntityTaxIdService::countryCode(text(QStringLiteral("Pais"))) != u"PT")
        return std::nullopt;
    return name;
}

// Builds the note line as prefix, space, country code and normalized number. _clearViesObservation
// recognizes the line by its prefix, so the prefix has to stay at the front.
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

// Checks the number by its local rules first and asks the service only if they do not refuse it.
// Both a loss of focus and _save call this, so several checks can overlap; the newest one counts.
QCoro::Task<void> _EntityFormDialogState::_checkTaxId()
{
    if (!_isNew)
        co_return;
    const QString country = text(QStringLiteral("Pais")).trimmed();
    const QString taxId = text(QStringLiteral("Contribuinte")).trimmed();
    // Taken before any early return, so that even an empty or refused number makes an older
    // pending check void.
    const int stamp = ++_taxIdGeneration;
    if (taxId.isEmpty()) {
        _taxIdError.reset(); // the tax id is not required
        emit changed();
        co_return;
    }
    // Only a definite false stops here; any other answer goes on to the service.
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
    // stillOpen has to be tested first, since the other conditions read members that may no longer
    // exist. An outdated check leaves the busy mark alone, because by then it belongs to whoever
    // raised the generation.
    if (!stillOpen(alive) || stamp != _taxIdGeneration || text(QStringLiteral("Pais")).trimmed() != country
        || text(QStringLiteral("Contribuinte")).trimmed() != taxId)
        co_return; // typed over, another country, or a newer check
    _checkingTaxId = false;
    // Only invalid sets an error and so blocks the save. A service that cannot be reached leaves
    // the number accepted, and a number that is not registered merely brings a message.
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

// Adds a note line about the checked number and fills in name and address where these are blank;
// what the user has typed is never replaced.
void _EntityFormDialogState::_applyRegisterAnswer(const QString &country, const QString &taxId,
                                                  const EntityTaxIdResult &result)
{
    if (!viesCountries.contains(EntityTaxIdService::countryCode(country)) || isFinalConsumer(taxId))
        return;
    const QString line = viesLine(country, taxId);
    const QString notes = text(QStringLiteral("Observacoes"));
    // The line is added once, however often the same number is checked. Notes of \"VIP\" become
    // \"VIP\", a line break and the new line.
    if (!notes.contains(line))
        _setText(QStringLiteral("Observacoes"), notes.trimmed().isEmpty() ? line : notes.trimmed() + u'\n' + line);
    if (text(QStringLiteral("Nome")).trimmed().isEmpty() && !result.name().isEmpty())
        _setText(QStringLiteral("Nome"), result.name());
    if (text(QStringLiteral("Morada1")).trimmed().isEmpty() && !result.address().isEmpty())
        _setText(QStringLiteral("Morada1"), result.address());
}

// Removes every line that starts with the prefix, whichever number it names, and keeps the other
// lines in their order.
void _EntityFormDialogState::_clearViesObservation()
{
    const QStringList lines = text(QStringLiteral("Observacoes")).split(u'\n');
    QStringList kept;
    for (const QString &line : lines)
        if (!line.trimmed().startsWith(QString::fromUtf8(viesPrefix)))
            kept << line;
    _setText(QStringLiteral("Observacoes"), kept.join(u'\n').trimmed());
}

// Builds the full list to send: first the record keys, then their copies under other names, then
// the type and the two marks as \"1\" or \"0\". The copies are read from the current text, so they
// cannot differ from the originals.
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

// Runs in three steps: the tax id check for a new record, the check of required and numeric
// fields, then the call of onSave. Each step can end the save with an error on display.
QCoro::Task<void> _EntityFormDialogState::_save()
{
    // Two marks are needed because the check comes before the actual saving; a second press during
    // either of them is ignored.
    if (_saving || _saveChecking)
        co_return;
    QPointer<_EntityFormDialogState> alive(this);
    if (_isNew) {
        _saveChecking = true; // until the check has answered, this save holds the key
        auto check = _checkTaxId();
        co_await check;
        // The state may have been destroyed during the wait, so no member may be touched before
        // this test.
        if (!alive)
            co_return;
        _saveChecking = false;
        if (!_open || _taxIdError) {
            emit changed();
            co_return; // nothing is sent for a tax id that fails its rules
        }
    }
    // Comes after the tax id check, which may have filled in the name and the address; a field
    // completed that way no longer counts as missing.
    _requiredMissing.clear();
    for (const QString &key : requiredKeys)
        if (text(key).trimmed().isEmpty())
            _requiredMissing.insert(key);
    _invalidNumbers.clear();
    for (const EntityRecordKey &record : recordKeys())
        if (record.kind == EntityFieldKind::decimal && !isValidNumber(record.key, text(record.key)))
            _invalidNumbers.insert(record.key);
    // Both sets are filled before returning, so the user sees all the errors at once.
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
    } catch (const std::exception &error) {
        // If the form was closed in the meantime, there is nowhere to show the failure and it is
        // dropped.
        if (stillOpen(alive))
            _saveError = entityFailureText(posText, error);
    }
    // onSave may have closed the form, so the members are used again only while it is open.
    if (!stillOpen(alive))
        co_return;
    _saving = false;
    emit changed();
}

// Refused during a save, so that the form cannot close before the answer has arrived.
void _EntityFormDialogState::back()
{
    if (_saving || !_open)
        return;
    if (_callbacks.onClose)
        _callbacks.onClose();
}
