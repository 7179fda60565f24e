#pragma once

#include "customer_lookup_service.h"
#include "entity_row.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct _LookupValue;
class _EntityFormDialogState;

// The drop-down lists of the entity record form: countries and activities through the lookup service, the entity
// types, price types, payment terms and company tax codes, the states of the chosen country and the municipalities
// of the chosen state, all read through the page; and the rules by which each list is shown with the record's
// present value.
class EntityFormLookupsState
{
public:
    explicit EntityFormLookupsState(_EntityFormDialogState &state);

    bool lookupsLoading() const { return _lookupsLoading; }
    // A drop-down as drawn: its entries after the list rule, whether it can be changed, its error line.
    QList<_LookupValue> entries(const QString &key) const;
    bool canChange(const QString &key) const;
    bool canPick(const QString &key, const QString &code) const;
    std::optional<QString> fieldError(const QString &key) const;
    bool canRefresh() const;
    // The refresh button of a drop-down.
    void refresh(const QString &key);

    // The entity type: its label in a new form, its choices in an existing one.
    QString typeLabel() const;
    QList<_LookupValue> typeEntries() const { return _entityTypes; }
    bool canChangeType() const;
    bool canPickType(const QString &code) const;
    std::optional<QString> typeError() const;

    QCoro::Task<void> _loadLookups();
    QCoro::Task<void> _loadStates();
    QCoro::Task<void> _loadCities();
    // Another country: its states and their municipalities are read again.
    void _forgetStates();
    // Another state: its municipalities are read again.
    void _forgetCities();

    // The list rules that the sub-record dialogs share with the form.
    static QList<_LookupValue> describedLookupValues(const QList<_LookupValue> &entries, const QString &present,
                                                     const QString &noDescription);
    static QList<_LookupValue> withCurrentValue(const QList<_LookupValue> &entries, const QString &present);
    const QList<_LookupValue> &countries() const { return _countries; }
    // The entries of code and label columns of the rows.
    QList<_LookupValue> _parseLookup(const EntityRows &rows, const QStringList &codes, const QStringList &labels) const;
    // A code list that cannot be read is an empty list; only the end of the session goes on.
    QCoro::Task<EntityRows> _lookupRows(QString action, QString query);
    static QList<_LookupValue> _lookupValues(const QList<CustomerLookupEntry> &entries);
    static bool _sameCode(const QString &a, const QString &b);
    QString _noDescription() const;
    CustomerLookupService &_service() { return _lookups; }

private:
    QList<_LookupValue> _ruledCodes(QList<_LookupValue> entries, const QString &present, QSet<QString> &codes,
                                    bool &empty) const;
    QList<_LookupValue> _describedLookupValues(const QList<_LookupValue> &entries, const QString &present) const;
    QList<_LookupValue> _withCurrent(const QList<_LookupValue> &entries, const QString &present) const;
    const QList<_LookupValue> &_listOf(const QString &key) const;
    bool _isDescribed(const QString &key) const;

    _EntityFormDialogState &_state;
    // Countries, activities, states and municipalities, asked for through the page.
    CustomerLookupService _lookups;
    bool _lookupsLoading = false;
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
};
