// The transport's inbound queue: producer threads push, the tick drains.
#pragma once

#include "transport/ArrivalSignal.h"
#include "transport/Message.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace quenlark::transport {

// Thread-safe, unbounded, first in first out. Messages left at destruction are
// freed without being delivered.
//
// A producer that must never lose a message (a write's acknowledgement) takes
// a reservation first: room for one message kept in the queue's storage, so
// that the later pushReserved needs no allocation.
class MessageQueue {
public:
    // Appends one message; a message that cannot be queued (memory) is dropped.
    void push(Message message);
    // Appends all of `messages` in their order with one wake-up, leaving it
    // empty; messages that cannot be queued (memory) are dropped together.
    void pushAll(std::vector<Message> &messages);
    // Keeps room for one message; false when the room cannot be had.
    bool reserve();
    // Appends into reserved room; never fails. One call per successful reserve().
    void pushReserved(Message message);
    // Gives back a reservation that will not be used.
    void unreserve();
    // Moves every queued message, in queue order, to the end of `out`.
    void drainInto(std::vector<Message> &out);
    bool empty() const;
    // Waits while the queued rows' texts exceed `limitBytes`, until a drain
    // makes room or `stop` is set (looked at every 50 ms). A producer that can
    // wait (a shape poller between responses) calls it so that a consumer
    // slower than the network bounds the memory held in the queue.
    void waitForRoom(size_t limitBytes, const std::atomic<bool> &stop);
    // Every push from now on notifies `signal` (which outlives the queue's
    // producers); null stops the notifications.
    void setArrivalSignal(ArrivalSignal *signal) { m_signal.store(signal, std::memory_order_release); }

private:
    void notifyArrival() {
        if (ArrivalSignal *signal = m_signal.load(std::memory_order_acquire))
            signal->notify();
    }

    // Room for one more unreserved message; m_mutex held.
    void makeRoom();

    mutable std::mutex m_mutex;
    std::vector<Message> m_messages; // guarded by m_mutex
    size_t m_reserved = 0;           // guarded by m_mutex; capacity >= size + m_reserved
    size_t m_rowBytes = 0;           // guarded by m_mutex: row texts of queued upserts
    std::condition_variable m_drained;
    std::atomic<ArrivalSignal *> m_signal{nullptr};
};

} // namespace quenlark::transport
