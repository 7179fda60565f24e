/*
 * Settles closes whose result did not reach the program, in two flows that share the reads of an
 * issued document and its preview. A full close left in flight is checked against its ticket: a
 * closed ticket has its document read and shown, an open one is asked once for a document. A
 * pending partial close is settled from the accepted reply kept with it, or put before the
 * operator in a dialog that returns until the attempt is resolved or left. Both flows wait often,
 * so the workspace is tested again along the way.
 */
#include "classic_close_recovery.h"

#include "app_context.h"
#include "classic_close_support.h"
#include "classic_logging.h"
#include "classic_pending_close_dialog.h"
#include "classic_ticket_close.h"
#include "classic_workspace_state.h"
#include "pos_close_preview.h"
#include "pos_error.h"
#include "pos_invoice_builder.h"
#include "pos_partial_close_contract.h"
#include "pos_service.h"
#include "presenter.h"

using namespace ClassicCloseSupport;

namespace {

const QString discardQuestion = QStringLiteral(
    "O documento deste fecho pendente pode já ter sido emitido. Confirme no histórico que não foi: depois de "
    "descartado, um novo fecho do talão pode emitir um segundo documento.");
const QString markedAsIssued = QStringLiteral("Documento registado como o do fecho pendente.");
const QString historyNoReply = QStringLiteral("Sem resposta em GetPOS 0.2");
const QString discarded = QStringLiteral("Fecho pendente descartado.");

} // namespace

ClassicCloseRecovery::ClassicCloseRecovery(_ClassicWorkspaceState &state) : _state(state), _alive(&state), _reads(state)
{
}

// Asks through the QPointer, not through _state: after a co_await the workspace may have been
// destroyed, and then the reference must not be touched.
bool ClassicCloseRecovery::_shown() const
{
    return _ClassicWorkspaceState::stillShown(_alive);
}

// ---- A full close whose outcome was not seen.

QCoro::Task<QList<PosCloseInFlightStore::Close>> ClassicCloseRecovery::closesInFlight()
{
    // A record that cannot be read guards nothing (the ticket itself is the guard against a second close): it is
    // left for the next read and the close goes on.
    try {
        PosCloseInFlightStore store;
        auto read = store.closes(_state.session());
        co_return co_await read;
    } catch (const std::exception &failure) {
        qCDebug(lcClassic) << "record of the closes in flight unreadable:" << failure.what();
    }
    co_return QList<PosCloseInFlightStore::Close>{};
}

// Static, with its arguments held by value in the coroutine, so it can still finish after the
// workspace has gone, as the last step of settleInFlight may have to.
QCoro::Task<void> ClassicCloseRecovery::keepInFlight(GlobalData session, PosCloseInFlightStore::Close close, bool keep)
{
    // The record only serves to show the document of a close whose answer was lost; the ticket itself guards against
    // a second close. A secure store that fails does not stop a close: it is logged.
    if (!AppContext::instance().settings) {
        // The program ended while the document was on screen: the record stays, and the next start shows it again.
        qCDebug(lcClassic) << "program ended: the record of the close in flight of ticket" << close.ticket << "stays";
        co_return;
    }
    try {
        PosCloseInFlightStore store;
        if (keep) {
            auto begin = store.begin(session, close);
            co_await begin;
        } else {
            auto end = store.end(session, close.ticket);
            co_await end;
        }
    } catch (const std::exception &failure) {
        qCWarning(lcClassic) << "record of the close in flight of ticket" << close.ticket << "not"
                             << (keep ? "written:" : "removed:") << failure.what();
    }
}

// Three answers: true for open, false for closed, none for a workspace that went during the read.
// For another table, a missing reply is thrown instead, so it cannot pass for one of them.
QCoro::Task<std::optional<bool>> ClassicCloseRecovery::_stillOpen(QString mesa, QString talao)
{
    if (mesa == _state._activeMesa()) {
        auto read = ClassicCloseSupport::reread(_alive);
        if (!co_await read)
            co_return std::nullopt;
        // The number alone is not enough: a ticket that comes back without lines counts as no
        // longer open.
        co_return _state.ticket().talao() == talao && !_state.ticket().lines().isEmpty();
    }
    // Another table than the workspace's: its open ticket, read as the workspace reads it.
    const GlobalData session = _state.session();
    auto tableRead = PosService::getMesaTalao(session, mesa, _state._isCard());
    const std::optional<QString> tableReply = co_await tableRead;
    // Returning false here would read as closed, and settleInFlight would then look for a document
    // and drop the record when it found none; throwing keeps the record.
    if (!tableReply)
        throw PosException(_state._text().ui(QStringLiteral("ticketConfirmFailed")));
    ClassicPosRepository::Rows rows = ClassicPosRepository::rows(*tableReply);
    if (rows.isEmpty()) {
        auto openRead = PosService::getMesasAbertas(session);
        const std::optional<QString> openReply = co_await openRead;
        if (openReply)
            rows = ClassicPosRepository::rows(*openReply);
    }
    const std::optional<ClassicPosRepository::Row> row =
        ClassicPosRepository::openTicket(rows, mesa, _state.companyDocumentType());
    // The ticket number must match too: if the close was of ticket 120 and the table now has 121
    // open, the answer is false, since 120 has left the table.
    co_return row && row->value(QStringLiteral("Talao")) == talao;
}

QCoro::Task<ClassicCloseRecovery::InFlightOutcome>
ClassicCloseRecovery::settleInFlight(PosCloseInFlightStore::Close close, std::optional<QList<LinhaPos>> lines,
                                     bool keepWhenOpen)
{
    const GlobalData session = _state.session();
    std::optional<bool> open;
    try {
        auto read = _stillOpen(close.table, close.ticket);
        open = co_await read;
    } catch (const std::exception &failure) {
        qCDebug(lcClassic) << "close in flight of ticket" << close.ticket << "not settled:" << failure.what();
    }
    // This test comes before the one on `open` because a vanished workspace also leaves `open`
    // empty; in the other order it would be reported as an unknown outcome. The stillOpen returned
    // here says nothing about the ticket, and the record is untouched.
    if (!_shown())
        co_return InFlightOutcome::stillOpen;
    if (!open)
        throw PosException(ClassicTicketClose::lostUnknown, PosFailure::noReply); // the record stays for the next attempt

    // The ticket's issued document, by the fiscal read of the close: an exact look-up of that ticket, which gives
    // its lines as the history reads them. A ticket still open on its table is asked once, in case the server
    // issued it and left it there.
    ClassicCloseReads::Issued issued;
    if (*open) {
        auto read = PosService::getTalaoCompleto(session, close.ticket, ClassicCloseReads::fiscalReadVersion);
        const std::optional<QString> reply = co_await read;
        if (reply && !reply->trimmed().isEmpty())
            issued = ClassicCloseReads::readIssued(*reply);
    } else {
        auto read = _reads.issuedAfterClose(close.ticket);
        issued = co_await read;
    }
    const PosFiscalData &fiscalData = issued.fiscal;
    if (!_shown())
        co_return InFlightOutcome::stillOpen;
    // Without a fiscal identity there are three ends. Open with keepWhenOpen: the record stays and
    // stillOpen is returned. Open without it: the record goes, stillOpen again. Closed: the record
    // goes whatever keepWhenOpen says, and the exception tells the caller that the close is
    // unconfirmed.
    if (!fiscalData.hasFiscalIdentity()) {
        if (!*open || !keepWhenOpen) {
            auto end = keepInFlight(session, close, false);
            co_await end;
        }
        qCDebug(lcClassic) << "close in flight of ticket" << close.ticket << (*open ? "not issued" : "issued, no data");
        if (*open)
            co_return InFlightOutcome::stillOpen;
        throw PosException(ClassicTicketClose::noFiscalIdentity, PosFailure::unconfirmed);
    }
    auto summaryRead = _reads.ivaSummaryAfterClose(close.ticket);
    const QList<PosIvaSummary> summary = co_await summaryRead;

    const QList<LinhaPos> documentLines = lines ? *lines : issued.lines;
    // Tax and net amounts come from the record of the close here, whereas _repeatPending and
    // _showIssued take them from the document's fiscal fields.
    const PosInvoice invoice = PosInvoiceBuilder::fromPedido({
        .clienteNif = close.taxId,
        .session = session,
        .descontos = {},
        .tipoDocumento = close.documentType,
        .fiscal = fiscalData,
        .impostos = Money::parse(close.tax),
        .ivaResumo = summary,
        .linhas = documentLines,
        .mesa = close.table,
        .valorPago = Money::given(close.amount),
        .formaPagamento = close.paymentCode,
        .valorLiquido = Money::parse(close.subtotal),
        .documentoId = close.ticket,
        .taxaServico = {},
        .valorTotal = Money::parse(close.total),
        .paymentParts = close.paymentParts,
    });
    qCDebug(lcClassic) << "close in flight of ticket" << close.ticket << "issued; its document is shown";
    if (!_shown())
        co_return InFlightOutcome::issued; // not shown: offered again at the next start
    // The screen is emptied only if it still shows this very ticket; another ticket opened
    // meanwhile, or a close flagged tablePreview, is left as it is.
    if (_state.ticket().talao() == close.ticket && !close.tablePreview)
        ClassicCloseSupport::clearTicket(_state);
    // The notice has to be chosen before `shown` is set below. First pass: shown is false, the
    // operator reads that the answer was lost, and true is stored. If the program stops during the
    // preview, the next pass finds true and says it stopped with the document on screen.
    const QString notice = close.shown ? ClassicTicketClose::issuedStoppedOnScreen : ClassicTicketClose::issuedAnswerLost;
    if (!close.shown) {
        close.shown = true;
        auto mark = keepInFlight(session, close, true);
        co_await mark;
        if (!_shown())
            co_return InFlightOutcome::issued;
    }
    auto preview = ClassicCloseSupport::openPreview(_state, invoice, _state._text().literal(notice));
    co_await preview;
    auto end = keepInFlight(session, close, false);
    co_await end;
    co_return InFlightOutcome::issued;
}

QCoro::Task<void> ClassicCloseRecovery::settleClosesInFlight()
{
    if (_state.entryOnly())
        co_return;
    auto read = closesInFlight();
    const QList<PosCloseInFlightStore::Close> closes = co_await read;
    bool nothingIssued = false;
    // One close at a time: settleInFlight waits for the operator to leave the preview, so
    // documents do not stack up. An exception from it leaves the loop, and the closes after it
    // keep their records.
    for (const PosCloseInFlightStore::Close &close : closes) {
        if (!_shown())
            co_return;
        auto settle = settleInFlight(close, std::nullopt);
        if (co_await settle == InFlightOutcome::stillOpen)
            nothingIssued = true;
    }
    if (nothingIssued && _shown())
        _state._snack(_state._text().literal(ClassicTicketClose::lostStillOpen));
}

// ---- A pending partial close that this close cannot repeat.

QCoro::Task<bool> ClassicCloseRecovery::settleOrResolve(QString talao, PosCloseAttemptStore::Pending pending)
{
    // The server's accepted reply names the document: no guess, it is shown and the attempt settled.
    if (pending.response) {
        // A reply that cannot be parsed, or that names no ticket, leaves `issued` empty and falls
        // through to the operator's choice below.
        std::optional<QString> issued;
        try {
            const PosPartialCloseAck ack = PosPartialCloseContract::parseAck(*pending.response, pending.comId);
            if (!ack.talaoEmitido().isEmpty())
                issued = ack.talaoEmitido();
        } catch (const FormatException &) {
        }
        // Kept outside the try, so a FormatException raised while the document is read and shown
        // reaches the caller instead of opening the dialog.
        if (issued) {
            auto show = _showIssued(talao, *issued, pending);
            co_await show;
            co_return true;
        }
    }
    auto resolve = resolvePending(talao, pending, std::nullopt);
    co_return co_await resolve;
}

// Returns true once the attempt has been marked, repeated or discarded, and false when it stays
// pending: the operator left, the workspace went, or there was no presenter to ask.
QCoro::Task<bool> ClassicCloseRecovery::resolvePending(QString talao, std::optional<PosCloseAttemptStore::Pending> pending,
                                                      std::optional<QString> unreadable)
{
    const GlobalData session = _state.session();
    const PosText text = _state._text();
    const std::shared_ptr<ClassicWorkspaceHost> host = _state.host();
    qCDebug(lcClassic) << "pending close of ticket" << talao << "shown to the operator";

    ClassicPendingClose shown;
    shown.ticket = talao;
    shown.table = _state._activeMesa();
    if (unreadable)
        shown.unreadable = text.literal(ClassicTicketClose::pendingUnreadable) + u' ' + *unreadable;
    std::optional<PosPartialCloseService::Request> request;
    if (pending) {
        const QMap<QString, QString> &attempt = pending->attempt;
        shown.table = attempt.value(Attempt::table, shown.table);
        shown.amount = Money::parsePlain(attempt.value(Attempt::total)).text();
        const QDateTime sentAt = QDateTime::fromString(attempt.value(Attempt::sentAt), Qt::ISODate);
        // A missing or malformed time parses as invalid; the time shown is then taken from the
        // attempt's comId instead.
        shown.sentAt = sentAt.isValid() ? std::optional<QDateTime>(sentAt) : classicComIdTime(pending->comId);
        request = PosPartialCloseService::decodeRequest(attempt.value(PosPartialCloseService::requestName));
        shown.canRepeat = request.has_value();
    }

    QList<PosHistoryDocument> candidates;
    std::optional<QString> historyFailure;
    // A history that cannot be read does not end the resolution: the dialog opens with no
    // candidates and the reason, and the attempt can still be repeated or discarded.
    try {
        auto read = PosService::getHistoricoUltimos50(session);
        const std::optional<QString> reply = co_await read;
        if (!reply || reply->trimmed().isEmpty())
            historyFailure = text.literal(historyNoReply);
        else
            candidates = classicPendingCloseCandidates(PosHistoryDocument::fromReply(*reply), shown);
    } catch (const std::exception &failure) {
        historyFailure = text.message(failure);
    }

    using Action = ClassicPendingCloseChoice::Action;
    // -1 means no candidate chosen. Each answer updates it, so the dialog is given the same
    // selection again after a page was viewed or a discard was refused.
    int selected = -1;
    for (;;) {
        if (!_shown())
            co_return false;
        auto ask = showClassicPendingCloseDialog(nullptr, shown, candidates, historyFailure, selected);
        const ClassicPendingCloseChoice choice = co_await ask;
        if (!_shown())
            co_return false;
        selected = choice.candidate;
        switch (choice.action) {
        case Action::leave:
            co_return false;
        case Action::open: {
            // With nothing selected the index is -1, and with four candidates 4 is already out of
            // range; both go back to the dialog instead of reaching `at`.
            if (choice.candidate < 0 || choice.candidate >= candidates.size())
                continue;
            std::exception_ptr failed;
            try {
                auto page = host->historyDocument(session, candidates.at(choice.candidate));
                co_await page;
            } catch (const std::exception &) {
                failed = std::current_exception();
            }
            if (failed && _shown())
                _state._snack(text.message(failed));
            continue;
        }
        case Action::mark: {
            if (choice.candidate < 0 || choice.candidate >= candidates.size() || unreadable)
                continue;
            PosCloseAttemptStore store;
            auto confirm = store.confirm(session, talao);
            co_await confirm;
            qCDebug(lcClassic) << "pending close of ticket" << talao << "marked by the operator as document"
                               << candidates.at(choice.candidate).talao();
            if (_shown())
                _state._snack(text.literal(markedAsIssued));
            co_return true;
        }
        case Action::repeat: {
            if (!pending || !request)
                continue;
            auto repeat = _repeatPending(talao, *request);
            co_await repeat;
            co_return true;
        }
        case Action::discard: {
            Presenter *presenter = AppContext::instance().presenter;
            if (!presenter)
                co_return false;
            auto question = presenter->confirm(text.ui(QStringLiteral("pendingCloseTitle")),
                                               text.literal(discardQuestion), text.ui(QStringLiteral("pendingCloseDiscard")),
                                               text.ui(QStringLiteral("cancel")));
            const bool discard = co_await question;
            if (!_shown())
                co_return false;
            if (!discard)
                continue;
            PosCloseAttemptStore store;
            // The same store call as for a marked document: for the store both end the attempt,
            // and only the log and the message tell them apart.
            auto forget = store.confirm(session, talao);
            co_await forget;
            qCDebug(lcClassic) << "pending close of ticket" << talao << "discarded by the operator";
            if (_shown())
                _state._snack(text.literal(discarded));
            co_return true;
        }
        }
    }
}

namespace {

// The fiscal read of an issued document that keeps the lines of the reply it took the fiscal fields from.
QCoro::Task<PosFiscalData> fiscalKeepingLines(ClassicCloseReads &reads, QString ticket,
                                              std::shared_ptr<QList<LinhaPos>> lines)
{
    // The loader hands back only the fiscal fields, so the lines of the same reply leave through
    // the shared list and need no second read.
    auto read = reads.issuedAfterClose(std::move(ticket));
    ClassicCloseReads::Issued issued = co_await read;
    *lines = std::move(issued.lines);
    co_return std::move(issued.fiscal);
}

} // namespace

// The order matters: the document is read first and the store confirmed after. If preparing the
// preview throws, confirm is not reached and the attempt is not settled here.
QCoro::Task<ClassicCloseRecovery::IssuedRead> ClassicCloseRecovery::_readIssuedAndConfirm(GlobalData session,
                                                                                        QString talao, QString issued)
{
    // Shared with the fiscal loader, which fills it while the preview data is prepared; it is
    // therefore read only after that wait, in the return below.
    const auto lines = std::make_shared<QList<LinhaPos>>();
    const PosFiscalLoader fiscal = [this, issued, lines] { return fiscalKeepingLines(_reads, issued, lines); };
    const PosIvaSummaryLoader summary = [this, issued] { return _reads.ivaSummaryAfterClose(issued); };
    auto prepare = preparePosClosePreview(PosAfterCloseStep(&nothingAfterClose), fiscal, summary);
    PosClosePreviewData data = co_await prepare;
    PosCloseAttemptStore store;
    // Confirmed under the ticket that was being closed, not under the document: with ticket 120
    // partly closed into document 131, the reads above use 131 and the store 120.
    auto confirm = store.confirm(session, talao);
    co_await confirm;
    co_return IssuedRead{std::move(data), std::move(*lines)};
}

QCoro::Task<void> ClassicCloseRecovery::_repeatPending(QString talao, PosPartialCloseService::Request request)
{
    const GlobalData session = _state.session();
    auto send = PosPartialCloseService::send(session, request);
    const std::optional<PosPartialCloseAck> ack = co_await send;
    // No acknowledgement leaves the outcome as unknown as before, so this throws before the
    // settling step below is reached.
    if (!ack)
        throw PosCloseUncertainException(PosCloseAttemptStore::uncertainMessage());
    if (!_shown())
        co_return;
    // When the acknowledgement names no document, the document is looked up under the ticket's own
    // number.
    const QString issued = ack->talaoEmitido().isEmpty() ? talao : ack->talaoEmitido();
    auto settle = _readIssuedAndConfirm(session, talao, issued);
    const PosClosePreviewData data = (co_await settle).data;
    qCDebug(lcClassic) << "pending close of ticket" << talao << "repeated; document" << issued;

    QList<LinhaPos> lines;
    for (const PosPartialCloseLine &line : request.lines)
        lines << line.toLinhaPos();
    const PosFiscalData &fiscalData = data.fiscal();
    const PosInvoice invoice = PosInvoiceBuilder::fromPedido({
        .clienteNif = request.close.taxId,
        .session = session,
        .descontos = {},
        .tipoDocumento = request.close.documentType,
        .fiscal = fiscalData,
        .impostos = Money::parse(fiscalData.valorImpostos().value_or(noTax)),
        .ivaResumo = data.ivaSummary(),
        .linhas = lines,
        .mesa = request.table,
        .valorPago = Money::given(request.close.amount),
        .formaPagamento = request.close.paymentType,
        .valorLiquido = Money::parse(fiscalData.valorLiquido().value_or(noTax)),
        .documentoId = issued,
        .taxaServico = {},
        .valorTotal = linesTotal(lines),
        .paymentParts = request.tenders,
    });
    // The attempt is settled by now. The reread brings the workspace in line with what the partial
    // close left on the ticket before the preview covers it; if the workspace went, only the
    // preview is skipped.
    auto read = ClassicCloseSupport::reread(_alive);
    if (!co_await read)
        co_return;
    auto preview = ClassicCloseSupport::openPreview(_state, invoice, {});
    co_await preview;
}

QCoro::Task<void> ClassicCloseRecovery::_showIssued(QString talao, QString issued, PosCloseAttemptStore::Pending pending)
{
    const GlobalData session = _state.session();
    // Taken before the first wait, so that building the invoice does not touch the workspace
    // afterwards; it is used only for an attempt stored without a table.
    const QString mesa = _state._activeMesa();
    // The issued document with its lines, as the server has them.
    auto settle = _readIssuedAndConfirm(session, talao, issued);
    IssuedRead document = co_await settle;
    const PosClosePreviewData &data = document.data;
    const QList<LinhaPos> &lines = document.lines;
    qCDebug(lcClassic) << "pending close of ticket" << talao << "settled by its accepted reply: document" << issued;

    const QMap<QString, QString> &attempt = pending.attempt;
    const PosFiscalData &fiscalData = data.fiscal();
    // The total is the sum of the document's lines, say 4.50 and 3.00 giving 7.50. When the reply
    // gave no lines there is nothing to sum, so the total stored with the attempt is used, or 0 if
    // it has none.
    const PosInvoice invoice = PosInvoiceBuilder::fromPedido({
        .clienteNif = attempt.value(Attempt::taxId),
        .session = session,
        .descontos = {},
        .tipoDocumento = attempt.value(Attempt::documentType),
        .fiscal = fiscalData,
        .impostos = Money::parse(fiscalData.valorImpostos().value_or(noTax)),
        .ivaResumo = data.ivaSummary(),
        .linhas = lines,
        .mesa = attempt.value(Attempt::table, mesa),
        .valorPago = Money::given(attempt.value(Attempt::amount, noTax)),
        .formaPagamento = attempt.value(Attempt::paymentCode, ClassicTicketClose::defaultPaymentCode),
        .valorLiquido = Money::parse(fiscalData.valorLiquido().value_or(noTax)),
        .documentoId = issued,
        .taxaServico = {},
        .valorTotal = lines.isEmpty() ? Money::parse(attempt.value(Attempt::total, noTax)) : linesTotal(lines),
    });

    auto read = ClassicCloseSupport::reread(_alive);
    if (!co_await read)
        co_return;
    auto preview = ClassicCloseSupport::openPreview(_state, invoice, {});
    co_await preview;
}
