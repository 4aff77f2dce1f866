#pragma once
// GatewayStream<T>: the values of a gateway stream method as they are read.
// The producer task runs on its own and buffers every value without bound, so
// a slow consumer never holds it up; the consumer takes values with next().
// Dropping the last handle (or cancel()) terminates the stream: the producer
// notices before its next event and after each pause. Main thread only.

#include "gateway/CallError.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Quenlark {

template <typename T> class GatewayStream;

// The producer's side of a stream.
template <typename T> class StreamSink {
public:
    struct State {
        std::deque<T> buffer;
        bool finished = false;
        bool cancelled = false;
        std::optional<CallError> error;
        // Run once when the consumer stops reading (a relay stops its upstream).
        std::function<void()> onCancel;
        // The consumer waiting for a change, resumed from the event loop.
        std::coroutine_handle<> waiter;
        QObject context;

        void notify() {
            if (!waiter)
                return;
            QMetaObject::invokeMethod(
                &context,
                [this] {
                    if (auto handle = std::exchange(waiter, {}))
                        handle.resume();
                },
                Qt::QueuedConnection);
        }
    };

    // Suspends the consumer until the next notify().
    struct Change {
        State *state;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
        void await_resume() const noexcept {}
    };

    StreamSink() : m_state(std::make_shared<State>()) {}

    bool isCancelled() const { return m_state->cancelled; }
    // What to do, at once, when the consumer stops: a producer waiting on
    // something of its own uses it to stop waiting.
    void setOnCancel(std::function<void()> hook) { m_state->onCancel = std::move(hook); }
    void yield(T value) {
        if (m_state->finished || m_state->cancelled)
            return;
        m_state->buffer.push_back(std::move(value));
        m_state->notify();
    }
    // Ends the stream, with an error when it failed; later calls change nothing.
    void finish(std::optional<CallError> error = std::nullopt) {
        if (m_state->finished)
            return;
        m_state->finished = true;
        m_state->error = std::move(error);
        m_state->notify();
    }
    GatewayStream<T> stream() const { return GatewayStream<T>(m_state); }

private:
    std::shared_ptr<State> m_state;
};

template <typename T> class GatewayStream {
public:
    using State = typename StreamSink<T>::State;
    // One taken element: a value, or the error the stream ended with.
    using Element = std::expected<T, CallError>;

    explicit GatewayStream(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    GatewayStream(GatewayStream &&) noexcept = default;
    GatewayStream &operator=(GatewayStream &&) noexcept = default;
    GatewayStream(const GatewayStream &) = delete;
    GatewayStream &operator=(const GatewayStream &) = delete;
    ~GatewayStream() { cancel(); }

    // The next value; the error the stream ended with (once); or nothing once
    // the stream has ended.
    QCoro::Task<std::optional<Element>> next() {
        auto state = m_state;
        while (state) {
            if (!state->buffer.empty()) {
                T value = std::move(state->buffer.front());
                state->buffer.pop_front();
                co_return Element(std::move(value));
            }
            if (state->finished) {
                if (state->error) {
                    auto error = std::move(*state->error);
                    state->error.reset();
                    co_return Element(std::unexpected(std::move(error)));
                }
                co_return std::nullopt;
            }
            co_await typename StreamSink<T>::Change{state.get()};
        }
        co_return std::nullopt;
    }

    // Every value until the end, and the error the stream ended with.
    struct Collected {
        std::vector<T> values;
        std::optional<CallError> error;
    };
    QCoro::Task<Collected> collect() {
        Collected collected;
        while (auto element = co_await next()) {
            if (!*element) {
                collected.error = std::move(element->error());
                break;
            }
            collected.values.push_back(std::move(**element));
        }
        co_return collected;
    }

    // Terminates the stream: nothing more is read or delivered.
    void cancel() {
        if (!m_state)
            return;
        m_state->cancelled = true;
        if (!m_state->finished) {
            m_state->finished = true;
            m_state->notify();
        }
        if (auto hook = std::exchange(m_state->onCancel, {}))
            hook();
    }

    bool isFinished() const { return !m_state || (m_state->finished && m_state->buffer.empty()); }
    // The values next() hands over without waiting.
    std::size_t readyCount() const { return m_state ? m_state->buffer.size() : 0; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace Quenlark
