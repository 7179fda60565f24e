#include "classic_workspace_queue.h"

#include "classic_workspace_state.h"

#include "classic_command_code.h"
#include "classic_keypad.h"
#include "classic_logging.h"
#include "detach.h"
#include "pos_error.h"
#include "pos_money.h"
#include "pos_service.h"
#include "pos_temporary_service.h"

#include <cmath>
#include <limits>

namespace {

const QString noPosition = QStringLiteral("Selecione a mesa ou comanda.");
const QString wholeQuantities = QStringLiteral("O contrato SOAP atual aceita quantidades inteiras positivas.");
const QString finishingPending = QStringLiteral("A terminar pedidos pendentes...");
const QString zero = QStringLiteral("0");

} // namespace

ClassicWorkspaceQueue::ClassicWorkspaceQueue(_ClassicWorkspaceState &state)
    : _state(state),
      _lineQueue(new ClassicLineQueue(
          {.send = [this](_ClassicPendingMutation mutation) { return _sendServerMutation(std::move(mutation)); },
           .reread =
               [this] {
                   // The lines the server has taken are in what this read brings.
                   for (_WaitingLine &waiting : _waiting)
                       waiting.rereading = waiting.answered;
                   return _state.ticket()._ticket();
               },
           .failed = [this](std::exception_ptr failure) { _state._fail(failure); },
           .rereadEnded = [this](std::exception_ptr failure) { _ticketRereadEnded(failure); }},
          &state))
{
}

void ClassicWorkspaceQueue::stop()
{
    _lineQueue->stop();
    _waiting.clear();
}

// ---- Entry.

QCoro::Task<void> ClassicWorkspaceQueue::_insert(ClassicArticle article, QPointer<ClassicKeypad> keypad,
                                                  QString positionText)
{
    if (!keypad)
        co_return;
    // Everything happens before the first wait: the keypad is the screen's and is read and cleared here only. Its
    // fields are read first and the screen is rebuilt only once the entry is queued (and its request posted),
    // because a rebuild with another position clears the screen's fields.
    const QString quantityText = keypad->value(ClassicField::quantity);
    const QString valueText = keypad->value(ClassicField::value);
    QString discount = keypad->value(ClassicField::discount);

    _adoptCommandCode(positionText);
    const QString mesa = _state._activeMesa();
    if (mesa.isEmpty())
        throw PosException(noPosition);

    const double quantity = quantityText.isEmpty() ? 1.0 : ClassicPosRepository::number(quantityText);
    if (!(quantity > 0) || quantity != std::floor(quantity) || quantity > std::numeric_limits<int>::max()) {
        keypad->clear(ClassicField::quantity);
        throw PosException(wholeQuantities);
    }

    const QString price = valueText.isEmpty() ? zero : Money::parsePlain(valueText).serverText();
    if (discount.isEmpty())
        discount = zero;
    else
        discount.replace(u',', u'.');

    _ClassicPendingMutation mutation{
        .article = std::move(article),
        .mesa = mesa,
        .command = _mode,
        .quantity = int(quantity),
        .pricing = {.price = price, .discount = discount},
        .position = _state._positionCode(),
        .version = _state._insertVersion(),
        .entryOnly = _state.entryOnly(),
    };
    mutation.waitingLine = _showWaiting(mutation);
    _mode = insertMode;
    _state._setMessage(std::nullopt);
    // Send first, draw after: the request is on its way before the keypad is cleared on screen and the screen is
    // rebuilt.
    _enqueueServerMutation(std::move(mutation));
    keypad->clear();
    _state._rebuild();
    co_return;
}

QCoro::Task<void> ClassicWorkspaceQueue::_enter(ClassicArticle article, QPointer<ClassicKeypad> keypad,
                                                 QString positionText)
{
    QPointer<_ClassicWorkspaceState> alive(&_state);
    std::exception_ptr refused;
    try {
        auto insert = _insert(std::move(article), keypad, std::move(positionText));
        co_await insert;
    } catch (const PosException &) {
        refused = std::current_exception();
    }
    if (refused && _ClassicWorkspaceState::stillShown(alive)) {
        qCDebug(lcClassic) << "entry refused:" << errorText(refused);
        _state._fail(refused);
    }
}

void ClassicWorkspaceQueue::_adoptCommandCode(const QString &positionText)
{
    if (!_state._isCard() || !_state._activeMesa().isEmpty())
        return;
    if (const std::optional<QString> code = classicCommandCode(positionText))
        _state._setMesa(*code);
}

// ---- The lines on screen until the server's ticket has them.

quint64 ClassicWorkspaceQueue::_showWaiting(const _ClassicPendingMutation &mutation)
{
    const QString quantity = QString::number(mutation.quantity);
    ClassicTicketLine line{.reference = mutation.article.code,
                           .description = mutation.article.name.isEmpty() ? mutation.article.code : mutation.article.name,
                           .details = _state._text().ui(QStringLiteral("lineAwaitingServer")),
                           .quantity = mutation.command == deleteMode ? u'-' + quantity : quantity,
                           .total = {},
                           .waiting = true};
    _waiting.append({.id = ++_lastWaiting, .mesa = mutation.mesa, .line = std::move(line)});
    return _lastWaiting;
}

void ClassicWorkspaceQueue::_dropWaiting(quint64 id)
{
    _waiting.removeIf([id](const _WaitingLine &waiting) { return waiting.id == id; });
}

QList<ClassicTicketLine> ClassicWorkspaceQueue::waitingLines(const QString &mesa) const
{
    QList<ClassicTicketLine> lines;
    for (const _WaitingLine &waiting : _waiting)
        if (waiting.mesa == mesa)
            lines.append(waiting.line);
    return lines;
}

// ---- The queue of line changes.

void ClassicWorkspaceQueue::_enqueueServerMutation(_ClassicPendingMutation mutation)
{
    _lineQueue->enqueue(std::move(mutation));
}

QCoro::Task<void> ClassicWorkspaceQueue::_sendServerMutation(_ClassicPendingMutation mutation)
{
    QPointer<_ClassicWorkspaceState> alive(&_state);
    const GlobalData session = _state.session();
    const quint64 waiting = mutation.waitingLine;
    try {
        if (mutation.entryOnly) {
            auto insert = PosTemporaryService::insertTemporary(mutation.command, session, mutation.mesa,
                                                               mutation.position, mutation.quantity,
                                                               mutation.article.code, mutation.pricing);
            const PosTemporaryResult entry = co_await insert;
            if (_ClassicWorkspaceState::stillShown(alive)) {
                // The answer carries the whole entry, this line in it.
                _dropWaiting(waiting);
                _state.ticket()._applyTemporaryLines(entry.lines());
                _state._rebuild();
            }
            co_return;
        }
        auto insert = PosService::insertPOS(mutation.command, session, mutation.mesa, mutation.position,
                                            mutation.quantity, mutation.article.code, mutation.version,
                                            mutation.pricing);
        const std::optional<QString> reply = co_await insert;
        ClassicPosRepository::requireNoFault(reply);
    } catch (...) {
        // A change not taken leaves the ticket; the failure says why.
        if (alive)
            _dropWaiting(waiting);
        throw;
    }
    if (!_ClassicWorkspaceState::stillShown(alive))
        co_return;
    for (_WaitingLine &line : _waiting)
        if (line.id == waiting)
            line.answered = true;
    _scheduleTicketRefresh();
}

void ClassicWorkspaceQueue::_scheduleTicketRefresh()
{
    _lineQueue->scheduleReread();
}

void ClassicWorkspaceQueue::_ticketRereadEnded(const std::exception_ptr &failure)
{
    if (!failure) {
        // The lines the server took are now the ticket's own.
        _waiting.removeIf([](const _WaitingLine &waiting) { return waiting.rereading; });
        // The panel follows its notifier; the ticket number, customer and waiting time reach the screen here.
        _state._rebuild();
        // A customer chosen before the ticket had a number goes to the ticket now that it has one.
        if (_state.ticket().customerAwaitsTicket() && !_state.ticket().talao().isEmpty())
            detach(_state.customer()._saveVat(), "customer of the new ticket");
        return;
    }
    // A reread that fails leaves the panel as it was, and the lines waiting for the next one.
    for (_WaitingLine &waiting : _waiting)
        waiting.rereading = false;
    qCDebug(lcClassic) << "ticket reread failed:" << errorText(failure);
}

// ---- Drain before a close, a copy or the finish of an entry.

QCoro::Task<bool> ClassicWorkspaceQueue::_drainServerQueueForClose()
{
    if (_lineQueue->pending() == 0)
        co_return true;
    QPointer<_ClassicWorkspaceState> alive(&_state);
    if (_state.isShown()) {
        _state._setBusy(true);
        _state._setMessage(_state._text().literal(finishingPending));
        _state._rebuild();
    }
    auto drain = _lineQueue->drain();
    const bool drained = co_await drain;
    if (!_ClassicWorkspaceState::stillShown(alive))
        co_return false;
    if (!drained) {
        _state._setBusy(false);
        _state._rebuild();
        co_return false;
    }
    _state._setMessage(std::nullopt);
    _state._rebuild();
    _state._setBusy(false);
    _state._rebuild();
    co_return true;
}
