#pragma once

#include "customer_lookup_service.h"
#include "entity_tax_id_service.h"
#include "global_data.h"
#include "pos_text.h"
#include "produto_pos.h"
#include "vendor_records.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

// The five sections of the seller front, in this order.
enum class _VendorSection { menu, criarEntidade, pesquisarEntidade, encomenda, historico };

// A yes/no answer that several callers may wait for while it is being worked out.
class _VendorPendingAnswer final : public QObject
{
    Q_OBJECT
public:
    std::optional<bool> answer;
    void finish(bool value)
    {
        answer = value;
        emit finished(value);
    }
    QCoro::Task<bool> wait(std::shared_ptr<_VendorPendingAnswer> self);

signals:
    void finished(bool value);
};

// The order-taker's front: its sections, the chosen customer and the customer form, the form's lists, the
// tax-id check and the order of the chosen customer. Drawn by PosVendedorScreen; tests drive it alone.
//
// Replies are applied only while the state lives and only when they still belong to what is shown: searches,
// tax-id look-ups and customer choices are numbered, and only the newest of each may change the state.
class _PosVendedorScreenState final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds searchDelay{350};
    static constexpr std::chrono::milliseconds vatLookupDelay{450};
    static constexpr int maxClients = 30;
    static constexpr int maxAddresses = 30;
    static constexpr int maxProducts = 40;

    // `taxIdRegister`: the VAT register's checkVat address (the public one unless a test points it elsewhere).
    _PosVendedorScreenState(GlobalData session, PosText text,
                            QUrl taxIdRegister = EntityTaxIdService::defaultEndpoint(), QObject *parent = nullptr);
    ~_PosVendedorScreenState() override;

    // ---- Access and sections
    // Point-of-sale flag on: refused; level 0 or 1: allowed; level 2: allowed with the seller flag; else refused.
    static bool _canUseVendedor(const GlobalData &session);
    bool allowed() const { return _canUseVendedor(_session); }
    const GlobalData &session() const { return _session; }
    const PosText &text() const { return _text; }

    // The start of the view: the country of the session, then the form lists (nothing when access is refused).
    void start();
    void showSection(_VendorSection section);
    void _goBack();
    // Leaves the front: the view puts a fresh login in place of everything; nothing is sent.
    void _sair();

    _VendorSection _section = _VendorSection::menu;
    std::optional<QString> _status;
    bool _busy = false;
    QString _clientCode = QStringLiteral("0");
    QString _clientName;
    QString _country = QStringLiteral("PT");

    bool hasClient() const { return _clientCode != u"0"; }
    // The company country: the session's, upper case, "PT" when it has none.
    QString companyCountry() const;

    // ---- Customer search and choice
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

    // ---- Customer form
    QString _nameController;
    QString _aliasController;
    QString _vatController;
    QString _addressController;
    QString _numberController;
    QString _localityController;
    QString _stateController;
    QString _cityController;
    QString _zipCodeController;
    QString _zipDescriptionController;
    QString _contactController;
    QString _phoneController;
    QString _mobileController;
    QString _emailController;
    QString _notesController;
    QString _stateRegistrationController;
    QString _municipalRegistrationController;
    QString _activity = QStringLiteral("00");
    QString _color = QStringLiteral("Green");
    QString _stateCode;
    QString _cityCode;
    std::optional<EntityTaxIdResult> _vatResult;
    std::optional<QString> _vatCheckedKey;
    std::shared_ptr<_VendorPendingAnswer> _vatCheck;
    bool _checkingVat = false;
    int _vatEditGeneration = 0;
    QString _lastVatText;

    // The tax-id field changed (typed or set): the listener runs.
    void setVatText(const QString &text);
    void _onVatEdited(bool countryChanged = false);
    // The tax-id field lost the focus: checked while the form is shown.
    void vatFocusLost();
    QCoro::Task<bool> _validateVat(bool force = false);
    QCoro::Task<void> _saveClient();
    void _newClient();
    void chooseColor(const QString &value);
    static bool _isBrazilCountry(const QString &country);
    // Whether the save button may be pressed.
    bool canSave() const;
    std::optional<EntityTaxIdStatus> vatStatus() const;
    const EntityTaxIdService &taxIdService() const { return *_taxIdService; }

    // ---- Form lists
    QList<_VendorLookup> _countries;
    QList<_VendorLookup> _activities;
    QList<_VendorLookup> _states;
    QList<_VendorLookup> _cities;
    bool _loadingLookups = false;
    bool _allCountries = false;
    bool _loadingStates = false;
    bool _loadingCities = false;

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

    // ---- Order of the chosen customer
    QString _productSearchController;
    QTimer _productSearchTimer;
    bool _loadingProducts = false;
    // Raised by every product search: only the newest one's reply fills the list and ends the progress bar.
    int _productSearchGeneration = 0;
    QList<ProdutoPos> _products;
    QString _quantityController = QStringLiteral("1");
    QString _priceController = QStringLiteral("0");
    QString _discountController = QStringLiteral("0");
    QString _unit = QStringLiteral("Un");
    QList<_VendorLine> _lines;
    std::optional<QString> _closeSummary;

    // Opens the order of the chosen customer.
    void _startRequest();
    // The product search field changed: a search of the text 350 ms after the last change.
    void setProductSearchText(const QString &text);
    // Enter in the product search field: a search at once.
    void submitProductSearch(const QString &text);
    QCoro::Task<void> _searchProducts(QString text);
    static QList<ProdutoPos> _parseProducts(const QString &reply);
    // The add of a product tile: nothing while a line or the close is being sent.
    QCoro::Task<void> _prepareAndSendProduct(ProdutoPos product);
    QCoro::Task<void> _sendProduct(ProdutoPos product);
    QCoro::Task<void> _closeRequest();
    static QString _summarizeCloseResponse(const QString &reply);
    bool canClose() const { return !_lines.isEmpty() && !_busy; }

signals:
    void changed();
    // A short message for the message bar.
    void snack(QString message);
    // The exit: the view leaves the front.
    void exitRequested();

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
    void _update();
    QString _vatKey() const;
    // After a wait: whether the state may still change.
    bool _ended = false;

    GlobalData _session;
    PosText _text;
    std::shared_ptr<EntityTaxIdService> _taxIdService;
    // Countries, activities, states and municipalities, as the seller asks for them.
    CustomerLookupService _lookups;
};
