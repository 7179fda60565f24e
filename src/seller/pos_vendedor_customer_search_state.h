#pragma once

#include "vendor_records.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QTimer>

#include <optional>

class _PosVendedorScreenState;

// The seller's customer search: the search field with its debounce, the choice of a customer (its full record
// fills the form), the customer's addresses, and the look-up of an existing customer by the tax id typed in the
// form. Searches, look-ups and choices are numbered: only the newest of each may change what is shown.
class PosVendedorCustomerSearchState
{
public:
    explicit PosVendedorCustomerSearchState(_PosVendedorScreenState &state);
    ~PosVendedorCustomerSearchState();

    QString _clientSearchController;
    QTimer _clientSearchTimer;
    int _clientSearchGeneration = 0;
    std::optional<QString> _clientSearchQuery;
    bool _loadingClients = false;
    QList<_VendorEntity> _clients;
    QList<_VendorAddress> _addresses;
    std::optional<QString> _addressCode;
    QTimer _vatLookupTimer;
    int _vatLookupGeneration = 0;
    bool _lookingUpVat = false;
    std::optional<QString> _vatMatchName;
    // Raised by every choice of a customer and by every new customer: only the newest choice's replies apply.
    int _clientChoiceGeneration = 0;

    // The search field changed: a search of the text 350 ms after the last change.
    void setClientSearchText(const QString &text);
    void _submitClientSearch(const QString &text);
    // `keepStatus`: the refresh after a save, which leaves its message in place.
    QCoro::Task<void> _searchClients(QString text, bool keepStatus = false);
    static QList<_VendorEntity> _parseEntities(const QString &reply);
    QCoro::Task<void> _selectClient(_VendorEntity row);
    QCoro::Task<void> _loadAddresses();
    static QList<_VendorAddress> _parseAddresses(const QString &reply);
    void _scheduleVatEntityLookup();
    QCoro::Task<void> _lookupVatEntity(QString taxId);
    void chooseAddress(const QString &code);

    // A new customer is being entered: no search, no list, no address, and nothing under way applies any more.
    void _forgetCustomer();
    // The tax id changed: the customer found for the old one is forgotten.
    void _forgetVatMatch();

private:
    _PosVendedorScreenState &_state;
};
