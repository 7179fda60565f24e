/*
 * Gives the workspace one entry point for closing a ticket and hands each step to a helper class.
 * A helper is built for the call, lives in the coroutine's frame while its task is awaited, and
 * goes when the call ends. What has to last between calls stays in this object or in the workspace
 * state. The state is held by reference, so it must outlive every call still running.
 */
#include "classic_workspace_close.h"

#include "classic_close_reads.h"
#include "classic_close_recovery.h"
#include "classic_close_tenders.h"
#include "classic_entry_finish.h"
#include "classic_ticket_close.h"
#include "classic_workspace_state.h"
#include "pos_reply_refusal.h"

ClassicWorkspaceClose::ClassicWorkspaceClose(_ClassicWorkspaceState &state) : _state(state)
{
}

QCoro::Task<void> ClassicWorkspaceClose::_close(QString positionText, bool quick)
{
    // The flag is a member because this close object lasts for one call only.
    ClassicTicketClose close(_state, _storeUnreadableSaid);
    auto run = close.close(positionText, quick);
    co_await run;
}

QCoro::Task<void> ClassicWorkspaceClose::_settleClosesInFlight()
{
    ClassicCloseRecovery recovery(_state);
    auto settle = recovery.settleClosesInFlight();
    co_await settle;
}

QString ClassicWorkspaceClose::_paymentTicketSnapshot() const
{
    const ClassicWorkspaceTicket &ticket = _state.ticket();
    // Built from the active table, the ticket number, the total and the lines, read at the moment
    // of the call.
    return ClassicTicketClose::ticketSnapshot(_state._activeMesa(), ticket.talao(), ticket.total(), ticket.ticketLines());
}

bool ClassicWorkspaceClose::_temErroFecho(const QString &reply)
{
    // True means the reply was refused, the opposite sense to _soapOk. The two also apply
    // different rules, so one is not the negation of the other.
    return PosReplyRefusal::of(PosReplyRefusal::Rule::ticketClose, reply).has_value();
}

QString ClassicWorkspaceClose::_mensagemErroFecho(const QString &reply) const
{
    return ClassicTicketClose::mensagemErroFecho(reply, _state._text());
}

bool ClassicWorkspaceClose::_soapOk(const QString &reply)
{
    return !PosReplyRefusal::of(PosReplyRefusal::Rule::jobAcceptance, reply);
}

QString ClassicWorkspaceClose::_paymentLabel(const QString &code) const
{
    return ClassicCloseTenders::paymentLabel(code, _state._text());
}

QCoro::Task<void> ClassicWorkspaceClose::_prepareTicketPayment(Money amount, QString code, QString ticket)
{
    ClassicCloseTenders tenders(_state.session(), _state._text());
    auto send = tenders.prepareTicketPayment(amount, code, ticket);
    co_await send;
}

QCoro::Task<void> ClassicWorkspaceClose::_prepareTicketPayments(QList<PosInvoicePaymentPart> tenders, QString ticket)
{
    // Takes the session and texts rather than the whole state, as the single-tender call does.
    ClassicCloseTenders parts(_state.session(), _state._text());
    auto send = parts.prepareTicketPayments(tenders, ticket);
    co_await send;
}

QCoro::Task<PosFiscalData> ClassicWorkspaceClose::_buscarDadosFiscaisAposFecho(QString ticket)
{
    ClassicCloseReads reads(_state);
    auto read = reads.fiscalAfterClose(ticket);
    co_return co_await read;
}

QCoro::Task<QList<PosIvaSummary>> ClassicWorkspaceClose::_buscarResumoIvaAposFecho(QString ticket)
{
    ClassicCloseReads reads(_state);
    auto read = reads.ivaSummaryAfterClose(ticket);
    co_return co_await read;
}

QCoro::Task<void> ClassicWorkspaceClose::_confirmarFechoNaMesa(QString ticket, bool tablePreview)
{
    ClassicCloseReads reads(_state);
    auto confirm = reads.confirmOnTable(ticket, tablePreview);
    co_await confirm;
}

QCoro::Task<void> ClassicWorkspaceClose::_finishEntry()
{
    ClassicEntryFinish finish(_state);
    auto run = finish.finishEntry();
    co_await run;
}

QCoro::Task<QList<ClassicTicketLine>> ClassicWorkspaceClose::_commitTemporaryEntry()
{
    ClassicEntryFinish finish(_state);
    auto commit = finish.commitTemporaryEntry();
    // Passes the lines from the helper to the caller; _finishEntry returns nothing.
    co_return co_await commit;
}
