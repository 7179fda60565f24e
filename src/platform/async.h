#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>
#include <QObject>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace async_detail {
class Settled : public QObject
{
    Q_OBJECT
signals:
    void done();
};

template<typename T>
struct RaceState
{
    Settled notifier;
    bool finished = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template<>
struct RaceState<void>
{
    Settled notifier;
    bool finished = false;
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<RaceState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finished = true;
    emit state->notifier.done();
}

template<typename T>
QCoro::Task<bool> settleWithin(std::shared_ptr<RaceState<T>> state, std::chrono::milliseconds limit)
{
    if (!state->finished) {
        const auto signalled = co_await qCoro(&state->notifier, &Settled::done, limit);
        if (!signalled.has_value())
            co_return false;
    }
    if (state->error)
        std::rethrow_exception(state->error);
    co_return true;
}
} // namespace async_detail

// Awaits `task` for at most `limit`. Gives none when the limit passes first; the task then runs on,
// and its result is dropped. A failure of the task within the limit is rethrown.
template<typename T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto state = std::make_shared<async_detail::RaceState<T>>();
    async_detail::drive<T>(std::move(task), state);
    if (!co_await async_detail::settleWithin<T>(state, limit))
        co_return std::nullopt;
    co_return std::move(state->value);
}

// The same for a task without a result: true when it finished within the limit.
inline QCoro::Task<bool> withTimeout(QCoro::Task<void> task, std::chrono::milliseconds limit)
{
    auto state = std::make_shared<async_detail::RaceState<void>>();
    async_detail::drive<void>(std::move(task), state);
    co_return co_await async_detail::settleWithin<void>(state, limit);
}
