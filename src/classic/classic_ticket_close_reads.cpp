// What follows a close: the reads that prove the document was issued (its fiscal fields, its tax summary, the
// table without the closed ticket), and the finish of an entry-only terminal, which has no payment step.

#include "classic_ticket_close.h"

#include "classic_entry_review_screen.h"
#include "classic_workspace_state.h"
#include "pos_error.h"
#include "pos_service.h"
#include "pos_temporary_service.h"

#include <QCoroTimer>

namespace {

const QString copyNotConfirmed = QStringLiteral(
    "A visualização foi emitida, mas não foi possível confirmar a cópia aberta na mesa. Consulte o histórico antes de "
    "repetir.");
const QString commitOperation = QStringLiteral("Commit");

} // namespace

// ---- Reads after the close.

QCoro::Task<PosFiscalData> ClassicTicketClose::fiscalAfterClose(QString ticket)
{
    const GlobalData session = _state.session();
    PosFiscalData best;
    for (int attempt = 0; attempt < fiscalReads; ++attempt) {
        if (attempt > 0)
            co_await QCoro::sleepFor(fiscalReadPause);
        auto read = PosService::getTalaoCompleto(session, ticket, fiscalReadVersion);
        const std::optional<QString> reply = co_await read;
        if (!reply || reply->trimmed().isEmpty())
            continue;
        PosFiscalData reading = PosFiscalParser::parse(*reply);
        if (reading.hasFiscalIdentity())
            co_return reading;
        if (!reading.fields().isEmpty())
            best = std::move(reading);
    }
    co_return best;
}

QCoro::Task<QList<PosIvaSummary>> ClassicTicketClose::ivaSummaryAfterClose(QString ticket)
{
    const GlobalData session = _state.session();
    auto read = PosService::getIvaResumo(session, ticket);
    const std::optional<QString> reply = co_await read;
    if (!reply || reply->trimmed().isEmpty())
        co_return QList<PosIvaSummary>{};
    co_return PosIvaParser::parse(*reply);
}

QCoro::Task<void> ClassicTicketClose::confirmOnTable(QString ticket, bool tablePreview)
{
    bool stillThere = false;
    for (int reading = 0; reading < tableReads; ++reading) {
        if (reading > 0)
            co_await QCoro::sleepFor(tableReadPause);
        auto read = _reread();
        if (!co_await read)
            co_return;
        stillThere = _state.ticket().talao() == ticket && !_state.ticket().lines().isEmpty();
        if (!stillThere)
            break;
    }
    if (stillThere)
        throw PosException(pendingConfirmation, PosFailure::unconfirmed);
    if (tablePreview && (_state.ticket().talao().isEmpty() || _state.ticket().lines().isEmpty()))
        throw PosException(copyNotConfirmed, PosFailure::unconfirmed);
}

// ---- The entry-only finish.

QCoro::Task<void> ClassicTicketClose::finishEntry()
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

QCoro::Task<void> ClassicTicketClose::_commitAndReview()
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

QCoro::Task<QList<ClassicTicketLine>> ClassicTicketClose::commitTemporaryEntry()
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
