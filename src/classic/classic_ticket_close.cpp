#include "classic_ticket_close.h"

#include "classic_workspace_state.h"

QCoro::Task<void> ClassicTicketClose::run(QString word, QString positionText)
{
    _ClassicWorkspaceState &state = _state;
    state._adoptCommandCode(positionText);
    // This front cannot close a ticket yet: past the command code, the close words get the notice of words
    // without an action.
    auto notice = state._notice(word, state._text().ui(QStringLiteral("originalButtonPending")));
    co_await notice;
}
