/*
 * Small steps shared by the closing and recovery flows: judging replies, summing lines, rereading
 * the ticket, opening the preview and emptying the screen. The reread and the preview allow for a
 * workspace that goes while they wait.
 */
#include "classic_close_support.h"

#include "classic_pos_repository.h"
#include "classic_workspace_state.h"
#include "pos_reply_refusal.h"

namespace ClassicCloseSupport {

Money linesTotal(const QList<LinhaPos> &lines)
{
    Money total;
    for (const LinhaPos &line : lines)
        total += line.lineTotal();
    return total;
}

std::optional<PosRefusal> closeRefusal(const QString &reply)
{
    return PosReplyRefusal::of(PosReplyRefusal::Rule::ticketClose, reply);
}

std::optional<PosRefusal> jobRefusal(const std::optional<QString> &reply)
{
    // An absent or blank reply is told apart as noReply before the refusal rule sees it, so that
    // rule gets only real text.
    if (!reply || reply->trimmed().isEmpty())
        return PosRefusal{PosFailure::noReply, {}};
    return PosReplyRefusal::of(PosReplyRefusal::Rule::jobAcceptance, *reply);
}

QCoro::Task<void> nothingAfterClose()
{
    co_return;
}

QCoro::Task<bool> reread(QPointer<_ClassicWorkspaceState> state)
{
    if (!_ClassicWorkspaceState::stillShown(state))
        co_return false;
    auto read = state->ticket()._ticket();
    co_await read;
    // Tested a second time because the workspace may have closed during the read, and callers go
    // on only if it is still there.
    co_return _ClassicWorkspaceState::stillShown(state);
}

QCoro::Task<void> openPreview(_ClassicWorkspaceState &state, PosInvoice invoice, QString notice)
{
    const std::shared_ptr<ClassicWorkspaceHost> host = state.host(); // outlives the page
    auto page = host->preview(std::move(invoice), state.session(), std::move(notice));
    co_await page;
}

void clearTicket(_ClassicWorkspaceState &state)
{
    state.ticket()._clearAfterClose();
    state._rebuild();
}

} // namespace ClassicCloseSupport
