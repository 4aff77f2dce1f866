// Wakes the consumer of a message queue as soon as something is queued.
//
// Producers (any thread) call notify() after queueing; the tick thread calls
// wait() between apply passes. Only the first notify() after a wait costs a
// wake-up: later ones see the pending flag and return at once, so a burst of
// messages becomes one pass.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quenlark::transport {

class ArrivalSignal {
public:
    // Any thread.
    void notify();
    // Consumer thread: returns once notify() was called since the last
    // consume(), `stop` is set (callers notify() after setting it), or
    // `timeout` has passed.
    void wait(std::chrono::milliseconds timeout, const std::atomic<bool> &stop);
    // Consumer thread, before draining: what arrives from now on wakes the next wait.
    void consume() { m_pending.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_pending{false};
    std::mutex m_mutex; // pairs the waiter's check with notify_one
    std::condition_variable m_wake;
};

} // namespace quenlark::transport
