#pragma once

#include "pos_error.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>

// Runs the event loop until `task` ends and gives its result. Unlike QCoro::waitFor (which loses a failure
// and then never returns), a failure of the task is rethrown here, so QVERIFY_THROWS_EXCEPTION works.
namespace sync_await_detail {
template<typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<T> *value, std::exception_ptr *error)
{
    try {
        value->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
}

inline QCoro::Task<void> captureVoid(QCoro::Task<void> task, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
}
} // namespace sync_await_detail

template<typename T>
T syncAwait(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    QCoro::waitFor(sync_await_detail::capture<T>(std::move(task), &value, &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void syncAwait(QCoro::Task<void> task)
{
    std::exception_ptr error;
    QCoro::waitFor(sync_await_detail::captureVoid(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

// The message of the failure a task ends with (one of our error types), or an empty text when it completes.
inline QString failureOf(QCoro::Task<void> task)
{
    try {
        syncAwait(std::move(task));
    } catch (const PosError &error) {
        return error.message();
    }
    return {};
}
