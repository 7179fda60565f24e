#include "classic_entry_finish.h"

#include "classic_entry_review_screen.h"
#include "classic_workspace_state.h"
#include "pos_error.h"
#include "pos_temporary_service.h"

namespace {

const QString commitOperation = QStringLiteral("Commit");

} // namespace

ClassicEntryFinish::ClassicEntryFinish(_ClassicWorkspaceState &state) : _state(state), _alive(&state)
{
}

bool ClassicEntryFinish::_shown() const
{
    return _ClassicWorkspaceState::stillShown(_alive);
}

QCoro::Task<void> ClassicEntryFinish::finishEntry()
{
    if (_state.busy() || _state.ticket().lines().isEmpty() || _state._activeMesa().isEmpty())
        co_return;
    auto drain = _state.queue()._drainServerQueueForClose();
    const bool drained = co_await drain;
    if (!drained || !_shown())
        co_return;
    {
        auto job = _state._run([this] { return _commitAndReview(); });
        co_await job;
    }
    if (!_shown() || !_state.mesa().isEmpty() || _state.message())
        co_return;
    // The next table: the chooser exists only where tables are chosen; a command-card terminal (varejo) takes
    // the next command code typed instead.
    if (_state._isCard())
        co_return;
    auto choose = _state.commands()._choosePosition();
    co_await choose;
}

QCoro::Task<void> ClassicEntryFinish::_commitAndReview()
{
    auto commit = commitTemporaryEntry();
    const QList<ClassicTicketLine> committed = co_await commit;
    if (!_shown())
        co_return;
    // The panel keeps the committed lines until the next ticket reading.
    _state.ticket()._forgetLines();
    _state.queue()._setMode(ClassicWorkspaceQueue::insertMode);
    _state._rebuild();
    auto review = ClassicEntryReviewScreen::open(nullptr, _state._activeMesa(), _state.session().utilizador(),
                                                 _state._isCard(), committed, _state._brand());
    co_await review;
    if (_shown())
        _state._setMesa(QString());
}

QCoro::Task<QList<ClassicTicketLine>> ClassicEntryFinish::commitTemporaryEntry()
{
    const GlobalData session = _state.session();
    auto commit = PosTemporaryService::commitTemporary(session, _state._activeMesa(), _state._positionCode());
    std::optional<PosTemporaryResult> result;
    try {
        result = co_await commit;
    } catch (const FormatException &refused) {
        // A reply that confirms another operation (a read, an insert) is no commit: the entry is not registered.
        if (refused.failure() != PosFailure::mismatched)
            throw;
    }
    if (!result || result->operation() != commitOperation)
        throw PosException(entryNotRegistered, PosFailure::unconfirmed);
    co_return ClassicWorkspaceTicket::_displayLines(ordenarLinhasPorNumero(result->lines()));
}
