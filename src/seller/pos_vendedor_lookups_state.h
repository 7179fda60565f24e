#pragma once

#include "customer_lookup_service.h"
#include "vendor_records.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class _PosVendedorScreenState;

// The lists of the seller's customer form: countries and activities (read at the start and on request), the
// states of the chosen country and the municipalities of the chosen state, with the state and municipality
// texts they keep in step.
class PosVendedorLookupsState
{
public:
    explicit PosVendedorLookupsState(_PosVendedorScreenState &state);

    QList<_VendorLookup> _countries;
    QList<_VendorLookup> _activities;
    QList<_VendorLookup> _states;
    QList<_VendorLookup> _cities;
    bool _loadingLookups = false;
    bool _allCountries = false;
    bool _loadingStates = false;
    bool _loadingCities = false;
    QString _activity = QStringLiteral("00");
    QString _stateController;
    QString _cityController;
    QString _stateCode;
    QString _cityCode;

    QCoro::Task<void> _loadLookups();
    QCoro::Task<void> _refreshCountries();
    QCoro::Task<void> _loadStates();
    QCoro::Task<void> _loadCities();
    QCoro::Task<QString> _lookupLanguage();
    void chooseCountry(const QString &code);
    void chooseActivity(const QString &code);
    void chooseState(const QString &code);
    void chooseCity(const QString &code);
    static QList<_VendorLookup> _withCurrentLookup(QList<_VendorLookup> entries, const QString &value);
    static std::optional<_VendorLookup> _lookupByValue(const QList<_VendorLookup> &entries, const QString &value);
    static std::optional<_VendorLookup> _lookupByCode(const QList<_VendorLookup> &entries, const QString &code);
    // The state value that municipalities are read for: the chosen code, else the state text.
    QString stateValue() const;

    // A chosen customer's activity (kept when it has none), state and municipality texts; the lists follow.
    void _takeCustomer(const QString &activity, const QString &state, const QString &city);
    // A new customer: no state, no municipality, the default activity.
    void _reset();

private:
    // The list, chosen code, text and loading flag of the states or of the municipalities.
    struct LookupSlot
    {
        QList<_VendorLookup> &entries;
        QString &code;
        QString &text;
        bool &loading;
    };
    // Puts a read list in place and chooses the present value in it.
    void _applyLookup(LookupSlot slot, const QList<_VendorLookup> &entries);

    _PosVendedorScreenState &_state;
    // Countries, activities, states and municipalities, as the seller asks for them.
    CustomerLookupService _lookups;
};
