#include "classic_ticket_close.h"

#include "app_context.h"
#include "async.h"
#include "classic_logging.h"
#include "classic_workspace_state.h"
#include "customer_document_policy.h"
#include "pos_close_preview.h"
#include "pos_error.h"
#include "pos_invoice_builder.h"
#include "pos_numbers.h"
#include "pos_partial_close_contract.h"
#include "pos_partial_close_service.h"
#include "pos_service.h"
#include "pos_soap_rows.h"
#include "presenter.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace {

using ordered_json = nlohmann::ordered_json;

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
const QString discountChangedTicket = QStringLiteral("O talão mudou durante o desconto.");
const QString joinChangedTicket = QStringLiteral("POS.JoinTables: ticket changed");
const QString discountAction = QStringLiteral("POS.Discount");
const QString discardQuestion = QStringLiteral(
    "O documento deste fecho não foi encontrado nos últimos documentos. Descarte-o só depois de confirmar no "
    "histórico que não foi emitido.");
const QString discardLabel = QStringLiteral("Descartar");
const QString discarded = QStringLiteral("Fecho pendente descartado.");
const QString noTax = QStringLiteral("0");
const QString creditNoteType = QStringLiteral("DB");

// The names of the attempt's description in the close-attempt store's record.
namespace Attempt {
const QString table = QStringLiteral("table");
const QString documentType = QStringLiteral("documentType");
const QString total = QStringLiteral("total");
const QString amount = QStringLiteral("amount");
const QString paymentCode = QStringLiteral("paymentCode");
const QString taxId = QStringLiteral("taxId");
} // namespace Attempt

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString jsonText(const ordered_json &value)
{
    // Standard JSON without spaces, non-ASCII characters as they are.
    return QString::fromStdString(value.dump(-1, ' ', /*ensure_ascii*/ false));
}

// Money as the operator reads it: two decimals, a decimal comma.
QString shownMoney(double value)
{
    return QString::number(value, 'f', 2).replace(u'.', u',');
}

// Money as the server is sent it: two decimals, a decimal point.
QString sentMoney(double value)
{
    return QString::number(value, 'f', 2);
}

QString trimmedOr(const QString &text, const QString &fallback)
{
    const QString value = text.trimmed();
    return value.isEmpty() ? fallback : value;
}

// The sum of the line totals, as the preview of a partial close counts it.
double linesTotal(const QList<LinhaPos> &lines)
{
    double total = 0;
    for (const LinhaPos &line : lines)
        total += ClassicPosRepository::number(line.valorLinhaTotal());
    return total;
}

// Whether `word` occurs in `text` with no ASCII letter, digit or underscore right before or after it.
bool containsWholeWord(const QString &text, const QString &word)
{
    const auto isWordChar = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    };
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const bool startOk = at == 0 || !isWordChar(text.at(at - 1));
        const qsizetype end = at + word.size();
        const bool endOk = end >= text.size() || !isWordChar(text.at(end));
        if (startOk && endOk)
            return true;
    }
    return false;
}

// A ticket is closed only when every amount of its lines reads as a finite amount: one that does not (an overflow
// such as "1e308", letters) would otherwise count as 0 in the tender and the document. A blank or a lone dash is
// no amount. Fails naming the line.
void requireReadableAmounts(const QList<LinhaPos> &lines)
{
    for (const LinhaPos &line : lines)
        for (const QString &amount : {line.quantidade(), line.valor(), line.valorLinhaTotal()}) {
            const QString value = amount.trimmed();
            if (value == u"-" || PosNumbers::readMoney(value))
                continue;
            const QString number = line.numeroLinha().trimmed();
            const QString name = number.isEmpty() ? line.descricao().trimmed() : number;
            throw PosException(QString(unreadableAmount)
                                   .replace(QStringLiteral("{line}"), name)
                                   .replace(QStringLiteral("{value}"), value));
        }
}

QCoro::Task<void> nothingAfterClose()
{
    co_return;
}

// The payment screen's look-up of a customer by tax id, while the workspace is there to make it.
QCoro::Task<std::optional<PosEntitySearchResult>> findEntityByVat(QPointer<_ClassicWorkspaceState> state, QString taxId)
{
    if (!_ClassicWorkspaceState::stillShown(state))
        co_return std::nullopt;
    auto find = state->_findEntityByVat(std::move(taxId));
    co_return co_await find;
}

} // namespace

ClassicTicketClose::ClassicTicketClose(_ClassicWorkspaceState &state) : _state(state), _alive(&state) {}

bool ClassicTicketClose::_shown() const
{
    return _ClassicWorkspaceState::stillShown(_alive);
}

// ---- Texts alone.

QString ClassicTicketClose::ticketSnapshot(const QString &mesa, const QString &talao, std::optional<double> total,
                                           const QList<LinhaPos> &lines)
{
    QStringList lineTexts;
    for (const LinhaPos &line : lines) {
        ordered_json one = ordered_json::array();
        for (const QString &value : {line.numeroLinha(), line.referencia(), line.quantidade(), line.valor(),
                                     line.valorLinhaTotal()})
            one.push_back(utf8(value));
        lineTexts << jsonText(one);
    }
    std::sort(lineTexts.begin(), lineTexts.end()); // code-unit order
    ordered_json texts = ordered_json::array();
    for (const QString &text : lineTexts)
        texts.push_back(utf8(text));
    ordered_json snapshot = ordered_json::array();
    snapshot.push_back(utf8(mesa));
    snapshot.push_back(utf8(talao));
    if (total)
        snapshot.push_back(*total);
    else
        snapshot.push_back(nullptr);
    snapshot.push_back(texts);
    return jsonText(snapshot);
}

bool ClassicTicketClose::temErroFecho(const QString &reply)
{
    const QString text = reply.toLower();
    return text.contains(u"fault") || text.contains(u"error") || text.contains(u"erro_") || text.contains(u"exception");
}

QString ClassicTicketClose::mensagemErroFecho(const QString &reply, const PosText &text)
{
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

bool ClassicTicketClose::soapOk(const QString &reply)
{
    const QString text = reply.toLower();
    for (const char16_t *refusal : {u"nok", u"fault", u"error", u"exception"})
        if (text.contains(QStringView(refusal)))
            return false;
    for (const char16_t *accepted : {u">ok<", u"&gt;ok&lt;", u"<mobresponse", u"&lt;mobresponse"})
        if (text.contains(QStringView(accepted)))
            return true;
    return containsWholeWord(text, QStringLiteral("ok"));
}

QString ClassicTicketClose::paymentLabel(const QString &code, const PosText &text)
{
    const QString value = code.trimmed().toUpper();
    if (value == u"N")
        return text.ui(QStringLiteral("cash"));
    if (value == u"M")
        return text.ui(QStringLiteral("multibanco"));
    if (value == u"V")
        return text.ui(QStringLiteral("visa"));
    if (value == u"C")
        return text.ui(QStringLiteral("cheque"));
    if (value.isEmpty())
        return text.ui(QStringLiteral("payment"));
    return value;
}

// ---- Tenders.

QCoro::Task<void> ClassicTicketClose::prepareTicketPayment(QString amount, QString code, QString ticket)
{
    const PosInvoicePaymentPart tender{code, paymentLabel(code, _state._text()), amount};
    auto send = prepareTicketPayments({tender}, ticket);
    co_await send;
}

QCoro::Task<void> ClassicTicketClose::prepareTicketPayments(QList<PosInvoicePaymentPart> tenders, QString ticket)
{
    if (tenders.isEmpty())
        co_return;
    const GlobalData session = _state._session;
    const PosText text = _state._text();
    const auto refused = [](const std::optional<QString> &reply) {
        return !reply || reply->trimmed().isEmpty() || !soapOk(*reply);
    };
    auto clear = PosService::clearTalaoPaymentsPOS(session, ticket);
    const std::optional<QString> cleared = co_await clear;
    if (refused(cleared))
        throw PosException(text.ui(QStringLiteral("clearTicketPaymentsFailed"),
                                   {{QStringLiteral("response"), cleared.value_or(QString())}}));
    for (const PosInvoicePaymentPart &tender : tenders) {
        auto add = PosService::addTalaoPaymentPOS(session, tender, ticket);
        const std::optional<QString> added = co_await add;
        if (refused(added))
            throw PosException(text.ui(QStringLiteral("addTicketPaymentFailed"),
                                       {{QStringLiteral("payment"), tender.methodLabel},
                                        {QStringLiteral("response"), added.value_or(QString())}}));
    }
}

// ---- The close.

QCoro::Task<void> ClassicTicketClose::close(QString positionText, bool quick)
{
    auto drain = _state._drainServerQueueForClose();
    const bool drained = co_await drain;
    if (!drained || !_shown())
        co_return;
    if (_state.entryOnly()) {
        if (quick)
            co_return;
        auto finish = _state._finishEntry();
        co_await finish;
        co_return;
    }

    const auto run = std::make_shared<Run>();
    run->position = positionText;
    run->quick = quick;
    {
        auto read = _state._run([this, run] { return _readBeforePayment(run); });
        co_await read;
    }
    if (!_shown() || !run->reloaded)
        co_return;
    const PosText text = _state._text();
    if (_state._talao.isEmpty() || _state._lines.isEmpty() || !_state._total) {
        auto notice = _state._notice(text.ui(QStringLiteral("document")), text.ui(QStringLiteral("selectTicketWithItems")));
        co_await notice;
        co_return;
    }
    run->snapshot = _state._paymentTicketSnapshot();
    run->closeFailure = text.ui(QStringLiteral("closeConfirmFailed"));
    run->paymentCode = defaultPaymentCode;

    if (!quick) {
        const std::shared_ptr<ClassicWorkspaceHost> host = _state._hostRef(); // outlives the page
        auto paying = host->payment(_paymentInputs(run));
        const std::optional<ClassicPaymentRequest> request = co_await paying;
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
    if (_shown() && run->repeat && !_state._talao.isEmpty() && !_state._lines.isEmpty()) {
        auto again = _state._close(positionText, false);
        co_await again;
    }
}

QCoro::Task<bool> ClassicTicketClose::_reread()
{
    if (!_shown())
        co_return false;
    auto read = _state._ticket();
    co_await read;
    co_return _shown();
}

QCoro::Task<void> ClassicTicketClose::_readBeforePayment(std::shared_ptr<Run> run)
{
    auto read = _state._ticket();
    co_await read;
    requireReadableAmounts(_state._ticketLines);
    run->reloaded = true;
}

ClassicPaymentInputs ClassicTicketClose::_paymentInputs(std::shared_ptr<Run> run)
{
    _ClassicWorkspaceState &state = _state;
    const QPointer<_ClassicWorkspaceState> alive = _alive;
    const GlobalData &session = state._session;
    const std::optional<PosEntitySearchResult> &entity = state._entity;
    ClassicPaymentInputs in;
    in.onDiscount = [alive, run](double percent, double amount) { return _discount(alive, run, percent, amount); };
    in.onFindEntityByVat = [alive](QString taxId) { return findEntityByVat(alive, std::move(taxId)); };
    if (!state.mesaZero() && !state._isCard())
        in.onJoinTables = [alive, run](QStringList tickets) { return _joinTables(alive, run, std::move(tickets)); };
    in.talao = state._talao;
    in.data = session;
    in.total = state._total.value_or(0);
    in.lines = state._ticketLines;
    in.position = run->position;
    in.caption = state._positionCaption();
    in.defaultSeller = session.vendedor();
    in.defaultWarehouse = session.stock();
    in.defaultDocumentType = state._companyDocumentType;
    in.taxId = state._vat;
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
    const QString talao = state->_talao;
    const GlobalData session = state->_session;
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
    const QString talao = state->_talao;
    const GlobalData session = state->_session;
    auto join = PosService::joinTables(PosService::newComId(session), session, talao, tickets);
    co_await join;
    auto read = _ticketAfterEdit(state, run, talao, joinChangedTicket);
    co_return co_await read;
}

QCoro::Task<ClassicPaymentTicket> ClassicTicketClose::_ticketAfterEdit(QPointer<_ClassicWorkspaceState> state,
                                                                       std::shared_ptr<Run> run, QString talao,
                                                                       QString changed)
{
    if (!_ClassicWorkspaceState::stillShown(state))
        throw PosException(changed);
    auto read = state->_ticket();
    co_await read;
    if (!_ClassicWorkspaceState::stillShown(state) || state->_talao != talao || !state->_total)
        throw PosException(changed);
    // What the payment screen changed is no change at another station.
    run->snapshot = state->_paymentTicketSnapshot();
    co_return ClassicPaymentTicket{*state->_total, state->_ticketLines};
}

ClassicTicketClose::Values ClassicTicketClose::_values(const Run &run) const
{
    const std::optional<PosEntitySearchResult> &entity = _state._entity;
    const QString entityCode = entity ? entity->code().trimmed() : QString();
    const QString total = sentMoney(_state._total.value_or(0));
    Values values;
    if (!run.request) {
        values.documentType = _state._companyDocumentType;
        values.series = defaultSeries;
        values.taxId = _state._vat;
        values.entityCode = entityCode;
        values.amount = total;
        values.customerName = entity ? entity->name() : QString();
        values.paymentCode = defaultPaymentCode;
        return values;
    }
    const ClassicPaymentRequest &request = *run.request;
    values.documentType = request.documentType.isEmpty() ? _state._companyDocumentType : request.documentType;
    values.series = trimmedOr(request.series, defaultSeries);
    values.taxId = trimmedOr(request.taxId, _state._vat);
    values.entityCode = trimmedOr(request.entityCode, entityCode);
    values.amount = request.amount.isEmpty() ? total : request.amount;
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

QCoro::Task<void> ClassicTicketClose::_sendTaxId(const Values &values)
{
    const GlobalData session = _state._session;
    auto send = withTimeout(PosService::posVat(session, values.entityCode, _state._activeMesa(), _state._positionCode(),
                                               _state._talao, values.taxId),
                            posVatLimit);
    const std::optional<std::optional<QString>> settled = co_await send;
    if (!settled)
        throw PosException(posVatRefused + posVatNoReply); // no reply within the close's limit
    const std::optional<QString> &reply = *settled;
    const bool blank = !reply || reply->trimmed().isEmpty();
    if (blank || !soapOk(*reply))
        throw PosException(posVatRefused + (blank ? posVatNoReply : *reply));
    auto read = _reread();
    if (!co_await read)
        co_return;
    _state._requireSelectedTicketIdentity(values.entityCode, values.taxId);
}

QCoro::Task<void> ClassicTicketClose::_serverClose(std::shared_ptr<Run> run)
{
    {
        auto read = _state._ticket();
        co_await read;
    }
    if (!_shown())
        co_return;
    if (_state._paymentTicketSnapshot() != run->snapshot) {
        run->repeat = true;
        _state._snack(changedElsewhere + shownMoney(_state._total.value_or(0)) + u'.');
        co_return;
    }

    const Values values = _values(*run);
    const QString type = values.documentType.trimmed().toUpper();
    const bool tablePreview = type == tablePreviewType;
    const bool partial = !values.partialLines.isEmpty();
    const QString sourceType = tablePreview ? PosTablePreviewContract::sourceDocumentType(_state._companyDocumentType)
                                            : QString();
    if (!CustomerDocumentPolicy::canIssue(values.documentType, values.taxId))
        throw PosException(taxIdRefused);
    if (CustomerDocumentPolicy::requiresCustomer(values.documentType)
        && !CustomerDocumentPolicy::hasCustomer(values.entityCode))
        throw PosException(values.documentType == creditNoteType ? creditNoteNeedsCustomer : invoiceNeedsCustomer);
    if (tablePreview && partial)
        throw PosException(tablePreviewNeedsWholeTicket);

    const GlobalData session = _state._session;
    const QString talao = _state._talao;
    const QString mesa = _state._activeMesa();
    const PosText text = _state._text();

    // A pending partial close of this ticket that no full close can repeat: settle it first. (A partial close
    // meets it in the store, below.)
    if (!partial) {
        PosCloseAttemptStore store;
        auto read = store.pending(session, talao);
        const std::optional<PosCloseAttemptStore::Pending> pending = co_await read;
        if (!_shown())
            co_return;
        if (pending) {
            auto settle = _settlePendingAttempt(talao, *pending);
            co_await settle;
            co_return;
        }
    }

    QList<LinhaPos> documentLines;
    if (partial)
        for (const PosPartialCloseLine &line : values.partialLines)
            documentLines << line.toLinhaPos();
    else
        documentLines = _state._ticketLines;
    const double subtotal = _state._subtotal.value_or(0);
    const double tax = _state._tax.value_or(0);
    const double total = _state._total.value_or(0);

    const bool hasEntityCode = _state._entity && !_state._entity->code().trimmed().isEmpty();
    if (!tablePreview && (!values.taxId.isEmpty() || hasEntityCode)) {
        auto send = _sendTaxId(values);
        co_await send;
        if (!_shown())
            co_return;
    }

    QString paymentCode = values.paymentCode;
    QString closeAmount = values.amount;
    if (!partial && values.documentType != tablePreviewType && values.documentType != deliveryNoteType) {
        if (!values.paymentParts.isEmpty()) {
            auto send = prepareTicketPayments(values.paymentParts, talao);
            co_await send;
            paymentCode = values.paymentParts.first().methodCode;
        } else {
            auto send = prepareTicketPayment(values.amount, paymentCode, talao);
            co_await send;
        }
        if (!_shown())
            co_return;
        closeAmount = QStringLiteral("0");
    }

    PosCloseRequest request;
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

    std::optional<QString> reply;
    QString documentTicket = talao;
    if (partial) {
        const QMap<QString, QString> attempt{{Attempt::table, mesa},
                                             {Attempt::documentType, values.documentType},
                                             {Attempt::total, sentMoney(linesTotal(documentLines))},
                                             {Attempt::amount, closeAmount},
                                             {Attempt::paymentCode, paymentCode},
                                             {Attempt::taxId, values.taxId}};
        std::optional<PosCloseAttemptStore::Pending> stale;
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
            stale.emplace(); // read below, outside the handler
        }
        if (stale) {
            if (!_shown())
                co_return;
            PosCloseAttemptStore store;
            auto read = store.pending(session, talao);
            const std::optional<PosCloseAttemptStore::Pending> pending = co_await read;
            if (!_shown())
                co_return;
            if (!pending)
                throw PosCloseUncertainException(PosCloseAttemptStore::uncertainMessage());
            auto settle = _settlePendingAttempt(talao, *pending);
            co_await settle;
            co_return;
        }
    } else {
        auto send = PosService::closePOS(session, talao, request);
        reply = co_await send;
    }
    if (!reply || reply->trimmed().isEmpty())
        throw PosException(run->closeFailure);
    if (temErroFecho(*reply)) {
        qCDebug(lcClassic).noquote() << "Classic POS.Close erro: " + *reply;
        throw PosException(mensagemErroFecho(*reply, text));
    }
    if (!_shown())
        co_return;

    const PosAfterCloseStep confirmation = partial ? PosAfterCloseStep(&nothingAfterClose)
                                                   : PosAfterCloseStep([this, talao, tablePreview] {
                                                         return confirmOnTable(talao, tablePreview);
                                                     });
    const PosFiscalLoader fiscal = [this, documentTicket] { return fiscalAfterClose(documentTicket); };
    const PosIvaSummaryLoader summary = [this, documentTicket] { return ivaSummaryAfterClose(documentTicket); };
    auto prepare = preparePosClosePreview(confirmation, fiscal, summary);
    const PosClosePreviewData data = co_await prepare;

    // The document is issued and its fiscal identity in hand: the attempt is settled, whatever happens next.
    if (partial) {
        PosCloseAttemptStore store;
        auto confirm = store.confirm(session, talao);
        co_await confirm;
    }

    const PosFiscalData &fiscalData = data.fiscal();
    const QString taxText = partial ? fiscalData.valorImpostos().value_or(noTax) : sentMoney(tax);
    const QString netText = partial ? fiscalData.valorLiquido().value_or(noTax) : sentMoney(subtotal);
    const QString totalText = sentMoney(partial ? linesTotal(documentLines) : total);
    PosInvoiceBuilder::Extras extras;
    extras.paymentParts = values.paymentParts;
    const PosInvoice invoice = PosInvoiceBuilder::fromPedido(
        values.taxId, session, noTax, values.documentType, fiscalData, taxText, data.ivaSummary(), documentLines, mesa,
        values.amount, paymentCode, netText, documentTicket, noTax, totalText, extras);

    if (!_shown())
        co_return;
    if (partial) {
        auto read = _reread();
        if (!co_await read)
            co_return;
    } else if (!tablePreview) {
        _state._ticketLines.clear();
        _state._talao.clear();
        _state._entity.reset();
        _state._vat.clear();
        _state._ticketOpenedAt.reset();
        _state._updateTicketPanel({}, 0.0, 0.0, 0.0);
        _state._rebuild();
    }
    auto preview = _openPreview(invoice);
    co_await preview;
}

QCoro::Task<void> ClassicTicketClose::_openPreview(PosInvoice invoice)
{
    const std::shared_ptr<ClassicWorkspaceHost> host = _state._hostRef(); // outlives the page
    auto page = host->preview(std::move(invoice), _state._session);
    co_await page;
}

// ---- A pending attempt that cannot be repeated.

QCoro::Task<void> ClassicTicketClose::_settlePendingAttempt(QString talao, PosCloseAttemptStore::Pending pending)
{
    qCDebug(lcClassic) << "pending close of ticket" << talao << "is another request; looking for its document";
    auto find = _findAttemptDocument(talao, pending);
    const std::optional<QString> issued = co_await find;
    if (!_shown())
        co_return;
    if (issued) {
        auto show = _showIssued(talao, *issued, pending);
        co_await show;
        co_return;
    }
    Presenter *presenter = AppContext::instance().presenter;
    const PosText text = _state._text();
    bool discard = false;
    if (presenter) {
        auto question = presenter->confirm(text.literal(pendingConfirmation), text.literal(discardQuestion),
                                           text.literal(discardLabel), text.ui(QStringLiteral("cancel")));
        discard = co_await question;
        if (!_shown())
            co_return;
    }
    if (!discard)
        throw PosException(pendingConfirmation);
    PosCloseAttemptStore store;
    auto forget = store.confirm(_state._session, talao);
    co_await forget;
    if (!_shown())
        co_return;
    qCDebug(lcClassic) << "pending close of ticket" << talao << "discarded by the operator";
    _state._snack(text.literal(discarded));
}

QCoro::Task<std::optional<QString>> ClassicTicketClose::_findAttemptDocument(QString talao,
                                                                             PosCloseAttemptStore::Pending pending)
{
    // The server's accepted reply names the document.
    if (pending.response) {
        try {
            const PosPartialCloseAck ack = PosPartialCloseContract::parseAck(*pending.response, pending.comId);
            if (!ack.talaoEmitido().isEmpty())
                co_return ack.talaoEmitido();
        } catch (const FormatException &) {
        }
    }
    // Without it, the latest documents: the one document of that table and type with that total, issued since
    // the attempt was made. Two such documents, or none, are no answer.
    const QMap<QString, QString> &attempt = pending.attempt;
    if (attempt.value(Attempt::documentType).isEmpty() || attempt.value(Attempt::total).isEmpty())
        co_return std::nullopt;
    const GlobalData session = _state._session;
    auto read = PosService::getHistoricoUltimos50(session);
    const std::optional<QString> reply = co_await read;
    if (!reply || reply->trimmed().isEmpty())
        co_return std::nullopt;
    const QString type = attempt.value(Attempt::documentType).trimmed().toUpper();
    const double total = ClassicPosRepository::number(attempt.value(Attempt::total));
    const QString table = attempt.value(Attempt::table).trimmed();
    // The ComId ends with the local time of the attempt (yyyyMMddHHmmss), six digits and a counter of three.
    const QDate attemptDay = QDate::fromString(pending.comId.right(23).left(8), QStringLiteral("yyyyMMdd"));
    const auto first = [](const PosSoapRow &row, const QStringList &names) {
        for (const QString &name : names)
            if (const QString value = row.value(name).trimmed(); !value.isEmpty())
                return value;
        return QString();
    };
    QStringList found;
    for (const PosSoapRow &row : readPosSoapRows(*reply)) {
        const QString ticket = first(row, {QStringLiteral("Talao"), QStringLiteral("Documento")});
        if (ticket.isEmpty() || ticket == talao || found.contains(ticket))
            continue;
        if (first(row, {QStringLiteral("Tipo_Documento"), QStringLiteral("Doc_Type")}).toUpper() != type)
            continue;
        const QString rowTable = first(row, {QStringLiteral("Mesa"), QStringLiteral("Table")});
        if (!rowTable.isEmpty() && !table.isEmpty() && rowTable != table)
            continue;
        const QString rowTotal = first(row, {QStringLiteral("Valor_Total"), QStringLiteral("Total")});
        if (rowTotal.isEmpty() || std::abs(ClassicPosRepository::number(rowTotal) - total) >= 0.005)
            continue;
        const QString rowDate = first(row, {QStringLiteral("Data_Talao"), QStringLiteral("DataDocumento"),
                                            QStringLiteral("Data")});
        const QDate day = QDate::fromString(rowDate.left(10), Qt::ISODate);
        if (attemptDay.isValid() && day.isValid() && day < attemptDay)
            continue;
        found << ticket;
    }
    if (found.size() != 1)
        co_return std::nullopt;
    co_return found.first();
}

QCoro::Task<void> ClassicTicketClose::_showIssued(QString talao, QString issued, PosCloseAttemptStore::Pending pending)
{
    const GlobalData session = _state._session;
    const QString mesa = _state._activeMesa();
    const PosFiscalLoader fiscal = [this, issued] { return fiscalAfterClose(issued); };
    const PosIvaSummaryLoader summary = [this, issued] { return ivaSummaryAfterClose(issued); };
    auto prepare = preparePosClosePreview(PosAfterCloseStep(&nothingAfterClose), fiscal, summary);
    const PosClosePreviewData data = co_await prepare;

    PosCloseAttemptStore store;
    auto confirm = store.confirm(session, talao);
    co_await confirm;
    qCDebug(lcClassic) << "pending close of ticket" << talao << "settled by document" << issued;

    // The lines of the issued document, as the server has them.
    QList<LinhaPos> lines;
    auto linesRead = PosService::getTalaoCompleto(session, issued);
    const std::optional<QString> linesReply = co_await linesRead;
    if (linesReply)
        for (const ClassicPosRepository::Row &row : ClassicPosRepository::rows(*linesReply))
            if (!row.value(QStringLiteral("Referencia")).isEmpty())
                lines << _ClassicWorkspaceState::_linhaFromRow(row);
    lines = ordenarLinhasPorNumero(std::move(lines));

    const QMap<QString, QString> &attempt = pending.attempt;
    const PosFiscalData &fiscalData = data.fiscal();
    const QString total = lines.isEmpty() ? attempt.value(Attempt::total, noTax) : sentMoney(linesTotal(lines));
    const PosInvoice invoice = PosInvoiceBuilder::fromPedido(
        attempt.value(Attempt::taxId), session, noTax, attempt.value(Attempt::documentType), fiscalData,
        fiscalData.valorImpostos().value_or(noTax), data.ivaSummary(), lines, attempt.value(Attempt::table, mesa),
        attempt.value(Attempt::amount, noTax), attempt.value(Attempt::paymentCode, defaultPaymentCode),
        fiscalData.valorLiquido().value_or(noTax), issued, noTax, total);

    auto read = _reread();
    if (!co_await read)
        co_return;
    auto preview = _openPreview(invoice);
    co_await preview;
}

// ---- The workspace's names for the close.

QCoro::Task<void> _ClassicWorkspaceState::_close(QString positionText, bool quick)
{
    ClassicTicketClose close(*this);
    auto run = close.close(positionText, quick);
    co_await run;
}

QString _ClassicWorkspaceState::_paymentTicketSnapshot() const
{
    return ClassicTicketClose::ticketSnapshot(_activeMesa(), _talao, _total, _ticketLines);
}

bool _ClassicWorkspaceState::_temErroFecho(const QString &reply)
{
    return ClassicTicketClose::temErroFecho(reply);
}

QString _ClassicWorkspaceState::_mensagemErroFecho(const QString &reply) const
{
    return ClassicTicketClose::mensagemErroFecho(reply, _text());
}

bool _ClassicWorkspaceState::_soapOk(const QString &reply)
{
    return ClassicTicketClose::soapOk(reply);
}

QString _ClassicWorkspaceState::_paymentLabel(const QString &code) const
{
    return ClassicTicketClose::paymentLabel(code, _text());
}

QCoro::Task<void> _ClassicWorkspaceState::_prepareTicketPayment(QString amount, QString code, QString ticket)
{
    ClassicTicketClose close(*this);
    auto send = close.prepareTicketPayment(amount, code, ticket);
    co_await send;
}

QCoro::Task<void> _ClassicWorkspaceState::_prepareTicketPayments(QList<PosInvoicePaymentPart> tenders, QString ticket)
{
    ClassicTicketClose close(*this);
    auto send = close.prepareTicketPayments(tenders, ticket);
    co_await send;
}
