/*
 * Reads back from the server what a close left behind: the fiscal data, the lines, the IVA summary
 * and the state of the table. The fiscal reads repeat until a reply carries a fiscal identity and
 * otherwise return the best one seen, without throwing. The table check rereads the workspace
 * state and throws when the outcome stays unconfirmed.
 */
#include "classic_close_reads.h"

#include "classic_close_support.h"
#include "classic_workspace_state.h"
#include "pos_error.h"
#include "pos_reply_fields.h"
#include "pos_service.h"
#include "pos_ticket.h"
#include "pos_temporary_service.h"

#include <QCoroTimer>

namespace {

const QString copyNotConfirmed = QStringLiteral(
    "A visualização foi emitida, mas não foi possível confirmar a cópia aberta na mesa. Consulte o histórico antes de "
    "repetir.");

} // namespace

ClassicCloseReads::ClassicCloseReads(_ClassicWorkspaceState &state) : _state(state), _alive(&state)
{
}

QCoro::Task<PosFiscalData> ClassicCloseReads::fiscalAfterClose(QString ticket)
{
    auto read = _readUntilFiscal(std::move(ticket), /*withLines*/ false);
    co_return (co_await read).fiscal;
}

QCoro::Task<ClassicCloseReads::Issued> ClassicCloseReads::issuedAfterClose(QString ticket)
{
    auto read = _readUntilFiscal(std::move(ticket), /*withLines*/ true);
    co_return co_await read;
}

ClassicCloseReads::Issued ClassicCloseReads::readIssued(const QString &reply)
{
    // As the history reopens a document: the rows are its lines, the flat table its fiscal fields.
    PosRowsAndFields read = readPosSoapRowsAndFields(reply);
    return {PosFiscalParser::fromFields(std::move(read.fields)),
            ordenarLinhasPorNumero(PosTicket::readLines(read.rows, LinhaPosReading::document))};
}

QCoro::Task<ClassicCloseReads::Issued> ClassicCloseReads::_readUntilFiscal(QString ticket, bool withLines)
{
    // The session is copied before the first wait, so every attempt asks with the same one.
    const GlobalData session = _state.session();
    Issued best;
    for (int attempt = 0; attempt < fiscalReads; ++attempt) {
        // The pause falls between attempts, so the first read goes out at once.
        if (attempt > 0)
            co_await QCoro::sleepFor(fiscalReadPause);
        auto read = PosService::getTalaoCompleto(session, ticket, fiscalReadVersion);
        const std::optional<QString> reply = co_await read;
        // A missing or blank reply uses up an attempt but keeps the best reading so far.
        if (!reply || reply->trimmed().isEmpty())
            continue;
        Issued reading = withLines ? readIssued(*reply) : Issued{PosFiscalParser::parse(*reply), {}};
        if (reading.fiscal.hasFiscalIdentity())
            co_return reading;
        // A later reading with fields replaces an earlier one. If none had any, the result is a
        // default Issued, so callers must check for the identity themselves.
        if (!reading.fiscal.fields().isEmpty())
            best = std::move(reading);
    }
    co_return best;
}

QCoro::Task<QList<PosIvaSummary>> ClassicCloseReads::ivaSummaryAfterClose(QString ticket)
{
    const GlobalData session = _state.session();
    auto read = PosService::getIvaResumo(session, ticket);
    const std::optional<QString> reply = co_await read;
    if (!reply || reply->trimmed().isEmpty())
        co_return QList<PosIvaSummary>{};
    co_return PosIvaParser::parse(*reply);
}

QCoro::Task<void> ClassicCloseReads::confirmOnTable(QString ticket, bool tablePreview)
{
    bool stillThere = false;
    for (int reading = 0; reading < tableReads; ++reading) {
        if (reading > 0)
            co_await QCoro::sleepFor(tableReadPause);
        auto read = ClassicCloseSupport::reread(_alive);
        // A false reread ends the check quietly, before _state is used again.
        if (!co_await read)
            co_return;
        // The close counts as pending while the same ticket still shows lines; another number or
        // an empty ticket ends the loop.
        stillThere = _state.ticket().talao() == ticket && !_state.ticket().lines().isEmpty();
        if (!stillThere)
            break;
    }
    if (stillThere)
        throw PosException(pendingConfirmation, PosFailure::unconfirmed);
    // A preview must leave an open copy: after closing ticket 12, a ticket 13 with lines passes,
    // while a blank number or no lines throws.
    if (tablePreview && (_state.ticket().talao().isEmpty() || _state.ticket().lines().isEmpty()))
        throw PosException(copyNotConfirmed, PosFailure::unconfirmed);
}
