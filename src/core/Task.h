#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

// Work that waits without blocking the thread: a coroutine resumed by the
// event loop (a modem's answer, a time-out, a finished transfer). Nothing
// runs until the task is awaited by another task or its owner calls start().
//
// Destroying a task that has not finished abandons it where it waits: the
// locals of every task in its chain are destroyed and nothing after the wait
// runs. Whatever was going to resume it must have been told to forget it
// first (ModemPort::abandon).
//
// GCC 12 destroys a lambda that is turned into a std::function inside a
// co_await expression twice: name such arguments before the co_await.
template <typename T>
class Task {
public:
    struct promise_type {
        std::optional<T> value;
        std::exception_ptr failure;
        std::coroutine_handle<> continuation;
        std::function<void()> finished;

        Task get_return_object() {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                promise_type& p = h.promise();
                // Back to the task that awaited this one, or tell the owner.
                if (p.continuation) return p.continuation;
                if (p.finished) p.finished();
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_value(T v) { value = std::move(v); }
        // Passed up to the awaiting task, and so to the owner (failed()).
        void unhandled_exception() { failure = std::current_exception(); }
    };

    Task() = default;
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    // Runs the task up to its first wait; finished is called when it ends
    // (the owner must not destroy the task from inside finished).
    void start(std::function<void()> finished) {
        h_.promise().finished = std::move(finished);
        h_.resume();
    }
    bool running() const { return h_ && !h_.done(); }
    // Whether it ended by an exception rather than a result.
    bool failed() const { return h_.promise().failure != nullptr; }
    const T& result() const { return *h_.promise().value; }
    void reset() {
        if (h_) h_.destroy();
        h_ = {};
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        h_.promise().continuation = awaiting;
        return h_;
    }
    T await_resume() {
        if (h_.promise().failure) std::rethrow_exception(h_.promise().failure);
        return std::move(*h_.promise().value);
    }

private:
    explicit Task(std::coroutine_handle<promise_type> h) : h_(h) {}
    std::coroutine_handle<promise_type> h_;
};

// Waits in a coroutine for work that reports back through a callback:
// start gets the function that, called later from the event loop, resumes
// the coroutine with the value.
template <typename T>
class WhenCalledBack {
public:
    using Start = std::function<void(std::function<void(T)>)>;
    explicit WhenCalledBack(Start start) : start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        start_([this, h](T value) {
            value_ = std::move(value);
            h.resume();
        });
    }
    T await_resume() { return std::move(*value_); }

private:
    Start start_;
    std::optional<T> value_;
};
