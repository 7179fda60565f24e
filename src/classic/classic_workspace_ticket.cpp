/*
 * Turns server replies into the open ticket's stored state and publishes it to the panel. A read
 * runs from rows through _readTicket to sorted lines and display lines; then the customer, number
 * and opening time are settled, and _updateTicketPanel publishes last. The number, the chosen
 * customer and the waiting flag work together: an empty number lets a customer chosen early
 * survive the first read, while a changed number drops the customer of the ticket before.
 * Temporary entries take a shorter path that touches only lines, opening time and totals.
 */
#include "classic_workspace_ticket.h"

#include "classic_workspace_state.h"

#include "app_context.h"
#include "clock.h"
#include "customer_document_policy.h"
#include "entity_tax_id_service.h"
#include "pos_error.h"
#include "pos_service.h"
#include "pos_temporary_service.h"
#include "recent_results.h"

#include <QStringList>

#include <utility>

namespace {

// Entity codes under which a ticket carries no customer of its own.
const QStringList noTicketCustomer{QString(), QStringLiteral("0"), QStringLiteral("99999990")};

// The present local time of the program's clock (the one the sale screen counts the waiting time with).
QDateTime presentTime()
{
    if (const Clock *clock = AppContext::instance().clock)
        return clock->localNow();
    return QDateTime::currentDateTime();
}

} // namespace

ClassicWorkspaceTicket::ClassicWorkspaceTicket(_ClassicWorkspaceState &state)
    : _state(state), _ticketPanel(std::make_unique<ClassicTicketPanel>())
{
}

ClassicWorkspaceTicket::~ClassicWorkspaceTicket() = default;

QList<ClassicTicketLine> ClassicWorkspaceTicket::_displayLines(const QList<LinhaPos> &sorted)
{
    QList<ClassicTicketLine> lines;
    // Quantities repeat from line to line: each text is written once and shared.
    RecentResults<Quantity, QString> quantities;
    // The texts are moved out of each LinhaUI as it arrives, so a line must not be read again
    // after its display line is built.
    agruparLinhas(
        sorted, [&lines](qsizetype count) { lines.reserve(count); },
        [&lines, &quantities](LinhaUI &&line) {
            lines.emplaceBack(line.takeReferencia(), line.takeDescricao(), line.takeDetalhes(),
                              quantities.of(line.quantidade(), [](Quantity q) { return q.displayText(); }),
                              line.total());
        });
    return lines;
}

ClassicWorkspaceTicket::_TicketRead ClassicWorkspaceTicket::_readTicket(const std::optional<Row> &ticketRow,
                                                                      const Rows &lineRows)
{
    _TicketRead read{PosTicket::read(ticketRow, lineRows), {}, {}};
    // The lines are moved out of the ticket here: from now on read.sorted holds them and
    // read.ticket.lines must not be used. The display lines are built from the sorted list, so
    // this order matters.
    read.sorted = ordenarLinhasPorNumero(std::move(read.ticket.lines));
    read.shown = _displayLines(read.sorted);
    return read;
}

QCoro::Task<void> ClassicWorkspaceTicket::_ticket()
{
    QPointer<_ClassicWorkspaceState> alive(&_state);
    // What the later steps need from the workspace is copied before the first wait, because the
    // state may be gone when a reply arrives. The failure messages below use this copy of the
    // texts for the same reason.
    const PosText text = _state._text();
    const QString mesa = _state._activeMesa();
    if (mesa.isEmpty())
        co_return;
    const GlobalData session = _state.session();

    if (_state.entryOnly()) {
        const QString position = _state._positionCode();
        auto read = PosTemporaryService::readTemporary(session, mesa, position);
        const PosTemporaryResult entry = co_await read;
        if (!_ClassicWorkspaceState::stillShown(alive))
            co_return;
        _applyTemporaryLines(entry.lines());
        co_return;
    }

    const bool shared = _state._isCard();
    const QString documentType = _state.companyDocumentType();
    auto tableRead = PosService::getMesaTalao(session, mesa, shared);
    const std::optional<QString> tableReply = co_await tableRead;
    // A missing reply is a failure, but a reply without rows is not: it leads to the list of open
    // tables, where a missing reply is tolerated and leaves the rows empty.
    if (!tableReply)
        throw PosException(text.ui(QStringLiteral("ticketConfirmFailed")));
    Rows rows = ClassicPosRepository::rows(*tableReply);
    if (rows.isEmpty()) {
        auto openRead = PosService::getMesasAbertas(session);
        const std::optional<QString> openReply = co_await openRead;
        if (openReply)
            rows = ClassicPosRepository::rows(*openReply);
    }

    const std::optional<Row> ticketRow = ClassicPosRepository::openTicket(rows, mesa, documentType);
    const QString openTalao = ticketRow ? ticketRow->value(QStringLiteral("Talao")) : QString();

    Rows lineRows;
    // The complete ticket is preferred. Without a ticket number, without a reply or with no rows
    // in it, the lines are read by table instead, and only that last read raises an error when its
    // reply is missing.
    if (!openTalao.isEmpty()) {
        auto ticketRead = PosService::getTalaoCompleto(session, openTalao);
        const std::optional<QString> ticketReply = co_await ticketRead;
        if (ticketReply)
            lineRows = ClassicPosRepository::rows(*ticketReply);
    }
    if (lineRows.isEmpty()) {
        auto linesRead = PosService::getMesaLinhas(session, mesa);
        const std::optional<QString> linesReply = co_await linesRead;
        if (!linesReply)
            throw PosException(text.ui(QStringLiteral("ticketLinesConfirmFailed")));
        lineRows = ClassicPosRepository::rows(*linesReply);
    }

    _TicketRead read = _readTicket(ticketRow, lineRows);

    if (!_ClassicWorkspaceState::stillShown(alive))
        co_return;
    // Must come before the ticket's customer is applied and before _talao is overwritten. With
    // "12" stored, reading "13" or no number drops the chosen customer; with nothing stored,
    // reading "12" keeps it, since the ticket has just received its first number.
    if (!_talao.isEmpty() && _talao != read.ticket.talao) {
        _entity.reset();
        _vat.clear();
        _customerAwaitsTicket = false;
    }
    _applyTicketCustomerInfo(std::move(read.ticket.customer));
    _ticketLines = std::move(read.sorted);
    _talao = read.ticket.talao;
    _serverTotal = read.ticket.serverTotal;
    // The server's opening time wins. Without one, the first read that shows lines sets the
    // present time and later reads keep it, so a refresh does not restart the waiting time. An
    // empty ticket has no opening time.
    if (read.shown.isEmpty())
        _ticketOpenedAt.reset();
    else if (read.ticket.openedAt)
        _ticketOpenedAt = read.ticket.openedAt;
    else if (!_ticketOpenedAt)
        _ticketOpenedAt = presentTime();
    _updateTicketPanel(std::move(read.shown), read.ticket.subtotal, read.ticket.tax, read.ticket.total);
}

void ClassicWorkspaceTicket::_applyTemporaryLines(const QList<LinhaPos> &lines)
{
    if (!_state.isShown())
        return;
    _ticketLines = ordenarLinhasPorNumero(lines);
    QList<ClassicTicketLine> shown = _displayLines(_ticketLines);
    Money total;
    // Summed from the separate lines, not from the display lines, so the total does not depend on
    // the grouping. No lines give the default Money.
    for (const LinhaPos &line : lines)
        total += line.lineTotal();
    if (!shown.isEmpty()) {
        if (!_ticketOpenedAt)
            _ticketOpenedAt = presentTime();
    } else {
        _ticketOpenedAt.reset();
    }
    // A temporary entry publishes no subtotal or tax, which is different from publishing zero.
    _updateTicketPanel(std::move(shown), std::nullopt, std::nullopt, total);
}

void ClassicWorkspaceTicket::_updateTicketPanel(QList<ClassicTicketLine> lines, std::optional<Money> subtotal,
                                                std::optional<Money> tax, std::optional<Money> total)
{
    // The same values are stored and published, so the getters agree with the panel after each
    // publication. The list is copied here first because it is moved into the panel below.
    _lines = lines;
    _subtotal = subtotal;
    _tax = tax;
    _total = total;
    _ticketPanel->setValue({std::move(lines), subtotal, tax, total});
}

void ClassicWorkspaceTicket::_applyTicketCustomerInfo(PosTicketCustomer customer)
{
    // A ticket that names no e-mail keeps the chosen customer's when it is that customer: the same code, or the
    // same tax id once both are written as the company's country writes them.
    if (customer.email.isEmpty() && !customer.isEmpty() && _entity) {
        const QString country = _state._companyCountry();
        const bool sameCode = !customer.entityCode.isEmpty() && _entity->code().trimmed() == customer.entityCode;
        const QString chosenTaxId = EntityTaxIdService::normalize(country, _entity->taxId());
        // Without the check for empty, two missing tax ids would compare equal and the chosen
        // customer's e-mail would go to someone else.
        const bool sameTaxId = !chosenTaxId.isEmpty()
            && chosenTaxId == EntityTaxIdService::normalize(country, customer.taxId);
        if (sameCode || sameTaxId)
            customer.email = _entity->email();
    }

    // Set before the early returns below, so these two tell what the ticket itself carries even
    // when the chosen customer is kept.
    _ticketEntity = CustomerDocumentPolicy::ticketEntity(customer.entityCode);
    _ticketVat = customer.taxId;
    const bool carriesNone = noTicketCustomer.contains(_ticketEntity) && customer.taxId.trimmed().isEmpty();
    if (_customerAwaitsTicket) {
        // Chosen before the ticket had a number: it stays until it has been sent, unless the ticket names a
        // customer of its own.
        if (carriesNone)
            return;
        _customerAwaitsTicket = false;
    }
    // A chosen entity with a code outlives a ticket that names none: with "125" chosen and "0" on
    // the ticket, both _entity and _vat stay. A chosen entity without a code does not stop here
    // and is replaced.
    if (_entity && !_entity->code().trimmed().isEmpty() && noTicketCustomer.contains(_ticketEntity))
        return;
    _vat = customer.taxId;
    // A code without a name is shown as the final consumer. With neither code nor name there is no
    // entity, though _vat may still hold the ticket's tax id.
    if (!customer.entityCode.isEmpty() || !customer.name.isEmpty())
        _entity = PosEntitySearchResult(customer.entityCode, customer.name.isEmpty() ? finalConsumerName : customer.name,
                                        customer.taxId, customer.email);
    else
        _entity.reset();
}

void ClassicWorkspaceTicket::_setCustomer(QString vat, std::optional<PosEntitySearchResult> entity)
{
    _vat = std::move(vat);
    _entity = std::move(entity);
    // A blank tax id with no entity means no customer, so there is nothing to wait for. Once the
    // ticket has a number, the choice does not wait either.
    _customerAwaitsTicket = _talao.isEmpty() && (!_vat.trimmed().isEmpty() || _entity.has_value());
}

void ClassicWorkspaceTicket::_forgetLines()
{
    // The chosen customer and the opening time stay, but the customer no longer waits. As the
    // number becomes empty, the next read does not take a new number for a change of ticket.
    _customerAwaitsTicket = false;
    _lines.clear();
    _ticketLines.clear();
    _talao.clear();
    _subtotal = Money();
    _tax = Money();
    _total = Money();
    _serverTotal.reset();
}

void ClassicWorkspaceTicket::_clearAfterClose()
{
    _customerAwaitsTicket = false;
    _ticketLines.clear();
    _talao.clear();
    _entity.reset();
    _vat.clear();
    _ticketOpenedAt.reset();
    _serverTotal.reset();
    // Publishing comes last and also resets the stored display lines and totals, so they need no
    // clearing above.
    _updateTicketPanel({}, Money(), Money(), Money());
}
