#pragma once

#include "entity_tax_id_service.h"
#include "global_data.h"
#include "pos_text.h"
#include "pos_vendedor_cart_state.h"
#include "pos_vendedor_customer_form_state.h"
#include "pos_vendedor_customer_search_state.h"
#include "pos_vendedor_lookups_state.h"
#include "vendor_records.h"

#include <QCoroTask>
#include <QObject>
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

// The order-taker's front: its sections and the fields every section uses, with the sections' parts: the customer
// search and choice (`customers()`), the customer form (`form()`), the form's lists (`lookups()`) and the order of
// the chosen customer (`cart()`). Each part keeps its own fields and changes another part's only through that
// part's operations; the section, the status notice, the busy flag, the chosen customer and the country are
// this object's and every part sets them. Drawn by PosVendedorScreen; tests drive it alone.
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
    const EntityTaxIdService &taxIdService() const { return *_taxIdService; }
    // Held by a check while it runs, so that the service outlives the screen.
    std::shared_ptr<EntityTaxIdService> taxIdServiceRef() const { return _taxIdService; }
    // The view is to be drawn again.
    void _update();

    // ---- The sections' parts
    PosVendedorCustomerSearchState &customers() { return _customers; }
    PosVendedorCustomerFormState &form() { return _form; }
    PosVendedorLookupsState &lookups() { return _lookupsPart; }
    PosVendedorCartState &cart() { return _cart; }
    const PosVendedorCustomerSearchState &customers() const { return _customers; }
    const PosVendedorCustomerFormState &form() const { return _form; }
    const PosVendedorLookupsState &lookups() const { return _lookupsPart; }
    const PosVendedorCartState &cart() const { return _cart; }

signals:
    void changed();
    // A short message for the message bar.
    void snack(QString message);
    // The exit: the view leaves the front.
    void exitRequested();

private:
    GlobalData _session;
    PosText _text;
    std::shared_ptr<EntityTaxIdService> _taxIdService;
    PosVendedorCustomerSearchState _customers;
    PosVendedorCustomerFormState _form;
    PosVendedorLookupsState _lookupsPart;
    PosVendedorCartState _cart;
};
