/*
 * Closes the ticket of a table: it reads the ticket, asks for the payment, sends the close to the
 * server and shows the issued document. close() leads; _serverClose() repeats _serverClosePass()
 * while a pending close has to be resolved first. A shared Run carries the request, the ticket
 * snapshot and the repeat flag between these steps and the callbacks of the payment screen. A full
 * close is recorded as in flight before it is sent and a partial one as an attempt, so a lost
 * reply can be settled later instead of issuing twice. The page may vanish during any wait, so
 * _shown() is asked again before the state is used.
 */
#include "classic_ticket_close.h"

#include "classic_close_support.h"
#include "classic_close_tenders.h"

#include "app_context.h"
#include "async.h"
#include "classic_logging.h"
#include "classic_pending_close_dialog.h"
#include "clock.h"
#include "classic_workspace_state.h"
#include "customer_document_policy.h"
#include "pos_close_preview.h"
#include "pos_error.h"
#include "pos_invoice_builder.h"
#include "pos_money.h"
#include "pos_partial_close_contract.h"
#include "pos_partial_close_service.h"
#include "pos_reply_refusal.h"
#include "pos_service.h"
#include "pos_soap_rows.h"
#include "presenter.h"
#include "secure_store.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

using namespace ClassicCloseSupport;

namespace {

using ordered_json = nlohmann::ordered_json;

// Ends in a colon and a space because the new total is appended to it.
const QString changedElsewhere =
    QStringLiteral("O talão foi alterado noutro posto. As parcelas indicadas foram limpas. Novo total: ");
const QString taxIdRefused = QStringLiteral("O documento requer contribuinte válido.");
const QString creditNoteNeedsCustomer = QStringLiteral("Nota de crédito requer cliente associado.");
const QString invoiceNeedsCustomer = QStringLiteral("Fatura/Recibo requer cliente associado.");
const QString tablePreviewNeedsWholeTicket = QStringLiteral("A visualização de mesa requer o talão completo.");
const QString posVatRefused = QStringLiteral("Pos.Vat retornou erro: ");
const QString posVatNoReply = QStringLiteral("sem resposta");
const QString unreadableAmount =
    QStringLiteral("A linha {line} do talão tem um valor ilegível ({value}); o talão não pode ser fechado.");
const QString linesMissTheTotal = QStringLiteral(
    "As linhas lidas do talão somam {lines}, mas o total do talão no servidor é {total}; o talão não pode ser fechado.");
const QString discountChangedTicket = QStringLiteral("O talão mudou durante o desconto.");
const QString joinChangedTicket = QStringLiteral("POS.JoinTables: ticket changed");
const QString discountAction = QStringLiteral("POS.Discount");
const QString resolvedTicketChanged = QStringLiteral("O fecho pendente foi resolvido e o talão mudou. Novo total: {total}.");
const QString creditNoteType = QStringLiteral("DB");


std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString jsonText(const ordered_json &value)
{
    // Standard JSON without spaces, non-ASCII characters as they are.
    return QString::fromStdString(value.dump(-1, ' ', /*ensure_ascii*/ false));
}

// Returns the trimmed text, or the fallback exactly as given when only blanks are left: " A "
// gives "A", "  " gives the fallback.
QString trimmedOr(const QString &text, const QString &fallback)
{
    const QString value = text.trimmed();
    return value.isEmpty() ? fallback : value;
}


// A ticket is closed only when every amount of its lines reads as a finite amount: one that does not (an overflow
// such as "1e308", letters) would otherwise count as 0 in the tender and the document. A blank or a lone dash is
// no amount. Fails naming the line.
void requireReadableAmounts(const QList<LinhaPos> &lines)
{
    for (const LinhaPos &line : lines)
        if (const std::optional<QString> value = line.unreadableAmount()) {
            // A line without a number is named by its description, so that the operator can still
            // find it.
            const QString number = line.numeroLinha().trimmed();
            const QString name = number.isEmpty() ? line.descricao().trimmed() : number;
            throw PosException(QString(unreadableAmount)
                                   .replace(QStringLiteral("{line}"), name)
                                   .replace(QStringLiteral("{value}"), *value));
        }
}

// The amount asked of the customer and tendered is the ticket's total as the server gives it: when the lines read
// add up to another amount, the ticket is not closed.
void requireLinesOfTheServerTotal(const ClassicWorkspaceTicket &ticket)
{
    // Without a total from the server there is nothing to compare and the check passes. Lines
    // without a total count as zero, so they fail against any other server amount.
    const std::optional<Money> given = ticket.serverTotal();
    const Money lines = ticket.total().value_or(Money());
    if (given && *given != lines)
        throw PosException(QString(linesMissTheTotal)
                               .replace(QStringLiteral("{lines}"), lines.text())
                               .replace(QStringLiteral("{total}"), given->text()));
}

// The payment screen's look-up of a customer by tax id, while the workspace is there to make it.
QCoro::Task<std::optional<PosEntitySearchResult>> findEntityByVat(QPointer<_ClassicWorkspaceState> state, QString taxId)
{
    // Checked when the task starts: the payment screen can outlive the page, and a search then
    // simply finds nobody.
    if (!_ClassicWorkspaceState::stillShown(state))
        co_return std::nullopt;
    auto find = state->customer()._findEntityByVat(std::move(taxId));
    co_return co_await find;
}

} // namespace

// The flag is held by reference, so that the notice about the unreadable store, once given, stays
// given after this object is gone.
ClassicTicketClose::ClassicTicketClose(_ClassicWorkspaceState &state, bool &storeUnreadableSaid)
    : _state(state), _alive(&state), _reads(state), _recovery(state), _storeUnreadableSaid(storeUnreadableSaid)
{
}

// Asks through the guarded pointer, because the reference `_state` cannot tell whether its object
// still exists. To be called after a wait and before `_state` is used again.
bool ClassicTicketClose::_shown() const
{
    return _ClassicWorkspaceState::stillShown(_alive);
}

// ---- Texts alone.

QString ClassicTicketClose::ticketSnapshot(const QString &mesa, const QString &talao, std::optional<Money> total,
                                           const QList<LinhaPos> &lines)
{
    // Each line becomes a JSON array of five values. JSON quoting keeps neighbouring values apart,
    // so "1","23" and "12","3" cannot give the same text, as plain joining would.
    QStringList lineTexts;
    for (const LinhaPos &line : lines) {
        ordered_json one = ordered_json::array();
        for (const QString &value : {line.numeroLinha(), line.referencia(), line.quantidade(), line.valor(),
                                     line.valorLinhaTotal()})
            one.push_back(utf8(value));
        lineTexts << jsonText(one);
    }
    // Sorted so that the same lines sent in another order give an equal snapshot, and the operator
    // is not asked to pay again for a mere reordering.
    std::sort(lineTexts.begin(), lineTexts.end()); // code-unit order
    ordered_json texts = ordered_json::array();
    for (const QString &text : lineTexts)
        texts.push_back(utf8(text));
    ordered_json snapshot = ordered_json::array();
    snapshot.push_back(utf8(mesa));
    snapshot.push_back(utf8(talao));
    // A missing total is written as null, which keeps it distinct from a total of 0.
    if (total)
        snapshot.push_back(total->toDouble());
    else
        snapshot.push_back(nullptr);
    snapshot.push_back(texts);
    return jsonText(snapshot);
}

QString ClassicTicketClose::mensagemErroFecho(const QString &reply, const PosText &text)
{
    // Matching ignores case and goes from the particular to the general: the named refusals come
    // before the words "fault", "error" and "exception", since a reply may hold both and the first
    // match decides the message. A reply that matches nothing gets the plain failure text.
    const QString lower = reply.toLower();
    const QString required = QStringLiteral(": ") + text.ui(QStringLiteral("required"));
    if (lower.contains(u"erro_talao_contribuinte_obrigatorio"))
        return text.ui(QStringLiteral("taxId")) + required;
    if (lower.contains(u"erro_nota_credito_referencia_obrigatoria"))
        return QStringList{text.ui(QStringLiteral("documentType")), text.ui(QStringLiteral("series")),
                           text.ui(QStringLiteral("number")), text.ui(QStringLiteral("reason"))}
                   .join(QStringLiteral(", "))
               + required;
    if (lower.contains(u"erro_alterar_documento_erro_numeracao") || lower.contains(u"erro_talao_serie_nula"))
        return text.ui(QStringLiteral("serverCloseNumberingError"));
    if (lower.contains(u"fault") || lower.contains(u"error") || lower.contains(u"exception"))
        return text.ui(QStringLiteral("serverCloseError"));
    return text.ui(QStringLiteral("closeConfirmFailed"));
}


// ---- The close.

QCoro::Task<void> ClassicTicketClose::close(QString positionText, bool quick)
{
    // The queue comes first: if it does not report itself drained, the close ends here, before the
    // ticket is read or a payment asked for.
    auto drain = _state.queue()._drainServerQueueForClose();
    const bool drained = co_await drain;
    if (!drained || !_shown())
        co_return;
    // An entry-only terminal takes no payment: its close finishes the entry, and a quick close
    // does nothing.
    if (_state.entryOnly()) {
        if (quick)
            co_return;
        auto finish = _state.closing()._finishEntry();
        co_await finish;
        co_return;
    }

    // Shared, not local to the coroutine, because the payment callbacks keep it too and write the
    // new snapshot into it after a discount or a join.
    const auto run = std::make_shared<Run>();
    run->position = positionText;
    run->quick = quick;
    {
        auto read = _state._run([this, run] { return _readBeforePayment(run); });
        co_await read;
    }
    // `reloaded` is set by the last statement of _readBeforePayment(), so it also shows that the
    // amounts passed their checks. If it is still false, there is no verified ticket to pay.
    if (!_shown() || !run->reloaded)
        co_return;
    const PosText text = _state._text();
    // An empty table has two readings: nothing was ordered, or an earlier close went through
    // without its answer being seen. The second is tried first, and the notice appears only when
    // no such close was settled.
    if (_state.ticket().talao().isEmpty() || _state.ticket().lines().isEmpty() || !_state.ticket().total()) {
        auto settle = _settleInFlightOfTable();
        if (co_await settle || !_shown())
            co_return;
        auto notice = _state.commands()._notice(text.ui(QStringLiteral("document")), text.ui(QStringLiteral("selectTicketWithItems")));
        co_await notice;
        co_return;
    }
    // The baseline for the comparison in _serverClosePass(). It must be taken before the payment
    // screen opens, so that changes made at another station while the operator types are noticed.
    run->snapshot = _state.closing()._paymentTicketSnapshot();
    run->closeFailure = text.ui(QStringLiteral("closeConfirmFailed"));
    run->paymentCode = defaultPaymentCode;

    // A quick close skips the payment screen and leaves `request` empty, which makes _values()
    // take the ticket's own data and the default payment code.
    if (!quick) {
        const std::shared_ptr<ClassicWorkspaceHost> host = _state.host(); // outlives the page
        auto paying = host->payment(_paymentInputs(run));
        const std::optional<ClassicPaymentRequest> request = co_await paying;
        // No request means that the operator left the payment screen; nothing of the close has
        // been sent by then.
        if (!request || !_shown())
            co_return;
        run->request = *request;
        run->paymentCode = request->paymentCode;
    }
    if (!_shown())
        co_return;

    run->repeat = false;
    {
        auto serverClose = _state._run([this, run] { return _serverClose(run); });
        co_await serverClose;
    }
    // The ticket changed between payment and close. The new round is not quick even if this one
    // was, so that the operator sees the new total on the payment screen before paying it.
    if (_shown() && run->repeat && !_state.ticket().talao().isEmpty() && !_state.ticket().lines().isEmpty()) {
        auto again = _state.closing()._close(positionText, false);
        co_await again;
    }
}

// True tells close() to stop, because a close of this table was settled or the page is gone; false
// lets it show the notice that there is nothing to close.
QCoro::Task<bool> ClassicTicketClose::_settleInFlightOfTable()
{
    // A close left unanswered whose ticket the server has closed since: the table shows no ticket any more, and
    // the close's document is the answer to this Close.
    auto read = _recovery.closesInFlight();
    QList<PosCloseInFlightStore::Close> closes = co_await read;
    if (!_shown())
        co_return true;
    const QString mesa = _state._activeMesa();
    // Records of other tables are left alone: they say nothing about the table being closed now.
    closes.removeIf([&mesa](const PosCloseInFlightStore::Close &close) { return close.table != mesa; });
    if (closes.isEmpty())
        co_return false;
    // On the heap because the job writes it through its own copy of the pointer, and the result is
    // read here once the job has ended.
    const auto settled = std::make_shared<bool>(false);
    auto job = _state._run([this, closes, settled] { return _settleEach(closes, settled); });
    co_await job;
    co_return *settled;
}

QCoro::Task<void> ClassicTicketClose::_settleEach(QList<PosCloseInFlightStore::Close> closes,
                                                  std::shared_ptr<bool> settled)
{
    for (const PosCloseInFlightStore::Close &close : closes) {
        if (!_shown())
            co_return;
        // The value from the earlier records is put back when this one is still open, so one
        // settled record is enough: settled then still open gives true, still open alone gives
        // false. An exception skips the restoring and leaves true.
        const bool before = *settled;
        *settled = true; // a failure of the settling is this Close's answer too
        auto settle = _recovery.settleInFlight(close, std::nullopt);
        if (co_await settle == ClassicCloseRecovery::InFlightOutcome::stillOpen)
            *settled = before;
    }
}

QCoro::Task<bool> ClassicTicketClose::_reread()
{
    auto read = ClassicCloseSupport::reread(_alive);
    co_return co_await read;
}

QCoro::Task<void> ClassicTicketClose::_readBeforePayment(std::shared_ptr<Run> run)
{
    auto read = _state.ticket()._ticket();
    co_await read;
    if (!_shown())
        co_return;
    // A customer chosen before the ticket had a number reaches the ticket before the close reads it again.
    auto customer = _state.customer()._sendAwaitingCustomer();
    co_await customer;
    if (!_shown())
        co_return;
    // The order of the two checks matters. An unreadable amount would count as 0 in the sum, and
    // the second check would then report a wrong total instead of naming the line at fault.
    requireReadableAmounts(_state.ticket().ticketLines());
    requireLinesOfTheServerTotal(_state.ticket());
    run->reloaded = true;
}

// The callbacks capture the guarded pointer and the run, never `this`: the host that shows the
// payment screen outlives the page, so a callback may come when this object no longer exists.
ClassicPaymentInputs ClassicTicketClose::_paymentInputs(std::shared_ptr<Run> run)
{
    _ClassicWorkspaceState &state = _state;
    const QPointer<_ClassicWorkspaceState> alive = _alive;
    const GlobalData &session = state.session();
    const std::optional<PosEntitySearchResult> &entity = state.ticket().entity();
    ClassicPaymentInputs in;
    in.onDiscount = [alive, run](double percent, double amount) { return _discount(alive, run, percent, amount); };
    in.onFindEntityByVat = [alive](QString taxId) { return findEntityByVat(alive, std::move(taxId)); };
    // Joining is offered only at a real table; with mesa zero or a card the callback stays empty.
    if (!state.mesaZero() && !state._isCard())
        in.onJoinTables = [alive, run](QStringList tickets) { return _joinTables(alive, run, std::move(tickets)); };
    in.talao = state.ticket().talao();
    in.data = session;
    in.total = state.ticket().total().value_or(Money());
    in.lines = state.ticket().ticketLines();
    in.position = run->position;
    in.caption = state._positionCaption();
    in.defaultSeller = session.vendedor();
    in.defaultWarehouse = session.stock();
    in.defaultDocumentType = state.companyDocumentType();
    in.taxId = state.ticket().vat();
    // The customer fields are empty when the ticket has no customer; `hasEntity` tells that case
    // from a customer whose own fields are blank.
    in.customerName = entity ? entity->name() : QString();
    in.email = entity ? entity->email() : QString();
    in.entityCode = entity ? entity->code() : QString();
    in.hasEntity = entity.has_value();
    in.brand = state._brand();
    in.isMesaZero = state.mesaZero();
    in.user = session.utilizador();
    in.country = state._companyCountry();
    return in;
}

QCoro::Task<ClassicPaymentTicket> ClassicTicketClose::_discount(QPointer<_ClassicWorkspaceState> state,
                                                                std::shared_ptr<Run> run, double percent,
                                                                double amount)
{
    if (!_ClassicWorkspaceState::stillShown(state))
        throw PosException(discountChangedTicket);
    // The ticket number and the session are copied before the waits. The number is compared
    // afterwards, to be sure that the ticket read back is the one the discount was sent for.
    const QString talao = state->ticket().talao();
    const GlobalData session = state->session();
    PosTicketEdit edit;
    edit.percent = percent;
    edit.discountAmount = amount;
    auto send = PosService::editTicket(discountAction, PosService::newComId(session), session, state->_activeMesa(),
                                       talao, edit);
    co_await send;
    auto read = _ticketAfterEdit(state, run, talao, discountChangedTicket);
    co_return co_await read;
}

QCoro::Task<ClassicPaymentTicket> ClassicTicketClose::_joinTables(QPointer<_ClassicWorkspaceState> state,
                                                                  std::shared_ptr<Run> run, QStringList tickets)
{
    if (!_ClassicWorkspaceState::stillShown(state))
        throw PosException(joinChangedTicket);
    // Held across the request for the same reason as in _discount(): the page may show another
    // ticket by the time the reply arrives.
    const QString talao = state->ticket().talao();
    const GlobalData session = state->session();
    auto join = PosService::joinTables(PosService::newComId(session), session, talao, tickets);
    co_await join;
    auto read = _ticketAfterEdit(state, run, talao, joinChangedTicket);
    co_return co_await read;
}

// Common end of a discount and a join: it reads the ticket again and hands the payment screen the
// new total and lines. `changed` is the message for every way in which the ticket can no longer be
// trusted to be the same.
QCoro::Task<ClassicPaymentTicket> ClassicTicketClose::_ticketAfterEdit(QPointer<_ClassicWorkspaceState> state,
                                                                       std::shared_ptr<Run> run, QString talao,
                                                                       QString changed)
{
    if (!_ClassicWorkspaceState::stillShown(state))
        throw PosException(changed);
    auto read = state->ticket()._ticket();
    co_await read;
    // A vanished page, another ticket number or a missing total all end in an exception, so the
    // payment screen never goes on with amounts of a different ticket.
    if (!_ClassicWorkspaceState::stillShown(state) || state->ticket().talao() != talao || !state->ticket().total())
        throw PosException(changed);
    // What the payment screen changed is no change at another station.
    run->snapshot = state->closing()._paymentTicketSnapshot();
    co_return ClassicPaymentTicket{*state->ticket().total(), state->ticket().ticketLines()};
}

// Settles once, for the whole pass, which value wins. What the operator entered goes first, and a
// blank series, tax id, customer code or name falls back to the default or the ticket: a tax id of
// "  " gives the one on the ticket.
ClassicTicketClose::Values ClassicTicketClose::_values(const Run &run) const
{
    const std::optional<PosEntitySearchResult> &entity = _state.ticket().entity();
    const QString entityCode = entity ? entity->code().trimmed() : QString();
    const Money total = _state.ticket().total().value_or(Money());
    Values values;
    // The quick close: the whole total, the default series and payment code, and no payment parts
    // or partial lines, so it is always a full close.
    if (!run.request) {
        values.documentType = _state.companyDocumentType();
        values.series = defaultSeries;
        values.taxId = _state.ticket().vat();
        values.entityCode = entityCode;
        values.amount = total;
        values.customerName = entity ? entity->name() : QString();
        values.paymentCode = defaultPaymentCode;
        return values;
    }
    const ClassicPaymentRequest &request = *run.request;
    values.documentType = request.documentType.isEmpty() ? _state.companyDocumentType() : request.documentType;
    values.series = trimmedOr(request.series, defaultSeries);
    values.taxId = trimmedOr(request.taxId, _state.ticket().vat());
    values.entityCode = trimmedOr(request.entityCode, entityCode);
    // The amount entered, which need not equal the ticket's total.
    values.amount = request.amount;
    values.customerName = trimmedOr(request.customerName, entity ? entity->name() : QString());
    values.paymentCode = request.paymentCode;
    values.email = request.email;
    values.originType = request.originalDocType;
    values.originSeries = request.originalSeries;
    values.originNumber = request.originalNumber;
    values.reason = request.creditNoteReason;
    values.paymentParts = request.paymentParts;
    values.partialLines = request.partialLines;
    return values;
}

// Gives the server the tax id and customer for this ticket, then reads the ticket back to check
// that they were taken. It throws on a refusal or on silence, so that no document is issued with
// another identity.
QCoro::Task<void> ClassicTicketClose::_sendTaxId(const Values &values)
{
    const GlobalData session = _state.session();
    auto send = withTimeout(PosService::posVat(session, values.entityCode, _state._activeMesa(), _state._positionCode(),
                                               _state.ticket().talao(), values.taxId),
                            posVatLimit);
    // Two levels of optional: an empty outer one means that the time limit passed, an empty inner
    // one that the call ended without a reply. The second is left to jobRefusal() to judge.
    const std::optional<std::optional<QString>> settled = co_await send;
    if (!settled) // no reply within the close's limit
        throw PosException(posVatRefused + posVatNoReply, PosFailure::noReply);
    const std::optional<QString> &reply = *settled;
    if (const auto refusal = jobRefusal(reply))
        throw PosException(posVatRefused + (refusal->failure == PosFailure::noReply ? posVatNoReply : *reply),
                           refusal->failure);
    // A reply that is no refusal is not enough: the identity check needs the ticket as the server
    // now holds it. If the reading cannot be used, this returns quietly and the caller asks
    // _shown() itself.
    auto read = _reread();
    if (!co_await read)
        co_return;
    _state.customer()._requireSelectedTicketIdentity(values.entityCode, values.taxId);
}

QCoro::Task<void> ClassicTicketClose::_serverClose(std::shared_ptr<Run> run)
{
    // A pending close that the operator resolves comes first; then the close asked for runs on.
    for (int pass = 0; pass < maxPasses; ++pass) {
        auto once = _serverClosePass(run, pass > 0);
        if (!co_await once)
            co_return;
    }
}

// True means that a pending close was resolved and the pass should run again. False means that the
// close is over, whether it issued a document, found a changed ticket or lost its page. Refusals
// and uncertain outcomes leave as exceptions.
QCoro::Task<bool> ClassicTicketClose::_serverClosePass(std::shared_ptr<Run> run, bool afterResolution)
{
    {
        // The payment screen may have been open for long, so the ticket is read again just before
        // it is compared and closed.
        auto read = _state.ticket()._ticket();
        co_await read;
    }
    if (!_shown())
        co_return false;
    // Nothing has been sent for this close yet, so stopping costs only the payment entered.
    // `repeat` makes close() open a new round with the new total.
    if (_state.closing()._paymentTicketSnapshot() != run->snapshot) {
        run->repeat = true;
        const QString newTotal = _state.ticket().total().value_or(Money()).text();
        _state._snack(afterResolution
                          ? _state._text().literal(resolvedTicketChanged, {{QStringLiteral("total"), newTotal}})
                          : changedElsewhere + newTotal + u'.');
        co_return false;
    }

    const Values values = _values(*run);
    const QString type = values.documentType.trimmed().toUpper();
    const bool tablePreview = type == tablePreviewType;
    const bool partial = !values.partialLines.isEmpty();
    // A table preview is no document type of the server's close: a source type derived from the
    // company's own type is sent in its place, while the invoice and the record keep the type
    // asked for.
    const QString sourceType = tablePreview ? PosTablePreviewContract::sourceDocumentType(_state.companyDocumentType())
                                            : QString();
    // These rules are checked before the tax id, the tenders or the close go out, so a refusal
    // here leaves the server's ticket as it was.
    if (!CustomerDocumentPolicy::canIssue(values.documentType, values.taxId))
        throw PosException(taxIdRefused);
    if (CustomerDocumentPolicy::requiresCustomer(values.documentType)
        && !CustomerDocumentPolicy::hasCustomer(values.entityCode))
        throw PosException(values.documentType == creditNoteType ? creditNoteNeedsCustomer : invoiceNeedsCustomer);
    if (tablePreview && partial)
        throw PosException(tablePreviewNeedsWholeTicket);

    // Copies for the rest of the pass: the state may move to another ticket during the waits, and
    // each request and record below must name the same one.
    const GlobalData session = _state.session();
    const QString talao = _state.ticket().talao();
    const QString mesa = _state._activeMesa();
    const PosText text = _state._text();

    // A full close of this ticket whose outcome was never seen: the ticket tells whether it was issued.
    {
        auto read = _recovery.closesInFlight();
        const QList<PosCloseInFlightStore::Close> inFlight = co_await read;
        if (!_shown())
            co_return false;
        // Only an issued outcome ends the pass, since closing again would produce a second
        // document. After any other outcome the ticket is read again and the search goes on,
        // because settling may have changed what is shown.
        for (const PosCloseInFlightStore::Close &close : inFlight) {
            if (close.ticket != talao)
                continue;
            auto settle = _recovery.settleInFlight(close, std::nullopt);
            if (co_await settle == ClassicCloseRecovery::InFlightOutcome::issued)
                co_return false; // its document is the answer: the ticket is closed
            if (!_shown())
                co_return false;
            auto again = _reread();
            if (!co_await again)
                co_return false;
        }
    }

    // A pending partial close of this ticket: a full close never repeats it, and a record that cannot be read
    // names nothing that could be repeated. The operator resolves it first. (A partial close meets a pending one
    // of another request in the store, below.)
    {
        // Three outcomes are kept apart: a record that was read, a record that cannot be read, and
        // a store that cannot be opened at all. Only the last lets a full close continue without
        // an answer from the operator.
        std::optional<PosCloseAttemptStore::Pending> pending;
        std::optional<QString> unreadable;
        bool storeUnreadable = false;
        try {
            PosCloseAttemptStore store;
            auto read = store.pending(session, talao);
            pending = co_await read;
        } catch (const SecureStoreError &) {
            // The store itself cannot be read: it shows no record of this ticket. A partial close then fails on the
            // store with its own words; a full close goes on.
            qCWarning(lcClassic) << "secure store unreadable at the close of ticket" << talao;
            storeUnreadable = true;
        } catch (const std::exception &failure) {
            qCDebug(lcClassic) << "pending close record of ticket" << talao << "unreadable";
            unreadable = text.message(failure);
        }
        if (!_shown())
            co_return false;
        // The exchange reads the flag and sets it in one step, so the notice appears once. It
        // stands last in the condition on purpose: a partial close must not use up the notice
        // without showing it.
        if (storeUnreadable && !partial && !std::exchange(_storeUnreadableSaid, true))
            _state._snack(text.literal(secureStoreUnreadable));
        // This holds for partial closes too. Once the operator has resolved the record, the pass
        // starts over and reads the ticket again; otherwise the close is refused.
        if (unreadable) {
            auto resolve = _recovery.resolvePending(talao, std::nullopt, unreadable);
            if (!co_await resolve)
                throw PosException(pendingUnreadable);
            co_return true;
        }
        // Going on with an unresolved attempt could bill the same lines twice, so the close fails
        // as uncertain. A partial close passes by, because its service can recognise a repetition
        // of the same request.
        if (pending && !partial) {
            auto resolve = _recovery.settleOrResolve(talao, *pending);
            if (!co_await resolve)
                throw PosCloseUncertainException(PosCloseAttemptStore::uncertainMessage());
            co_return true;
        }
    }

    // From here on the pass works with its own copies of the lines and amounts. The in-flight
    // record and the invoice are both made from them, and the invoice is built only after the
    // server has closed the ticket.
    QList<LinhaPos> documentLines;
    if (partial)
        for (const PosPartialCloseLine &line : values.partialLines)
            documentLines << line.toLinhaPos();
    else
        documentLines = _state.ticket().ticketLines();
    const Money subtotal = _state.ticket().subtotal().value_or(Money());
    const Money tax = _state.ticket().tax().value_or(Money());
    const Money total = _state.ticket().total().value_or(Money());

    // Either a tax id or a customer code is reason enough to send the identity. A table preview
    // skips this step.
    const bool hasEntityCode = _state.ticket().entity() && !_state.ticket().entity()->code().trimmed().isEmpty();
    if (!tablePreview && (!values.taxId.isEmpty() || hasEntityCode)) {
        auto send = _sendTaxId(values);
        co_await send;
        if (!_shown())
            co_return false;
    }

    QString paymentCode = values.paymentCode;
    QString closeAmount = values.amount.serverText();
    // A full close of these types registers its payments on the ticket first, so the close itself
    // must carry "0": repeating the amount would state it twice. For 20.00 paid as 12.00 and 8.00,
    // both parts go to prepareTicketPayments() and the close names only the first part's method.
    // Partial closes, previews and delivery notes keep the amount in the close.
    if (!partial && values.documentType != tablePreviewType && values.documentType != deliveryNoteType) {
        if (!values.paymentParts.isEmpty()) {
            ClassicCloseTenders tenders(session, text);
            auto send = tenders.prepareTicketPayments(values.paymentParts, talao);
            co_await send;
            paymentCode = values.paymentParts.first().methodCode;
        } else {
            ClassicCloseTenders tenders(session, text);
            auto send = tenders.prepareTicketPayment(values.amount, paymentCode, talao);
            co_await send;
        }
        // If the page goes away here, the payments are registered but no close has been sent, and
        // no in-flight record exists yet.
        if (!_shown())
            co_return false;
        closeAmount = QStringLiteral("0");
    }

    PosCloseRequest request;
    // A table preview replaces four values with fixed or derived ones: the type, the series, the
    // payment code and an amount of "0". The remaining fields are the same for every kind of
    // close.
    request.documentType = tablePreview ? sourceType : values.documentType;
    request.series = tablePreview ? defaultSeries : values.series;
    request.paymentType = tablePreview ? tablePreviewPaymentCode : paymentCode;
    request.amount = tablePreview ? QStringLiteral("0") : closeAmount;
    request.taxId = values.taxId;
    request.customerName = values.customerName;
    request.email = values.email;
    request.originType = values.originType;
    request.originSeries = values.originSeries;
    request.originNumber = values.originNumber;
    request.reason = values.reason;

    // What the document of a full close is built from, kept while the close is in flight.
    PosCloseInFlightStore::Close inFlight;
    inFlight.ticket = talao;
    inFlight.table = mesa;
    inFlight.sentAt = _now().toString(Qt::ISODate);
    // The record holds what the operator asked for, not what is sent: the preview type instead of
    // its source type, and the real amount where the request says "0". A document rebuilt from the
    // request alone would lack both.
    inFlight.documentType = values.documentType;
    inFlight.taxId = values.taxId;
    inFlight.amount = values.amount.serverText();
    inFlight.paymentCode = paymentCode;
    inFlight.subtotal = subtotal.serverText();
    inFlight.tax = tax.serverText();
    inFlight.total = total.serverText();
    inFlight.tablePreview = tablePreview;
    inFlight.paymentParts = values.paymentParts;

    std::optional<QString> reply;
    // A partial close can issue its document under a ticket number of its own, returned in the
    // acknowledgement. Fiscal data must be looked up under that number, while the table's ticket
    // keeps `talao`.
    QString documentTicket = talao;
    if (partial) {
        // Describes the attempt by the lines being closed, not by the whole ticket. `closeAmount`
        // still holds the amount entered, since only a full close sets it to "0".
        const QMap<QString, QString> attempt{{Attempt::table, mesa},
                                             {Attempt::documentType, values.documentType},
                                             {Attempt::total, linesTotal(documentLines).serverText()},
                                             {Attempt::amount, closeAmount},
                                             {Attempt::paymentCode, paymentCode},
                                             {Attempt::taxId, values.taxId},
                                             {Attempt::sentAt, inFlight.sentAt}};
        // C++ does not allow co_await inside a catch handler, so the handler only notes the
        // mismatch and the store is read after it.
        bool other = false;
        try {
            auto send = PosPartialCloseService::partialClosePOS(session, talao, mesa, request, values.partialLines,
                                                                values.paymentParts, partialContextPrefix + run->snapshot,
                                                                attempt);
            const std::optional<PosPartialCloseAck> ack = co_await send;
            if (ack) {
                reply = ack->rawResponse();
                if (!ack->talaoEmitido().isEmpty())
                    documentTicket = ack->talaoEmitido();
            }
        } catch (const PosCloseAttemptMismatch &) {
            other = true; // read below, outside the handler
        }
        if (other) {
            if (!_shown())
                co_return false;
            PosCloseAttemptStore store;
            auto read = store.pending(session, talao);
            const std::optional<PosCloseAttemptStore::Pending> pending = co_await read;
            if (!_shown())
                co_return false;
            // The other attempt vanished between the mismatch and this reading, so nothing blocks
            // the close any more and a new pass may send it.
            if (!pending)
                co_return true; // settled meanwhile: the close runs again
            auto resolve = _recovery.settleOrResolve(talao, *pending);
            if (!co_await resolve)
                throw PosCloseUncertainException(PosCloseAttemptStore::uncertainMessage());
            co_return true;
        }
    } else {
        {
            // Recorded before sending: if the program stops while the request is under way, the
            // record is the only trace that a document may exist.
            auto begin = _recovery.keepInFlight(session, inFlight, true);
            co_await begin;
        }
        // Carries the exception out of the handler, since the record has to be removed with a
        // co_await before it is thrown on.
        std::exception_ptr refused;
        bool unanswered = false;
        try {
            // An expiry passes on: the server answered, so the close in flight is settled at the next start, when
            // the ticket is read again.
            auto send = withTimeout(PosService::closePOS(session, talao, request), PosService::closeLimit());
            // Three results leave this block: a reply, no reply because the call failed, and no
            // answer within the limit. The last two differ below in whether the record stays when
            // the ticket is found open.
            const std::optional<std::optional<QString>> settled = co_await send;
            if (settled)
                reply = *settled;
            else
                unanswered = true; // the server may still be applying it
        } catch (const FormatException &) {
            refused = std::current_exception(); // refused before anything was sent
        } catch (const std::exception &failure) {
            qCDebug(lcClassic) << "POS.Close failed without a reply:" << failure.what();
            reply.reset(); // the request may have reached the server
        }
        // Nothing reached the server, so the record must go: left behind, it would be settled
        // later for a close that never took place.
        if (refused) {
            auto end = _recovery.keepInFlight(session, inFlight, false);
            co_await end;
            std::rethrow_exception(refused);
        }
        // The record stays on purpose when the page is gone, whatever the reply was, so the
        // outcome can still be settled later.
        if (!_shown())
            co_return false;
        if (!reply || reply->trimmed().isEmpty()) {
            // No answer: the ticket tells whether the server closed it. A close left unanswered at its limit may
            // still be applied: its record stays, and the ticket is read again before it can be closed again.
            qCDebug(lcClassic) << "POS.Close of ticket" << talao << (unanswered ? "unanswered" : "without a reply")
                               << "; reading the ticket";
            auto settle = _recovery.settleInFlight(inFlight, documentLines, /*keepWhenOpen*/ unanswered);
            // Still open means no document, and the operator is told which kind of silence it was.
            // With any other outcome the settling has already dealt with this close, so the pass
            // ends without building a second invoice.
            if (co_await settle == ClassicCloseRecovery::InFlightOutcome::stillOpen)
                throw PosException(unanswered ? closeUnanswered : lostStillOpen, PosFailure::noReply);
            co_return false;
        }
        if (closeRefusal(*reply)) {
            auto end = _recovery.keepInFlight(session, inFlight, false); // the server refused it: nothing issued
            co_await end;
        }
    }
    // Reached by a partial close that got no acknowledgement, because a full close without a reply
    // has already returned or thrown. The attempt is not confirmed, so it can still be found as
    // pending.
    if (!reply || reply->trimmed().isEmpty())
        throw PosException(run->closeFailure, PosFailure::noReply);
    // Serves both kinds of close. A refused full close has had its record removed just above, so
    // the operator can correct the entry and close again.
    if (const auto refusal = closeRefusal(*reply)) {
        qCDebug(lcClassic).noquote() << "Classic POS.Close erro: " + *reply;
        throw PosException(mensagemErroFecho(*reply, text), refusal->failure);
    }
    if (!_shown())
        co_return false;

    // Only a full close has something to confirm on the table, as a partial one leaves the rest of
    // the ticket there.
    const PosAfterCloseStep confirmation = partial ? PosAfterCloseStep(&nothingAfterClose)
                                                   : PosAfterCloseStep([this, talao, tablePreview] {
                                                         return _reads.confirmOnTable(talao, tablePreview);
                                                     });
    const PosFiscalLoader fiscal = [this, documentTicket] { return _reads.fiscalAfterClose(documentTicket); };
    const PosIvaSummaryLoader summary = [this, documentTicket] { return _reads.ivaSummaryAfterClose(documentTicket); };
    auto prepare = preparePosClosePreview(confirmation, fiscal, summary);
    // The confirmation and the two loaders are handed over as functions and run inside this call.
    // The document data must be complete before the attempt is settled below.
    const PosClosePreviewData data = co_await prepare;

    // The document is issued and its fiscal identity in hand: the attempt is settled, whatever happens next. A full
    // close stays in flight, marked as shown, until the operator has left its preview: a program stopped before
    // offers the document again at its next start.
    if (partial) {
        PosCloseAttemptStore store;
        auto confirm = store.confirm(session, talao);
        co_await confirm;
    } else {
        inFlight.shown = true;
        auto mark = _recovery.keepInFlight(session, inFlight, true);
        co_await mark;
    }

    const PosFiscalData &fiscalData = data.fiscal();
    // The ticket's tax, net amount and total describe the whole ticket, so they fit only a full
    // close. A partial document takes its tax and net amount from the fiscal reply, with a fixed
    // fallback when they are missing, and its total from its own lines.
    const PosInvoice invoice = PosInvoiceBuilder::fromPedido({
        .clienteNif = values.taxId,
        .session = session,
        .descontos = {},
        .tipoDocumento = values.documentType,
        .fiscal = fiscalData,
        .impostos = partial ? Money::parse(fiscalData.valorImpostos().value_or(noTax)) : tax,
        .ivaResumo = data.ivaSummary(),
        .linhas = documentLines,
        .mesa = mesa,
        .valorPago = values.amount,
        .formaPagamento = paymentCode,
        .valorLiquido = partial ? Money::parse(fiscalData.valorLiquido().value_or(noTax)) : subtotal,
        .documentoId = documentTicket,
        .taxaServico = {},
        .valorTotal = partial ? linesTotal(documentLines) : total,
        .paymentParts = values.paymentParts,
    });

    // A full close has already been marked as shown, so leaving here keeps its record and the
    // document can be offered again.
    if (!_shown())
        co_return false;
    // After a partial close the ticket is read again to show what remains to be paid. A full close
    // empties the page, and a table preview leaves the ticket in place, since it is not the final
    // document.
    if (partial) {
        auto read = _reread();
        if (!co_await read)
            co_return false;
    } else if (!tablePreview) {
        _clearTicket();
    }
    auto preview = _openPreview(invoice, {});
    co_await preview;
    // Only now, with the preview left, is the record of the full close removed. Removing it
    // earlier would lose the document if the program stopped while the preview was open.
    if (!partial) {
        auto end = _recovery.keepInFlight(session, inFlight, false);
        co_await end;
    }
    co_return false;
}

void ClassicTicketClose::_clearTicket()
{
    ClassicCloseSupport::clearTicket(_state);
}

// Rounds down to whole seconds, also before 1970: integer division cuts towards zero, so -1
// microsecond would give second 0 without the correction and gives -1 with it. 1500000 gives 1.
// The application's clock must be set.
QDateTime ClassicTicketClose::_now()
{
    const qint64 us = AppContext::instance().clock->sinceEpoch().count();
    const qint64 seconds = us >= 0 ? us / 1000000 : (us - 999999) / 1000000;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
}

QCoro::Task<void> ClassicTicketClose::_openPreview(PosInvoice invoice, QString notice)
{
    auto page = ClassicCloseSupport::openPreview(_state, std::move(invoice), std::move(notice));
    co_await page;
}
