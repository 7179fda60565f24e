#pragma once

#include "classic_catalog.h"
#include "classic_line_queue.h"
#include "classic_ticket_panel.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <exception>

class ClassicKeypad;
class _ClassicWorkspaceState;

// Line entry of the workspace: an article or a typed reference becomes one frozen change of the open ticket,
// queued behind the changes before it (ClassicLineQueue orders them); the ticket is read again once none is
// pending. The close, the copy and the finish of an entry drain the queue first. It also keeps the line mode:
// "I" inserts, "E" deletes the next entry only.
class ClassicWorkspaceQueue
{
public:
    static constexpr std::chrono::milliseconds ticketRereadDelay = ClassicLineQueue::rereadDelay;
    static inline const QString insertMode = QStringLiteral("I");
    static inline const QString deleteMode = QStringLiteral("E");

    explicit ClassicWorkspaceQueue(_ClassicWorkspaceState &state);

    // Fails when the entry is refused: no position, or a quantity that is not whole (that quantity is cleared from
    // the keypad: no later entry could use it).
    QCoro::Task<void> _insert(ClassicArticle article, QPointer<ClassicKeypad> keypad, QString positionText);
    // An entry from the sale screen: _insert, with a refusal shown on the status line.
    QCoro::Task<void> _enter(ClassicArticle article, QPointer<ClassicKeypad> keypad, QString positionText);
    // On a command-card terminal without a position, the command code typed in `positionText` becomes the position.
    void _adoptCommandCode(const QString &positionText);
    void _enqueueServerMutation(_ClassicPendingMutation mutation);
    // Sends one change and applies what the server answers; fails as the request fails.
    QCoro::Task<void> _sendServerMutation(_ClassicPendingMutation mutation);
    void _scheduleTicketRefresh();
    QCoro::Task<bool> _drainServerQueueForClose();
    // Nothing queued is sent any more and no reread follows (the workspace is closed).
    void stop();

    // The lines of `mesa` tapped and not yet read back, in the order they were tapped, each marked as waiting.
    QList<ClassicTicketLine> waitingLines(const QString &mesa) const;

    const QString &mode() const { return _mode; }
    void _setMode(QString mode) { _mode = std::move(mode); }
    ClassicLineQueue &lineQueue() { return *_lineQueue; }
    int pendingMutations() const { return _lineQueue->pending(); }
    bool refreshing() const { return _lineQueue->rereading(); }
    bool refreshRequested() const { return _lineQueue->rereadRequested(); }
    bool refreshScheduled() const { return _lineQueue->rereadScheduled(); }

private:
    // One tapped line on screen until the server's ticket takes its place.
    struct _WaitingLine
    {
        quint64 id;
        QString mesa;
        ClassicTicketLine line;
        bool answered = false; // the server took the change
        bool rereading = false; // a reread that began after the answer is under way
    };

    quint64 _showWaiting(const _ClassicPendingMutation &mutation);
    void _dropWaiting(quint64 id);
    // A reread of the queue has ended (with its failure, when it failed).
    void _ticketRereadEnded(const std::exception_ptr &failure);

    _ClassicWorkspaceState &_state;
    QString _mode = insertMode;
    QList<_WaitingLine> _waiting;
    quint64 _lastWaiting = 0;
    ClassicLineQueue *_lineQueue; // a child of the state
};
