/*
 * Puts a customer on the open ticket and makes sure the server holds the same one. The customer
 * search and the typed tax id meet in `_applyCustomerVatFlow`, which checks the number, completes
 * the customer, stores it in the ticket and, when a table is active, saves it. The save runs
 * `saveVatJob` through `_run`: send, mark as sent, read the ticket again, compare. A ticket still
 * without a number is not sent; `_sendAwaitingCustomer` repeats the attempt later from inside
 * another job.
 */
#include "classic_workspace_customer.h"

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
    const QString talao = state->ticket().talao();
    if (talao.trimmed().isEmpty())
        co_return; // no ticket number yet: the close sends the customer
    const std::optional<PosEntitySearchResult> entity = state->ticket().entity();
    // Code and tax id are kept here, trimmed, for the comparison at the end, while the untrimmed
    // values below are the ones sent. Taking them all before the first wait means the check
    // compares with what was sent, even if the ticket's customer changes meanwhile.
    const QString code = entity ? entity->code().trimmed() : QString();
    const QString vat = state->ticket().vat().trimmed();
    const GlobalData session = state->session();
    const QString mesa = state->_activeMesa();
    const QString position = state->_positionCode();
    const QString entityCode = entity ? entity->code() : QString();
    const QString vatNumber = state->ticket().vat();

    auto send = PosService::posVat(session, entityCode, mesa, position, talao, vatNumber);
    const std::optional<QString> reply = co_await send;
    ClassicPosRepository::requireNoFault(reply);
    if (!_ClassicWorkspaceState::stillShown(state))
        co_return;
    // The ticket may have changed during the send. If the customer went to number 15 and the state
    // now holds 16, the mark is left alone, so the customer of 16 is not taken as sent.
    if (state->ticket().talao() == talao)
        state->ticket()._customerSent();

    // Read directly, not through `_run`, since this coroutine already runs as a job or within one.
    auto read = state->ticket()._ticket();
    co_await read;
    if (!_ClassicWorkspaceState::stillShown(state))
        co_return;
    // Compares against the ticket's own customer and tax id, so it makes sense only after the
    // reread above.
    state->customer()._requireSelectedTicketIdentity(code, vat);
}

} // namespace

ClassicWorkspaceCustomer::ClassicWorkspaceCustomer(_ClassicWorkspaceState &state) : _state(state)
{
}

QCoro::Task<void> ClassicWorkspaceCustomer::_selectEntity()
{
    auto run = _selectEntityFlow();
    co_await run;
}

QCoro::Task<void> ClassicWorkspaceCustomer::_selectEntityFlow()
{
    if (_state.entryOnly())
        co_return;
    QPointer<_ClassicWorkspaceState> alive(&_state);
    const std::shared_ptr<ClassicWorkspaceHost> pages = _state.host(); // the host outlives this wait
    const GlobalData session = _state.session();
    auto search = pages->searchCustomer(session);
    const std::optional<PosEntitySearchResult> chosen = co_await search;
    if (!chosen || !_ClassicWorkspaceState::stillShown(alive))
        co_return;

    PosEntitySearchResult entity = *chosen;
    // A blank e-mail, spaces included, causes one more load to complete the record before it is
    // applied.
    if (entity.email().trimmed().isEmpty()) {
        auto load = _loadEntityEmail(entity);
        entity = co_await load;
        if (!_ClassicWorkspaceState::stillShown(alive))
            co_return;
    }
    const QString taxId = entity.taxId().trimmed();
    // Passing the chosen customer on keeps `_applyCustomerVatFlow` from looking one up by tax id,
    // which could find a different record.
    const std::optional<PosEntitySearchResult> given = entity;
    auto apply = _applyCustomerVatFlow(taxId, given);
    co_await apply;
    if (!_ClassicWorkspaceState::stillShown(alive))
        co_return;

    const PosText text = _state._text();
    const QString notice = taxId.isEmpty() ? text.ui(QStringLiteral("selectedEntity"))
                                           : text.ui(QStringLiteral("taxId")) + QStringLiteral(": ") + taxId;
    _state._snack(notice);
}

QCoro::Task<void> ClassicWorkspaceCustomer::_editVat()
{
    if (_state.entryOnly() || _state.busy())
        co_return;
    QPointer<_ClassicWorkspaceState> alive(&_state);
    // Over the workspace widget when the state belongs to one.
    QWidget *context = qobject_cast<QWidget *>(_state.parent());
    const PosText text = _state._text();
    const QString current = _state.ticket().vat();
    auto dialog = ClassicTicketCustomer::editVat(text, current, context);
    const std::optional<QString> value = co_await dialog;
    // Only a missing value means the dialog was left. An empty text is a value and goes on: with
    // no tax id and no customer given, it removes the customer from the ticket.
    if (!value || !_ClassicWorkspaceState::stillShown(alive))
        co_return;
    const QString typed = *value;
    auto apply = _applyCustomerVat(typed);
    co_await apply;
}

QCoro::Task<void> ClassicWorkspaceCustomer::_applyCustomerVat(QString vat, std::optional<PosEntitySearchResult> entity)
{
    auto run = _applyCustomerVatFlow(vat, entity);
    co_await run;
}

QCoro::Task<void> ClassicWorkspaceCustomer::_applyCustomerVatFlow(QString vat,
                                                                  std::optional<PosEntitySearchResult> entity)
{
    QPointer<_ClassicWorkspaceState> alive(&_state);
    if (!_ClassicWorkspaceState::stillShown(alive))
        co_return;
    const QString taxId = vat.trimmed();
    const QString country = _state._companyCountry();

    // Only a definite false stops here, before the ticket is touched. An empty optional, meaning
    // no local verdict, passes just as true does, and an empty tax id is not checked at all.
    if (!taxId.isEmpty() && EntityTaxIdService::locallyValid(country, taxId) == std::optional<bool>(false)) {
        const PosText text = _state._text();
        const QString title = text.ui(QStringLiteral("taxId"));
        const QString message = text.ui(QStringLiteral("taxIdInvalid"));
        auto notice = _state.commands()._notice(title, message);
        co_await notice;
        co_return;
    }

    std::optional<PosEntitySearchResult> customer = entity;
    // The lookup is for a typed number only; a customer that came with the call is kept.
    if (!customer && !taxId.isEmpty()) {
        auto find = _findEntityByVat(taxId);
        customer = co_await find;
        if (!_ClassicWorkspaceState::stillShown(alive))
            co_return;
    }
    if (customer && customer->email().trimmed().isEmpty()) {
        const PosEntitySearchResult found = *customer;
        auto load = _loadEntityEmail(found);
        customer = co_await load;
        if (!_ClassicWorkspaceState::stillShown(alive))
            co_return;
    }
    // A tax id that matches nobody still goes on the ticket, under the final consumer's name and
    // with an empty code. The number itself travels separately, as the first argument of
    // `_setCustomer`.
    if (!customer && !taxId.isEmpty())
        customer = PosEntitySearchResult(QString(), ClassicWorkspaceTicket::finalConsumerName, QString(), QString()); // no entity code

    _state.ticket()._setCustomer(taxId, customer);
    // Drawn before the save, so the operator sees the new customer while the server is still being
    // asked.
    _state._rebuild();

    // With no active table nothing is sent, and the customer stays in the local ticket.
    if (!_state._activeMesa().isEmpty()) {
        auto save = _saveVat();
        co_await save;
    }
}

QCoro::Task<void> ClassicWorkspaceCustomer::_saveVat()
{
    const QPointer<_ClassicWorkspaceState> self(&_state);
    // Captures the guarded pointer and not `this`; `saveVatJob` tests it when it starts.
    auto job = _state._run([self] { return saveVatJob(self); });
    co_await job;
}

QCoro::Task<void> ClassicWorkspaceCustomer::_sendAwaitingCustomer()
{
    if (!_state.ticket().customerAwaitsTicket() || _state.ticket().talao().isEmpty())
        co_return;
    // Runs the job body directly because the caller is already inside a job.
    auto send = saveVatJob(QPointer<_ClassicWorkspaceState>(&_state));
    co_await send;
}

QCoro::Task<PosEntitySearchResult> ClassicWorkspaceCustomer::_loadEntityEmail(PosEntitySearchResult entity)
{
    auto load = ClassicTicketCustomer::loadEntityEmail(_state.session(), entity);
    const PosEntitySearchResult completed = co_await load;
    co_return completed;
}

QCoro::Task<std::optional<PosEntitySearchResult>> ClassicWorkspaceCustomer::_findEntityByVat(QString vat)
{
    auto find = ClassicTicketCustomer::findEntityByVat(_state.session(), vat, _state._companyCountry());
    const std::optional<PosEntitySearchResult> found = co_await find;
    co_return found;
}

void ClassicWorkspaceCustomer::_requireSelectedTicketIdentity(const QString &code, const QString &vat) const
{
    // The values sent come first and those of the server's ticket second; the company's country
    // goes along for the tax id.
    ClassicTicketCustomer::requireSelectedTicketIdentity(code, vat, _state.ticket().ticketEntity(),
                                                         _state.ticket().ticketVat(), _state._companyCountry());
}
