/*
 * Holds the values of one entry while it is edited and decides how each key is drawn, which input
 * is accepted and what a save sends. _initialValues is only read, while _fieldControllers takes
 * the edits; comparing the two tells which address fields changed. The setters refuse input during
 * a job or once the dialog has closed, otherwise they write the value and emit changed. _save
 * passes an address through _addressRules and gives the result to the submit callback; _delete
 * calls its own callback. Both share _working, so one job runs at a time, and both check after the
 * wait that the state still exists and is open.
 */
#include "sx_entity_tab_dialog_state.h"

#include "entity_notice.h"
#include "pos_error.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace {

// The four address keys that the server's options may leave read-only.
const QStringList &optionControlledKeys()
{
    // _addressCanEdit frees one of these when the _AddressCapabilities list names it; other keys
    // are not looked up there.
    static const QStringList keys{QStringLiteral("Tipo_Morada"), QStringLiteral("Codigo"), QStringLiteral("GLN"),
                                  QStringLiteral("GLN_Entrega")};
    return keys;
}

// The numbers of an address and their ranges, in the order they are checked.
struct NumericKey
{
    // Both bounds are inclusive: with 0 and 90, a value of 90 passes and 90.01 is refused.
    QString key;
    double lowest;
    double highest;
};

const QList<NumericKey> &numericKeys()
{
    // X holds the latitude and Y the longitude. Exchanging the two would refuse a longitude such
    // as 120.
    static const QList<NumericKey> keys{{QStringLiteral("Vendedor_Percentagem"), 0, 90},
                                        {QStringLiteral("Comissionista_Percentagem"), 0, 90},
                                        {QStringLiteral("X"), -90, 90},
                                        {QStringLiteral("Y"), -180, 180}};
    return keys;
}

// Sent on every update of an address, changed or not.
const QStringList &alwaysSentKeys()
{
    // They are read-only and so equal their first values, which means the filter for unchanged
    // fields would drop them without this list.
    static const QStringList keys{QStringLiteral("Entidade"), QStringLiteral("Codigo_Morada"), QStringLiteral("Data"),
                                  QStringLiteral("Sistema")};
    return keys;
}

// Read-only in every kind of entry, whatever the server's options say.
const QStringList &readOnlyKeys()
{
    static const QStringList keys{QStringLiteral("Entidade"), QStringLiteral("Sistema"), QStringLiteral("Data"),
                                  QStringLiteral("Codigo_Morada")};
    return keys;
}

// Looked up before the common labels, so Nome reads differently in an address than in a contact.
const QHash<QString, QString> &addressLabels()
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("Codigo_Morada"), QStringLiteral("addressInternalNumber")},
        {QStringLiteral("Codigo"), QStringLiteral("addressEdiCode")},
        {QStringLiteral("Nome"), QStringLiteral("addressName")},
        {QStringLiteral("Tipo_Morada"), QStringLiteral("addressType")},
        {QStringLiteral("GLN_Entrega"), QStringLiteral("addressDeliveryGln")},
        {QStringLiteral("Vendedor_Percentagem"), QStringLiteral("addressSellerCommission")},
        {QStringLiteral("Comissionista_Percentagem"), QStringLiteral("addressAgentCommission")},
        {QStringLiteral("Comissionista"), QStringLiteral("addressCommissionAgent")},
        {QStringLiteral("X"), QStringLiteral("addressLatitude")},
        {QStringLiteral("Y"), QStringLiteral("addressLongitude")},
    };
    return labels;
}

// Used for entries other than addresses, and for address keys that have no label of their own
// above.
const QHash<QString, QString> &commonLabels()
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("Entidade"), QStringLiteral("entity")},
        {QStringLiteral("Contacto"), QStringLiteral("contact")},
        {QStringLiteral("Nome"), QStringLiteral("name")},
        {QStringLiteral("Contribuinte"), QStringLiteral("taxId")},
        {QStringLiteral("Observacoes"), QStringLiteral("notes")},
        {QStringLiteral("Sistema"), QStringLiteral("system")},
        {QStringLiteral("Data"), QStringLiteral("date")},
        {QStringLiteral("Morada"), QStringLiteral("address")},
        {QStringLiteral("Morada2"), QStringLiteral("addressComplement")},
        {QStringLiteral("Localidade"), QStringLiteral("locality")},
        {QStringLiteral("Pais"), QStringLiteral("country")},
        {QStringLiteral("Estado"), QStringLiteral("state")},
        {QStringLiteral("Municipio"), QStringLiteral("city")},
        {QStringLiteral("Codigo_Postal"), QStringLiteral("zipCode")},
        {QStringLiteral("Descricao_Postal"), QStringLiteral("zipDescription")},
        {QStringLiteral("Vendedor"), QStringLiteral("seller")},
        {QStringLiteral("Numero"), QStringLiteral("number")},
    };
    return labels;
}

// Limits in QString characters. A key not listed counts as 0, which means no limit.
const QHash<QString, int> &addressMaxLengths()
{
    static const QHash<QString, int> lengths{
        {QStringLiteral("Codigo"), 25},          {QStringLiteral("GLN"), 13},
        {QStringLiteral("GLN_Entrega"), 13},     {QStringLiteral("Contribuinte"), 25},
        {QStringLiteral("Nome"), 60},            {QStringLiteral("Morada"), 80},
        {QStringLiteral("Morada2"), 80},         {QStringLiteral("Numero"), 50},
        {QStringLiteral("Localidade"), 60},      {QStringLiteral("Codigo_Postal"), 10},
        {QStringLiteral("Descricao_Postal"), 60},
    };
    return lengths;
}

// The rows of the form from top to bottom. A key the entry does not have is skipped by
// addressRows.
const QList<QStringList> &addressLayout()
{
    static const QList<QStringList> rows{
        {QStringLiteral("Codigo_Morada"), QStringLiteral("Codigo"), QStringLiteral("Tipo_Morada")},
        {QStringLiteral("Nome"), QStringLiteral("Contribuinte")},
        {QStringLiteral("Morada"), QStringLiteral("Numero")},
        {QStringLiteral("Morada2"), QStringLiteral("Localidade")},
        {QStringLiteral("Codigo_Postal"), QStringLiteral("Descricao_Postal")},
        {QStringLiteral("Pais"), QStringLiteral("Estado"), QStringLiteral("Municipio")},
        {QStringLiteral("Correspondencia")},
        {QStringLiteral("Vendedor"), QStringLiteral("Vendedor_Percentagem")},
        {QStringLiteral("Comissionista"), QStringLiteral("Comissionista_Percentagem")},
        {QStringLiteral("GLN"), QStringLiteral("GLN_Entrega")},
        {QStringLiteral("X"), QStringLiteral("Y")},
    };
    return rows;
}

// The address keys drawn as a drop-down of their list's entries.
bool isEntryKey(const QString &key)
{
    // Pais is not among them: it is a drop-down too, but gets its choices from _choicesOf.
    return key == u"Tipo_Morada" || key == u"Vendedor" || key == u"Comissionista";
}

// Only marks the field for a number keyboard; the ranges are checked on save.
bool isNumericKey(const QString &key)
{
    return std::any_of(numericKeys().cbegin(), numericKeys().cend(), [&key](const NumericKey &k) { return k.key == key; });
}

// A missing key and an empty value look the same here. Where the difference matters,
// entityRowValue is asked directly.
QString valueOf(const EntityFields &values, const QString &key)
{
    return entityRowValue(values, key).value_or(QString());
}

void removeKey(EntityFields &values, const QString &key)
{
    values.removeIf([&key](const auto &pair) { return pair.first == key; });
}

QCoro::Task<void> nothingToSend()
{
    // The co_return that is never reached makes this a coroutine, so the exception is kept in the
    // task and comes out at co_await, not at the call.
    throw StateError(QStringLiteral("Soap_Sx sem resposta."));
    co_return;
}

} // namespace

// _fieldControllers is copied from the member _initialValues, since the parameter has been moved
// from by then. This needs _initialValues to be declared first.
_SxEntityTabDialogState::_SxEntityTabDialogState(QString dialogTitle, EntityFields initialValues, SxLookups lookups,
                                                 bool canDelete, Submit onSubmit, Delete onDelete, PosText text,
                                                 QObject *parent)
    : QObject(parent), _dialogTitle(std::move(dialogTitle)), _initialValues(std::move(initialValues)),
      _lookups(std::move(lookups)), _canDelete(canDelete), _onSubmit(std::move(onSubmit)),
      _onDelete(std::move(onDelete)), _text(std::move(text)), _fieldControllers(_initialValues)
{
}

// Follows the order of the initial values. The setters never add a key, so the list stays the same
// while the dialog is open.
QStringList _SxEntityTabDialogState::keys() const
{
    QStringList out;
    for (const auto &[key, value] : _fieldControllers)
        out << key;
    return out;
}

QString _SxEntityTabDialogState::text(const QString &key) const
{
    return valueOf(_fieldControllers, key);
}

QString _SxEntityTabDialogState::_initial(const QString &key) const
{
    return valueOf(_initialValues, key);
}

// Writes to an existing key only; an unknown one is ignored. It emits nothing, so the callers
// announce the change.
void _SxEntityTabDialogState::_writeText(const QString &key, const QString &value)
{
    for (auto &[name, text] : _fieldControllers)
        if (name == key) {
            text = value;
            return;
        }
}

// Takes typed text. Input for a read-only or unknown key is dropped without a signal.
void _SxEntityTabDialogState::setText(const QString &key, const QString &value)
{
    if (_working || !_open || readOnly(key) || !entityRowValue(_fieldControllers, key))
        return;
    // Cuts to the limit: 14 digits typed into GLN, which allows 13, lose the last one.
    const int limit = _field(key).maxLength;
    const QString kept = limit > 0 ? value.left(limit) : value;
    if (kept == text(key))
        return;
    _writeText(key, kept);
    // The caller's widget still holds the longer text, so it is told to read the kept one back.
    if (kept != value)
        emit textChanged(key);
    emit changed();
}

void _SxEntityTabDialogState::choose(const QString &key, const QString &value)
{
    if (_working || !_open)
        return;
    const SxFieldView field = _field(key);
    if (field.readOnly || !field.enabled
        || (field.control != SxFieldControl::choice && field.control != SxFieldControl::entry))
        return;
    // The value must be a selectable code in the choices as _field offers them now, compared
    // exactly.
    const bool known = std::any_of(field.choices.cbegin(), field.choices.cend(), [&value](const _LookupValue &item) {
        return item.code == value && item.selectable;
    });
    if (!known)
        return; // an entry that may not be chosen, the country the list lacks among them
    _writeText(key, value);
    emit changed();
}

// Writes "true" or "false" whatever spelling was there. A box that came as "1" and is ticked off
// and on again holds "true", which differs from its first value.
void _SxEntityTabDialogState::setChecked(const QString &key, bool on)
{
    if (_working || !_open || !entityRowValue(_fieldControllers, key))
        return;
    _writeText(key, on ? QStringLiteral("true") : QStringLiteral("false"));
    emit changed();
}

QString _SxEntityTabDialogState::label(const QString &key) const
{
    if (isAddress())
        if (const auto found = addressLabels().constFind(key); found != addressLabels().cend())
            return _text.ui(*found);
    if (const auto found = commonLabels().constFind(key); found != commonLabels().cend())
        return _text.ui(*found);
    // A key with no label in either table is used as the text name itself.
    return _text.ui(key);
}

// Without an _AddressCapabilities list all four controlled keys stay locked.
bool _SxEntityTabDialogState::_addressCanEdit(const QString &key) const
{
    if (!optionControlledKeys().contains(key))
        return true;
    const auto &allowed = _lookups.value(QStringLiteral("_AddressCapabilities"));
    return std::any_of(allowed.cbegin(), allowed.cend(), [&key](const _LookupValue &entry) { return entry.code == key; });
}

bool _SxEntityTabDialogState::readOnly(const QString &key) const
{
    return readOnlyKeys().contains(key) || (isAddress() && !_addressCanEdit(key));
}

// Gives the choices of a key, or none when there is no list for it; _field then draws a text
// field.
QList<_LookupValue> _SxEntityTabDialogState::_choicesOf(const QString &key, const QString &present) const
{
    if (key == u"Pais")
        return EntityFormLookupsState::describedLookupValues(_lookups.value(key), present.trimmed(),
                                                             _text.ui(QStringLiteral("noDescription")));
    const auto found = _lookups.constFind(key);
    if (found == _lookups.cend())
        return {}; // a plain text field
    const QString trimmed = present.trimmed();
    const bool listed = std::any_of(found->cbegin(), found->cend(), [&trimmed](const _LookupValue &e) { return e.code == trimmed; });
    if (trimmed.isEmpty() || listed)
        return *found;
    // A stored value the list lacks is put in front under its own code, so that it stays visible
    // and can be chosen again: "ZZ" with a list of A and B gives ZZ, A, B.
    QList<_LookupValue> out{{trimmed, trimmed, true}};
    out.append(*found);
    return out;
}

// Works out afresh how a key is drawn, in three branches: the check box, the address entries, and
// then the rest as a drop-down or a text field. Widgets and setters both ask here, so they follow
// the same rules.
SxFieldView _SxEntityTabDialogState::_field(const QString &key) const
{
    SxFieldView view;
    view.key = key;
    view.label = label(key);
    view.readOnly = readOnly(key);
    view.enabled = !_working;
    const QString value = text(key);
    const QString noDescription = _text.ui(QStringLiteral("noDescription"));

    if (isAddress() && key == u"Correspondencia") {
        view.control = SxFieldControl::checkBox;
        view.shownText = _text.ui(QStringLiteral("addressCorrespondence"));
        // For a check box, current is the tick: 1 is on, 0 off. Any other text, the empty one
        // included, counts as off.
        view.current = value == u"1" || value == u"true" || value == u"True" ? 1 : 0;
        return view;
    }
    if (isAddress() && isEntryKey(key)) {
        const QList<_LookupValue> list = _lookups.value(key);
        // Takes the first entry that matches regardless of case and outer spaces, so "v1 " finds
        // "V1".
        for (qsizetype i = 0; i < list.size() && view.current < 0; ++i)
            if (list.at(i).code.compare(value.trimmed(), Qt::CaseInsensitive) == 0)
                view.current = int(i);
        if (view.readOnly) {
            view.control = SxFieldControl::entryText;
            view.shownText = view.current >= 0 ? list.at(view.current).label : noDescription;
            return view;
        }
        view.control = SxFieldControl::entry;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const _LookupValue &entry = list.at(i);
            // The matched entry carries the stored spelling instead of the list's. Choosing it
            // again then writes the same text, and the field does not count as changed. A label
            // that merely repeats its code is replaced by the no-description text.
            view.choices.append({i == view.current ? value : entry.code,
                                 entry.label == entry.code ? noDescription : entry.label, entry.selectable});
        }
        // With an empty list there is nothing to pick, so the drop-down is disabled.
        view.enabled = !_working && !list.isEmpty();
        return view;
    }

    view.choices = _choicesOf(key, value);
    const bool anySelectable = std::any_of(view.choices.cbegin(), view.choices.cend(),
                                           [](const _LookupValue &e) { return e.selectable; });
    // A country list with nothing to choose is shown as an error on the field.
    if (key == u"Pais" && !anySelectable)
        view.error = _text.ui(QStringLiteral("soapSxNoResponse"));
    // Pais stays a drop-down even without choices, disabled below, so that no free text can be
    // typed as a country.
    if (view.readOnly || (view.choices.isEmpty() && key != u"Pais")) {
        view.control = SxFieldControl::text;
        // A read-only field may have a list, but it is drawn as text and needs no choices.
        view.choices.clear();
        if (isAddress()) {
            view.maxLength = addressMaxLengths().value(key, 0);
            view.numeric = isNumericKey(key);
        }
        return view;
    }
    view.control = SxFieldControl::choice;
    const QString shown = value.trimmed();
    // An empty value selects nothing, even if the list has an entry with an empty code.
    for (qsizetype i = 0; i < view.choices.size() && view.current < 0 && !shown.isEmpty(); ++i)
        if (view.choices.at(i).code == shown)
            view.current = int(i);
    view.enabled = !_working && (key != u"Pais" || anySelectable);
    return view;
}

// --- the address form ---------------------------------------------------------------------------------------

QList<QStringList> _SxEntityTabDialogState::addressRows() const
{
    // Only keys present in the values get a place, and a row left without any is dropped. A key
    // missing from the layout is not drawn but is still part of what _save starts from.
    QList<QStringList> rows;
    for (const QStringList &layoutRow : addressLayout()) {
        QStringList row;
        for (const QString &key : layoutRow)
            if (entityRowValue(_fieldControllers, key))
                row << key;
        if (!row.isEmpty())
            rows << row;
    }
    return rows;
}

bool _SxEntityTabDialogState::showsRestrictedNotice() const
{
    // The two GLN keys may be locked without bringing up the notice.
    return !_addressCanEdit(QStringLiteral("Codigo")) || !_addressCanEdit(QStringLiteral("Tipo_Morada"));
}

void _SxEntityTabDialogState::toggleMap()
{
    if (_working || !_open)
        return;
    _showMap = !_showMap;
    emit changed();
}

std::optional<double> _SxEntityTabDialogState::initialLatitude() const
{
    // Empty or unreadable text gives no value.
    return readNumber(text(QStringLiteral("X")).trimmed());
}

std::optional<double> _SxEntityTabDialogState::initialLongitude() const
{
    return readNumber(text(QStringLiteral("Y")).trimmed());
}

// Takes a position from the map. It writes directly, without the checks of setText, and stores
// both numbers before any signal, so that no listener sees a new latitude beside an old longitude.
void _SxEntityTabDialogState::_picked(double latitude, double longitude)
{
    if (!_open || _working)
        return; // a position reported while a job runs is dropped
    _writeText(QStringLiteral("X"), coordinateText(latitude));
    _writeText(QStringLiteral("Y"), coordinateText(longitude));
    emit textChanged(QStringLiteral("X"));
    emit textChanged(QStringLiteral("Y"));
    emit changed();
}

QString _SxEntityTabDialogState::coordinateText(double value)
{
    // Fixed notation with a dot, filled up with zeros to coordinateDecimals places.
    return QString::number(value, 'f', coordinateDecimals);
}

// Reads a number with a comma or a dot as decimal sign: "12,5" gives 12.5, and ".5" and "1e3" pass
// too. "1.234,5" is refused, because it holds two dots after the replacement.
std::optional<double> _SxEntityTabDialogState::readNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    QString dotted = text;
    dotted.replace(u',', u'.');
    if (!number.match(dotted).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = dotted.toDouble(&ok);
    // "1e999" has the right form but is too large for a double, so it is refused here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Writes the shortest text that reads back as the same number, with a decimal part in fixed
// notation: 12 becomes "12.0", 12.5 stays "12.5".
QString _SxEntityTabDialogState::shortestDecimal(double value)
{
    // Zero lies below the lower limit for fixed notation and would otherwise be written with an
    // exponent.
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    char buffer[64];
    const double magnitude = std::fabs(value);
    if (magnitude < 1e-6 || magnitude >= 1e21) {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
        QString text = QString::fromLatin1(buffer, end - buffer);
        // "1e-07" is written 1e-7, "1e+21" stays with its sign
        static const QRegularExpression exponent(QStringLiteral("e([+-])0*(\\d)"));
        text.replace(exponent, QStringLiteral("e\\1\\2"));
        return text;
    }
    // Below 1e21 the fixed form has at most 21 digits before the dot, so the buffer is large
    // enough.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

// Checks an address and reduces it to what is sent. It works on its own copy, so the fields on
// screen keep what was typed; a broken rule is thrown as a notice, which _save catches. The
// numbers must be rewritten before the comparison with the first values at the end.
EntityFields _SxEntityTabDialogState::_addressRules(EntityFields values) const
{
    const auto fail = [this](const char *key) { return EntityNotice(_text.ui(QString::fromLatin1(key))); };
    // An address that came with a Codigo_Morada is an update, one without it is new.
    const bool existing = !_initial(QStringLiteral("Codigo_Morada")).isEmpty();
    // Nothing is sent until the options are marked ready, nor for an existing address that came
    // without its Data.
    if (_lookups.value(QStringLiteral("_AddressOptionsReady")).isEmpty()
        || (existing && _initial(QStringLiteral("Data")).isEmpty()))
        throw fail("entitySaveFailed");
    if (valueOf(values, QStringLiteral("Morada")).trimmed().isEmpty()
        || valueOf(values, QStringLiteral("Pais")).trimmed().isEmpty())
        throw fail("required");

    for (const NumericKey &numeric : numericKeys()) {
        const QString trimmed = valueOf(values, numeric.key).trimmed();
        // An empty number is no error here, so a percentage can be cleared. Empty coordinates are
        // dealt with below.
        if (trimmed.isEmpty())
            continue;
        const std::optional<double> number = readNumber(trimmed);
        if (!number || *number < numeric.lowest || *number > numeric.highest)
            throw fail("addressNumberInvalid");
        // Only an edited number is rewritten. An untouched "10" turned into "10.0" would look like
        // a change and be sent.
        if (trimmed != _initial(numeric.key))
            entityRowSet(values, numeric.key, shortestDecimal(*number));
    }

    // Compares text, not numbers: "10" retyped as "10,0" has become "10.0" by now and counts as
    // changed.
    const auto changedKey = [&](const QString &key) { return valueOf(values, key).trimmed() != _initial(key).trimmed(); };
    const bool coordinatesChanged = changedKey(QStringLiteral("X")) || changedKey(QStringLiteral("Y"));
    // Coordinates go as a pair. If one is empty and neither was touched, both are left out; if the
    // operator emptied one or filled in just one, the save is refused.
    if (valueOf(values, QStringLiteral("X")).trimmed().isEmpty() || valueOf(values, QStringLiteral("Y")).trimmed().isEmpty()) {
        if (coordinatesChanged)
            throw fail("addressNumberInvalid");
        removeKey(values, QStringLiteral("X"));
        removeKey(values, QStringLiteral("Y"));
    }

    // Locked keys are left out of new addresses as well as updates.
    for (const QString &key : optionControlledKeys())
        if (!_addressCanEdit(key))
            removeKey(values, key);

    if (existing) {
        // Keeps the changed fields and the always-sent ones. If only X changed, Y goes with it.
        // The comparison is exact, so even an added space counts as a change.
        values.removeIf([&](const auto &pair) {
            const auto &[key, value] = pair;
            if (alwaysSentKeys().contains(key))
                return false;
            if (coordinatesChanged && (key == u"X" || key == u"Y"))
                return false;
            return value == _initial(key);
        });
    } else {
        // A new address goes without these two.
        removeKey(values, QStringLiteral("Data"));
        removeKey(values, QStringLiteral("Sistema"));
    }
    return values;
}

// --- save and delete ------------------------------------------------------------------------------------------

EntityFields _SxEntityTabDialogState::_values() const
{
    return _fieldControllers;
}

QString _SxEntityTabDialogState::_failureText(const std::exception &error) const
{
    return entityFailureText(_text, error);
}

// Runs one save from the check to the closing of the dialog. A second call during the job does
// nothing.
QCoro::Task<void> _SxEntityTabDialogState::_save()
{
    if (_working || !_open)
        co_return;
    // The state may be destroyed during the wait. This pointer lives in the coroutine, so it can
    // still be asked afterwards, when this may no longer be used.
    QPointer<_SxEntityTabDialogState> alive(this);
    _working = true;
    _dialogError.reset();
    // Repaints at once, so the buttons are disabled and the old error is gone before the job
    // starts.
    emit changed();

    const bool address = isAddress();
    std::optional<QString> failure;
    try {
        // Inside the try, so that a broken address rule is reported the same way as a failed call.
        EntityFields values = _values();
        if (address)
            values = _addressRules(std::move(values));
        // Set after the rules have passed: an address refused by them does not count as sent.
        _sentJob = true;
        auto submit = _onSubmit ? _onSubmit(std::move(values)) : nothingToSend();
        co_await submit;
        if (stillOpen(alive)) {
            // Cleared before the signal, so that whoever handles it finds the state no longer
            // busy.
            alive->_working = false;
            emit alive->finished();
        }
        co_return;
    } catch (const std::exception &error) {
        if (stillOpen(alive))
            failure = alive->_failureText(error);
    }
    // Must come before any member is touched, as the state may be gone.
    if (!stillOpen(alive))
        co_return;
    // An address shows its failure in the dialog's error line, where it stays until the next save;
    // other entries send a passing message.
    if (failure && address)
        _dialogError = *failure;
    else if (failure)
        emit transientMessage(*failure);
    // The values are untouched by a failure, so the operator can correct them and save again.
    _working = false;
    emit changed();
}

// Takes the same path as _save but checks no values. The right to delete is tested here too, not
// just by leaving out the button.
QCoro::Task<void> _SxEntityTabDialogState::_delete()
{
    if (_working || !_open || !_canDelete)
        co_return;
    QPointer<_SxEntityTabDialogState> alive(this);
    _working = true;
    emit changed();
    std::optional<QString> failure;
    try {
        _sentJob = true;
        // Without a delete callback the task fails at the wait, and the failure is reported like
        // any other.
        auto remove = _onDelete ? _onDelete() : nothingToSend();
        co_await remove;
        if (stillOpen(alive)) {
            alive->_working = false;
            emit alive->finished();
        }
        co_return;
    } catch (const std::exception &error) {
        if (stillOpen(alive))
            failure = alive->_failureText(error);
    }
    if (!stillOpen(alive))
        co_return;
    // Even for an address the failure goes out as a passing message, and the error line is left as
    // it was.
    if (failure)
        emit transientMessage(*failure);
    _working = false;
    emit changed();
}
