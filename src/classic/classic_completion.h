#pragma once

#include <coroutine>
#include <memory>
#include <vector>

// A one-time event that coroutines can await: those waiting resume inside `finish`, in the order they began to
// wait; awaiting it once finished goes on at once. Held by shared pointer by whoever may outlive the other.
class ClassicCompletion
{
public:
    static std::shared_ptr<ClassicCompletion> make() { return std::make_shared<ClassicCompletion>(); }
    static std::shared_ptr<ClassicCompletion> finished()
    {
        auto done = make();
        done->finish();
        return done;
    }

    bool isFinished() const { return _finished; }

    void finish()
    {
        if (_finished)
            return;
        _finished = true;
        const auto waiting = std::move(_waiting);
        _waiting.clear();
        for (auto handle : waiting)
            handle.resume();
    }

    struct Awaiter
    {
        ClassicCompletion *self;
        bool await_ready() const noexcept { return self->_finished; }
        void await_suspend(std::coroutine_handle<> waiting) { self->_waiting.push_back(waiting); }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() { return Awaiter{this}; }

private:
    bool _finished = false;
    std::vector<std::coroutine_handle<>> _waiting;
};
