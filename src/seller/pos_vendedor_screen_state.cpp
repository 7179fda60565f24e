/*
 * Keeps what the seller front's sections share: the open section, the status notice, the country
 * and the access check. Changes of section end in `_update()`, whose `changed` signal asks for a
 * redraw. `start()` settles the country before the form lists begin to load.
 */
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


QCoro::Task<bool> _VendorPendingAnswer::wait(std::shared_ptr<_VendorPendingAnswer> self)
{
    // A caller arriving after `finish` must take the stored answer, as the signal has already gone
    // by. While waiting, `self` keeps the object alive.
    if (self->answer)
        co_return *self->answer;
    co_return co_await qCoro(self.get(), &_VendorPendingAnswer::finished);
}

// The parts receive this object half built: session, texts and tax-id service are ready, later
// parts are not.
_PosVendedorScreenState::_PosVendedorScreenState(GlobalData session, PosText text, QUrl taxIdRegister,
                                                 QObject *parent)
    : QObject(parent), _session(std::move(session)), _text(std::move(text)),
      _taxIdService(std::make_shared<EntityTaxIdService>(EntityTaxIdService::defaultTimeout, std::move(taxIdRegister))),
      _customers(*this), _form(*this), _lookupsPart(*this), _cart(*this)
{
}

_PosVendedorScreenState::~_PosVendedorScreenState() = default;

void _PosVendedorScreenState::_update()
{
    emit changed();
}

bool _PosVendedorScreenState::_canUseVendedor(const GlobalData &session)
{
    return PosAccessPolicy::allows(PosTerminal::vendedor, session.nivel(), session.posFlag(), session.vendedor());
}

QString _PosVendedorScreenState::companyCountry() const
{
    // " es " gives "ES"; a blank country gives "PT".
    const QString country = _session.pais().trimmed().toUpper();
    return country.isEmpty() ? QStringLiteral("PT") : country;
}

void _PosVendedorScreenState::start()
{
    const QString pais = _session.pais().trimmed();
    if (!pais.isEmpty())
        _country = pais;
    _lookupsPart._loadLookups();
}

void _PosVendedorScreenState::showSection(_VendorSection section)
{
    _section = section;
    _update();
}

void _PosVendedorScreenState::_goBack()
{
    // The order steps back to the customer form, the other sections to the menu.
    _section = _section == _VendorSection::encomenda ? _VendorSection::criarEntidade : _VendorSection::menu;
    _status.reset();
    _update();
}

void _PosVendedorScreenState::_sair()
{
    emit exitRequested();
}
