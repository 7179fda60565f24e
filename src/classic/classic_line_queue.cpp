#include "classic_line_queue.h"

#include <QPointer>

ClassicLineQueue::ClassicLineQueue(Hooks hooks, QObject *parent) : QObject(parent), _hooks(std::move(hooks))
{
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &ClassicLineQueue::_onTimer);
}

void ClassicLineQueue::stop()
{
    _stopped = true;
    _timer.stop();
}

// ---- The chain of line changes.

void ClassicLineQueue::enqueue(_ClassicPendingMutation mutation)
{
    ++_pending;
    const std::shared_ptr<ClassicCompletion> previous = _last;
    const std::shared_ptr<ClassicCompletion> done = ClassicCompletion::make();
    _last = done;
    _chainStep(previous, done, std::move(mutation));
}

// One link: waits for the link before it (which never fails), sends its change unless the queue has been stopped
// meanwhile, and lets the next one go.
QCoro::Task<void> ClassicLineQueue::_chainStep(std::shared_ptr<ClassicCompletion> previous,
                                               std::shared_ptr<ClassicCompletion> done,
                                               _ClassicPendingMutation mutation)
{
    QPointer<ClassicLineQueue> alive(this);
    co_await *previous;
    if (alive && !_stopped) {
        auto send = _send(std::move(mutation));
        co_await send;
    }
    done->finish();
}

QCoro::Task<void> ClassicLineQueue::_send(_ClassicPendingMutation mutation)
{
    QPointer<ClassicLineQueue> alive(this);
    const auto send = _hooks.send; // kept in this frame while the change is sent
    std::exception_ptr failure;
    try {
        auto sent = send(std::move(mutation));
        co_await sent;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure && _hooks.failed)
        _hooks.failed(failure);
    if (!alive)
        co_return;
    if (_pending > 0) {
        --_pending;
        if (_pending == 0)
            scheduleReread();
    }
}

// ---- The debounced reread.

void ClassicLineQueue::scheduleReread()
{
    if (_stopped)
        return;
    _rereadRequested = true;
    _timer.start(rereadDelay);
}

void ClassicLineQueue::_onTimer()
{
    if (_stopped)
        return;
    if (_pending > 0 || _rereading) {
        scheduleReread();
        return;
    }
    _reread();
}

QCoro::Task<void> ClassicLineQueue::_reread()
{
    QPointer<ClassicLineQueue> alive(this);
    const auto reread = _hooks.reread; // kept in this frame while the ticket is read
    _rereading = true;
    _rereadRequested = false;
    std::exception_ptr failure;
    try {
        auto read = reread();
        co_await read;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    _rereading = false;
    if (_hooks.rereadEnded)
        _hooks.rereadEnded(failure);
    if (!alive)
        co_return;
    if (!failure && !_stopped && _rereadRequested)
        scheduleReread();
}

// ---- Drain before a close, a copy or the finish of an entry.

QCoro::Task<bool> ClassicLineQueue::drain()
{
    if (_pending == 0)
        co_return true;
    QPointer<ClassicLineQueue> alive(this);
    const std::shared_ptr<ClassicCompletion> last = _last;
    co_await *last;
    co_return alive && !_stopped && _pending == 0;
}
