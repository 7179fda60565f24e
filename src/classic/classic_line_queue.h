#pragma once

#include "classic_catalog.h"
#include "classic_completion.h"
#include "pos_line_pricing.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

// One line change on its way to the server, every value frozen when the entry was made.
struct _ClassicPendingMutation
{
    ClassicArticle article;   // its code is sent as the reference
    QString mesa;             // the position in force at the entry
    QString command;          // "I" insert, "E" delete
    int quantity = 1;         // whole, at least 1
    PosLinePricing pricing;   // the price the operator typed and the discount
    QString position;         // "-1" on command-card terminals, else "00"
    QString version;          // "2.0" on command-card terminals, else "1.0"
    bool entryOnly = false;
    quint64 waitingLine = 0;  // the line the ticket shows for it until it is read back, 0 when none
};

// The serial queue of line changes of one workspace: each change goes to the server only once the one before it
// has been answered, so the server sees them in the order they were made; once none is pending, the ticket is read
// again after a short pause (a burst of entries brings one reread). Sending a change and reading the ticket are
// the workspace's: the queue only orders them. Once stopped, nothing queued is sent and no reread follows.
class ClassicLineQueue final : public QObject
{
    Q_OBJECT
public:
    // Sends one change; a failure goes to `Hooks::failed`. Reads the ticket again; its failure goes to
    // `Hooks::rereadEnded`.
    struct Hooks
    {
        std::function<QCoro::Task<void>(_ClassicPendingMutation)> send;
        std::function<QCoro::Task<void>()> reread;
        // The change was not sent well (the queue goes on with the next one).
        std::function<void(std::exception_ptr)> failed;
        // A reread has ended, with its failure when it failed.
        std::function<void(std::exception_ptr)> rereadEnded;
    };

    static constexpr std::chrono::milliseconds rereadDelay{450};

    explicit ClassicLineQueue(Hooks hooks, QObject *parent = nullptr);

    // Queues `mutation` behind every change queued before it.
    void enqueue(_ClassicPendingMutation mutation);
    // Asks for a reread of the ticket once the pause has passed with no change pending and no reread running.
    void scheduleReread();
    // Waits until every change queued so far has been answered: true when none is pending then (false when the
    // queue was stopped meanwhile or a change was queued behind them).
    QCoro::Task<bool> drain();
    // Nothing queued is sent from now on and no reread follows.
    void stop();

    bool isStopped() const { return _stopped; }
    int pending() const { return _pending; }
    bool rereading() const { return _rereading; }
    bool rereadRequested() const { return _rereadRequested; }
    bool rereadScheduled() const { return _timer.isActive(); }

private:
    QCoro::Task<void> _chainStep(std::shared_ptr<ClassicCompletion> previous, std::shared_ptr<ClassicCompletion> done,
                                 _ClassicPendingMutation mutation);
    QCoro::Task<void> _send(_ClassicPendingMutation mutation);
    void _onTimer();
    QCoro::Task<void> _reread();

    Hooks _hooks;
    bool _stopped = false;
    int _pending = 0;
    std::shared_ptr<ClassicCompletion> _last = ClassicCompletion::finished();
    QTimer _timer;
    bool _rereading = false;
    bool _rereadRequested = false;
};
