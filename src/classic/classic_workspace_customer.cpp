#include "classic_workspace_state.h"

#include "classic_ticket_customer.h"
#include "entity_tax_id_service.h"
#include "pos_error.h"
#include "pos_service.h"

#include <QWidget>

namespace {

// The save of the customer to the server's ticket, as the job `_saveVat` runs: Pos.Vat with the customer in force,
// the ticket read again, and the check that the ticket now carries what was sent.
QCoro::Task<void> saveVatJob(QPointer<_ClassicWorkspaceState> state)
{
    if (!_ClassicWorkspaceState::stillShown(state))
        co_return;
    const QString talao = state->talao();
    if (talao.trimmed().isEmpty())
        co_return; // no ticket number yet: the close sends the customer
    const std::optional<PosEntitySearchResult> entity = state->entity();
    const QString code = entity ? entity->code().trimmed() : QString();
    const QString vat = state->vat().trimmed();
    const GlobalData session = state->session();
    const QString mesa = state->_activeMesa();
    const QString position = state->_positionCode();
    const QString entityCode = entity ? entity->code() : QString();
    const QString vatNumber = state->vat();

    auto send = PosService::posVat(session, entityCode, mesa, position, talao, vatNumber);
    const std::optional<QString> reply = co_await send;
    ClassicPosRepository::requireNoFault(reply);
    if (!_ClassicWorkspaceState::stillShown(state))
        co_return;

    auto read = state->_ticket();
    co_await read;
    if (!_ClassicWorkspaceState::stillShown(state))
        co_return;
    state->_requireSelectedTicketIdentity(code, vat);
}

} // namespace

QCoro::Task<void> _ClassicWorkspaceState::_selectEntity()
{
    auto run = _perform([this] { return _selectEntityFlow(); });
    co_await run;
}

QCoro::Task<void> _ClassicWorkspaceState::_selectEntityFlow()
{
    if (entryOnly())
        co_return;
    QPointer<_ClassicWorkspaceState> alive(this);
    const std::shared_ptr<ClassicWorkspaceHost> pages = _host; // the host outlives this wait
    const GlobalData session = _session;
    auto search = pages->searchCustomer(session);
    const std::optional<PosEntitySearchResult> chosen = co_await search;
    if (!chosen || !stillShown(alive))
        co_return;

    PosEntitySearchResult entity = *chosen;
    if (entity.email().trimmed().isEmpty()) {
        auto load = _loadEntityEmail(entity);
        entity = co_await load;
        if (!stillShown(alive))
            co_return;
    }
    const QString taxId = entity.taxId().trimmed();
    const std::optional<PosEntitySearchResult> given = entity;
    auto apply = _applyCustomerVatFlow(taxId, given);
    co_await apply;
    if (!stillShown(alive))
        co_return;

    const PosText text = _text();
    const QString notice = taxId.isEmpty() ? text.ui(QStringLiteral("selectedEntity"))
                                           : text.ui(QStringLiteral("taxId")) + QStringLiteral(": ") + taxId;
    _snack(notice);
}

QCoro::Task<void> _ClassicWorkspaceState::_editVat()
{
    if (entryOnly() || _busy)
        co_return;
    QPointer<_ClassicWorkspaceState> alive(this);
    // Over the workspace widget when the state belongs to one.
    QWidget *context = qobject_cast<QWidget *>(parent());
    const PosText text = _text();
    const QString current = _vat;
    auto dialog = ClassicTicketCustomer::editVat(text, current, context);
    const std::optional<QString> value = co_await dialog;
    if (!value || !stillShown(alive))
        co_return;
    const QString typed = *value;
    auto apply = _applyCustomerVat(typed);
    co_await apply;
}

QCoro::Task<void> _ClassicWorkspaceState::_applyCustomerVat(QString vat, std::optional<PosEntitySearchResult> entity)
{
    auto run = _perform([this, vat, entity] { return _applyCustomerVatFlow(vat, entity); });
    co_await run;
}

QCoro::Task<void> _ClassicWorkspaceState::_applyCustomerVatFlow(QString vat,
                                                                std::optional<PosEntitySearchResult> entity)
{
    QPointer<_ClassicWorkspaceState> alive(this);
    if (!stillShown(alive))
        co_return;
    const QString taxId = vat.trimmed();
    const QString country = _companyCountry();

    if (!taxId.isEmpty() && EntityTaxIdService::locallyValid(country, taxId) == std::optional<bool>(false)) {
        const PosText text = _text();
        const QString title = text.ui(QStringLiteral("taxId"));
        const QString message = text.ui(QStringLiteral("taxIdInvalid"));
        auto notice = _notice(title, message);
        co_await notice;
        co_return;
    }

    std::optional<PosEntitySearchResult> customer = entity;
    if (!customer && !taxId.isEmpty()) {
        auto find = _findEntityByVat(taxId);
        customer = co_await find;
        if (!stillShown(alive))
            co_return;
    }
    if (customer && customer->email().trimmed().isEmpty()) {
        const PosEntitySearchResult found = *customer;
        auto load = _loadEntityEmail(found);
        customer = co_await load;
        if (!stillShown(alive))
            co_return;
    }
    if (!customer && !taxId.isEmpty())
        customer = PosEntitySearchResult(QString(), finalConsumerName, QString(), QString()); // no entity code

    _vat = taxId;
    _entity = customer;
    _rebuild();

    if (!_activeMesa().isEmpty()) {
        auto save = _saveVat();
        co_await save;
    }
}

QCoro::Task<void> _ClassicWorkspaceState::_saveVat()
{
    const QPointer<_ClassicWorkspaceState> self(this);
    auto job = _run([self] { return saveVatJob(self); });
    co_await job;
}

QCoro::Task<PosEntitySearchResult> _ClassicWorkspaceState::_loadEntityEmail(PosEntitySearchResult entity)
{
    auto load = ClassicTicketCustomer::loadEntityEmail(_session, entity);
    const PosEntitySearchResult completed = co_await load;
    co_return completed;
}

QCoro::Task<std::optional<PosEntitySearchResult>> _ClassicWorkspaceState::_findEntityByVat(QString vat)
{
    auto find = ClassicTicketCustomer::findEntityByVat(_session, vat, _companyCountry());
    const std::optional<PosEntitySearchResult> found = co_await find;
    co_return found;
}

void _ClassicWorkspaceState::_requireSelectedTicketIdentity(const QString &code, const QString &vat) const
{
    ClassicTicketCustomer::requireSelectedTicketIdentity(code, vat, _ticketEntity, _ticketVat, _companyCountry());
}
