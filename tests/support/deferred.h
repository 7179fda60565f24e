#pragma once

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

// An answer that a test gives when it chooses: a scripted server call or page awaits `wait`, and the test calls
// `resolve` or `fail` later, in whatever order it needs. The waiting coroutines resume inside that call, so the
// test sees their effect on the next line.
//
//   auto reply = Deferred<std::optional<QString>>::make();
//   auto search = [reply](GlobalData, QString, QString) { return Deferred<std::optional<QString>>::wait(reply); };
//   ... start the search ...
//   reply->resolve(QStringLiteral("<r/>"));
template<typename T>
class Deferred
{
public:
    static std::shared_ptr<Deferred> make() { return std::make_shared<Deferred>(); }

    static QCoro::Task<T> wait(std::shared_ptr<Deferred> self)
    {
        ++self->_waiters;
        co_await Settled{self.get()};
        if (self->_error)
            std::rethrow_exception(self->_error);
        const T value = *self->_value;
        co_return value;
    }

    void resolve(T value)
    {
        if (_settled)
            return;
        _value = std::move(value);
        _settle();
    }

    template<typename E>
    void fail(E error)
    {
        if (_settled)
            return;
        _error = std::make_exception_ptr(std::move(error));
        _settle();
    }

    bool isSettled() const { return _settled; }
    // How many times it has been waited on (how often the scripted call was made).
    int waiters() const { return _waiters; }

private:
    struct Settled
    {
        Deferred *self;
        bool await_ready() const noexcept { return self->_settled; }
        void await_suspend(std::coroutine_handle<> waiting) { self->_waiting.push_back(waiting); }
        void await_resume() const noexcept {}
    };

    void _settle()
    {
        _settled = true;
        const auto waiting = std::move(_waiting);
        _waiting.clear();
        for (auto handle : waiting)
            handle.resume();
    }

    std::optional<T> _value;
    std::exception_ptr _error;
    bool _settled = false;
    int _waiters = 0;
    std::vector<std::coroutine_handle<>> _waiting;
};
