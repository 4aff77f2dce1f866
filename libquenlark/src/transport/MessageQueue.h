// The transport's inbound queue: producer threads push, the tick drains.
#pragma once

#include "transport/Message.h"

#include <mutex>
#include <vector>

namespace quenlark::transport {

// Thread-safe, unbounded, first in first out. Messages left at destruction are
// freed without being delivered.
class MessageQueue {
public:
    // Appends one message; a message that cannot be queued (memory) is dropped.
    void push(Message message);
    // Moves every queued message, in queue order, to the end of `out`.
    void drainInto(std::vector<Message> &out);
    bool empty() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Message> m_messages; // guarded by m_mutex
};

} // namespace quenlark::transport
