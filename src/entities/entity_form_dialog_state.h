#pragma once

#include "customer_lookup_service.h"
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
// drop-down lists read through the page, the Brazilian registrations, the postal split, the tax-id check of new
// entities and the save. Drawn by _EntityFormDialog; tests drive it alone. A new form starts for every entity
// shown, so nothing of one entity's form reaches the next.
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
    const std::optional<QString> &saveError() const { return _saveError; }
    bool lookupsLoading() const { return _lookupsLoading; }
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

    // A drop-down as drawn: its entries after the list rule, whether it can be changed, its error line.
    QList<_LookupValue> entries(const QString &key) const;
    bool canChange(const QString &key) const;
    bool canPick(const QString &key, const QString &code) const;
    std::optional<QString> fieldError(const QString &key) const;
    bool canRefresh() const { return !_saving && !_lookupsLoading; }
    // Picks an entry of a drop-down (refused when it may not be picked).
    void pick(const QString &key, const QString &code);
    // The refresh button of a drop-down.
    void refresh(const QString &key);

    // The entity type: its label in a new form, its choices in an existing one.
    QString typeLabel() const;
    QList<_LookupValue> typeEntries() const { return _entityTypes; }
    bool canChangeType() const { return !_isNew && !_saving && !_entityTypeCodes.isEmpty(); }
    bool canPickType(const QString &code) const { return canChangeType() && _entityTypeCodes.contains(code); }
    void pickType(const QString &code);
    std::optional<QString> typeError() const;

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

    QCoro::Task<void> _loadLookups();
    QCoro::Task<void> _loadStates();
    QCoro::Task<void> _loadCities();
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

    // --- the tabs of the sub-records ---
    // The tab numbers, in the order of the strip.
    static const QList<int> &tabNumbers();
    static QString tabLabelKey(int tab);
    // The lookup action that reads a tab's rows; none for the record tab and unknown numbers.
    static std::optional<QString> tabAction(int tab);
    static bool tabHasNewButton(int tab) { return tab == 1 || tab == 2 || tab == 9; }
    static bool tabRowsEditable(int tab) { return tabHasNewButton(tab); }
    // The Portuguese title of a tab's dialog, and the word of its jobs.
    static QString tabDialogTitle(int tab);

    int selectedTab() const { return _selectedTab; }
    bool tabLoading() const { return _tabLoading; }
    const std::optional<QString> &tabError() const { return _tabError; }
    int tabGeneration() const { return _tabGeneration; }
    // The rows read for a tab; none when it has not been read (or its read failed or was dropped).
    std::optional<EntityRows> tabRows(int tab) const;
    bool tabEnabled(int tab) const { return tab == 0 || !_isNew; }

    void _selectTab(int tab);
    QCoro::Task<void> _loadTab(int tab);
    static QList<_SxColumn> _tableColumns(int tab);
    QString _countryTableDescription(const EntityRow &row) const;
    QString _newButtonText(int tab) const;
    QString _sxText(const QString &key) const;
    QString _entityCode() const;

    // Shows a sub-record dialog modally; true when it closed after a save or a delete. Set by the view (or a
    // test); without one no dialog opens.
    using TabDialogShower = std::function<QCoro::Task<bool>(_SxEntityTabDialogState *dialog)>;
    void setTabDialogShower(TabDialogShower shower) { _tabDialogShower = std::move(shower); }
    // A dialog is being prepared or shown.
    bool tabDialogOpen() const { return _tabDialogOpen; }

    QCoro::Task<void> _openTabDialog(int tab, EntityRow row = {});
    EntityFields _tabDialogFields(int tab, const EntityRow &row) const;
    QCoro::Task<SxLookups> _tabDialogLookups(int tab, EntityFields fields);
    QCoro::Task<void> _executeTab(int tab, QString verb, EntityFields values);

    // The list rules that the sub-record dialogs share with the form.
    static QList<_LookupValue> describedLookupValues(const QList<_LookupValue> &entries, const QString &present,
                                                     const QString &noDescription);
    static QList<_LookupValue> withCurrentValue(const QList<_LookupValue> &entries, const QString &present);
    const QList<_LookupValue> &countries() const { return _countries; }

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
    void sessionEnded();

private:
    void _setText(const QString &key, const QString &value);
    void _resetTaxIdCheck();
    void _splitPostalOverflow();
    void _applyRegisterAnswer(const QString &country, const QString &taxId, const EntityTaxIdResult &result);
    QList<_LookupValue> _parseLookup(const EntityRows &rows, const QStringList &codes, const QStringList &labels) const;
    QList<_LookupValue> _ruledCodes(QList<_LookupValue> entries, const QString &present, QSet<QString> &codes,
                                    bool &empty) const;
    QList<_LookupValue> _describedLookupValues(const QList<_LookupValue> &entries, const QString &present) const;
    QList<_LookupValue> _withCurrent(const QList<_LookupValue> &entries, const QString &present) const;
    const QList<_LookupValue> &_listOf(const QString &key) const;
    bool _isDescribed(const QString &key) const;
    QCoro::Task<EntityRows> _lookupRows(QString action, QString query);
    QString _noDescription() const { return _text.ui(QStringLiteral("noDescription")); }

    EntityRow _initial;
    bool _isNew;
    EntityFormCallbacks _callbacks;
    PosText _text;
    // Countries, activities, states and municipalities, asked for through the page.
    CustomerLookupService _lookups;

    QHash<QString, QString> _controllers;
    bool _saving = false;
    std::optional<QString> _saveError;
    bool _lookupsLoading = false;
    bool _active = true;
    bool _private = false;
    QString _type;
    QList<_LookupValue> _countries;
    QList<_LookupValue> _activities;
    QSet<QString> _activityCodes;
    bool _activitiesEmpty = false;
    QList<_LookupValue> _states;
    QList<_LookupValue> _cities;
    QList<_LookupValue> _entityTypes;
    QSet<QString> _entityTypeCodes;
    bool _entityTypesEmpty = false;
    QList<_LookupValue> _priceTypes;
    QList<_LookupValue> _paymentTerms;
    QList<_LookupValue> _companyVats;
    bool _splittingPostal = false;
    EntityTaxIdService _taxIdService;
    bool _checkingTaxId = false;
    int _taxIdGeneration = 0;
    std::optional<QString> _taxIdError;
    QSet<QString> _requiredMissing;
    QSet<QString> _invalidNumbers;
    bool _open = true;

    int _selectedTab = 0;
    QHash<int, EntityRows> _tabRows;
    bool _tabLoading = false;
    std::optional<QString> _tabError;
    int _tabGeneration = 0;
    TabDialogShower _tabDialogShower;
    bool _tabDialogOpen = false;
};
