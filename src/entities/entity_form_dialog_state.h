#pragma once

#include "customer_lookup_service.h"
#include "entity_form_lookups_state.h"
#include "entity_form_tabs_state.h"
#include "entity_row.h"
#include "entity_tax_id_service.h"
#include "pos_text.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// What the record form asks of the page that shows it: the form never talks to the server itself.
struct EntityFormCallbacks
{
    // A code list: the rows the page read for the action name and query.
    std::function<QCoro::Task<EntityRows>(QString action, QString query)> onLookup;
    // A sub-record job; fails when the server did not carry it out.
    std::function<QCoro::Task<EntityRows>(QString action, QString query, EntityFields values)> onExecute;
    // Leaves the form.
    std::function<void()> onClose;
    // Saves the entity; fails when it was not saved.
    std::function<QCoro::Task<void>(EntityFields values)> onSave;
};

// One entry of a drop-down list: the value stored in the record key, the text shown, whether it may be picked.
struct _LookupValue
{
    QString code;
    QString label;
    bool selectable = true;

    bool operator==(const _LookupValue &) const = default;
};

// The choice lists of a sub-record dialog, by field key (and the two address markers).
using SxLookups = QHash<QString, QList<_LookupValue>>;

// One column of a sub-record table: its Portuguese header and the row keys that may hold its value, in order.
struct _SxColumn
{
    QString header;
    QStringList keys;

    // The first of the row's values under `keys` whose trimmed text is not empty, trimmed; "" when none.
    QString value(const EntityRow &row) const { return entityRowFirstFilled(row, keys); }
};

class _SxEntityTabDialogState;

// The line shown for a failure: an `EntityNotice` as it stands, anything else in plain words.
QString entityFailureText(const PosText &text, const std::exception &error);

// How a record key is shown on the form.
enum class EntityFieldKind {
    text,     // an editable text
    code,     // the entity code: read-only, existing records only
    taxId,    // the tax id, checked in new forms
    lookup,   // a drop-down filled from a server list
    color,    // the colour drop-down
    decimal,  // a number typed on the decimal keyboard
    notes,    // a text of several lines
    carried   // not shown; carried unchanged to the save
};

// One of the record keys of an entity.
struct EntityRecordKey
{
    QString key;
    QString label; // a ui text key, or the fixed text itself when `fixedLabel`
    EntityFieldKind kind = EntityFieldKind::text;
    QStringList aliases = {};
    bool required = false;
    bool fixedLabel = false;
};

// The record form of one entity, new or existing: its record keys as texts, the two boxes, the type, the
// Brazilian registrations, the postal split, the tax-id check of new entities and the save, with its parts: the
// drop-down lists read through the page (`lookups()`) and the tabs of the sub-records (`tabs()`). Drawn by
// _EntityFormDialog; tests drive it alone. A new form starts for every entity shown, so nothing of one entity's
// form reaches the next.
class _EntityFormDialogState : public QObject
{
    Q_OBJECT
public:
    static constexpr char viesPrefix[] = "IVA intracomunitário (VIES):";

    // The record keys, in the order of the save.
    static const QList<EntityRecordKey> &recordKeys();
    static const EntityRecordKey *recordKey(const QString &key);
    // The drop-down keys, in the order of the form.
    static const QStringList &lookupKeys();

    _EntityFormDialogState(EntityRow initial, bool isNew, EntityFormCallbacks callbacks, PosText text,
                           QUrl taxIdRegister = EntityTaxIdService::defaultEndpoint(), QObject *parent = nullptr);

    // The start of the form: the new-form defaults, and the lists read in the background.
    void start();

    const EntityRow &initial() const { return _initial; }
    bool isNew() const { return _isNew; }
    const PosText &posText() const { return _text; }
    // The text of a record key.
    QString text(const QString &key) const { return _controllers.value(key); }
    // The operator typed in the field of a record key.
    void setText(const QString &key, const QString &value);
    // The tax-id field lost the focus.
    void taxIdFocusLost();

    bool saving() const { return _saving; }
    // The save key may start a save: none is running or waiting for its tax-id check, and no check is running (a
    // second press while the register answers would send the entity twice).
    bool canSave() const { return !_saving && !_saveChecking && !_checkingTaxId; }
    const std::optional<QString> &saveError() const { return _saveError; }
    bool active() const { return _active; }
    bool isPrivate() const { return _private; }
    const QString &type() const { return _type; }
    bool checkingTaxId() const { return _checkingTaxId; }
    int taxIdGeneration() const { return _taxIdGeneration; }
    const std::optional<QString> &taxIdError() const { return _taxIdError; }
    // The key's "required" line after a save found it blank.
    std::optional<QString> requiredError(const QString &key) const;
    // The key's "numberInvalid" line after a save found its number unreadable or out of its range.
    std::optional<QString> numberError(const QString &key) const;
    // A decimal field's text as the save takes it: blank, or a number with a decimal comma or point (no exponent,
    // no thousands separator), finite and within the field's range.
    static bool isValidNumber(const QString &key, const QString &text);

    // Picks an entry of a drop-down (refused when it may not be picked).
    void pick(const QString &key, const QString &code);
    // Picks the entity type of an existing record (refused when it may not be picked).
    void pickType(const QString &code);

    bool canChangeActive() const { return !_isNew && !_saving; }
    bool canChangePrivate() const { return !_saving; }
    void setActive(bool value);
    void setPrivate(bool value);

    // The colour drop-down: the five choices (stored value, label), its value, and a pick.
    static QList<_LookupValue> colorEntries(const PosText &text);
    QString colorValue() const;
    void pickColor(const QString &value);

    bool showsBrazilianRegistrations() const;
    // The name shown under the tax id of an existing Portuguese record that had none.
    std::optional<QString> taxIdNote() const;

    QCoro::Task<void> _checkTaxId();
    void _clearViesObservation();
    EntityFields _values() const;
    QCoro::Task<void> _save();
    // The back button.
    void back();

    // The form is gone: late answers change nothing.
    void close() { _open = false; }
    bool isOpen() const { return _open; }
    static bool stillOpen(const QPointer<_EntityFormDialogState> &alive) { return alive && alive->_open; }

    // ---- The parts.
    EntityFormLookupsState &lookups() { return _lookupsPart; }
    const EntityFormLookupsState &lookups() const { return _lookupsPart; }
    EntityFormTabsState &tabs() { return _tabsPart; }
    const EntityFormTabsState &tabs() const { return _tabsPart; }
    const EntityFormCallbacks &callbacks() const { return _callbacks; }

    // The VIES line for a country and tax id.
    static QString viesLine(const QString &country, const QString &taxId);
    // The text of a record key when the form opens, from `initial`.
    QString _value(const QString &key) const;
    bool _boolValue(const QString &key, bool fallback = false) const;

signals:
    void changed();
    // A record key's text changed other than by the operator's typing in its field.
    void textChanged(const QString &key);
    // A short notice for the operator.
    void transientMessage(const QString &message);

private:
    void _setText(const QString &key, const QString &value);
    void _resetTaxIdCheck();
    void _splitPostalOverflow();
    void _applyRegisterAnswer(const QString &country, const QString &taxId, const EntityTaxIdResult &result);

    EntityRow _initial;
    bool _isNew;
    EntityFormCallbacks _callbacks;
    PosText _text;

    QHash<QString, QString> _controllers;
    bool _saving = false;
    bool _saveChecking = false; // a save waits for its tax-id check
    std::optional<QString> _saveError;
    bool _active = true;
    bool _private = false;
    QString _type;
    bool _splittingPostal = false;
    EntityTaxIdService _taxIdService;
    bool _checkingTaxId = false;
    int _taxIdGeneration = 0;
    std::optional<QString> _taxIdError;
    QSet<QString> _requiredMissing;
    QSet<QString> _invalidNumbers;
    bool _open = true;

    EntityFormLookupsState _lookupsPart;
    EntityFormTabsState _tabsPart;
};
