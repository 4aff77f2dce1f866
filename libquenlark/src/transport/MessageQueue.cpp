#include "transport/MessageQueue.h"

#include <algorithm>
#include <chrono>
#include <new>

namespace quenlark::transport {

namespace {
size_t rowBytesOf(const Message &message) {
    const auto *upsert = std::get_if<RowUpsert>(&message);
    return upsert ? upsert->rowJson.size() : 0;
}
} // namespace

void MessageQueue::makeRoom() {
    const size_t needed = m_messages.size() + m_reserved + 1;
    if (needed > m_messages.capacity())
        m_messages.reserve(std::max(needed, 2 * m_messages.capacity()));
}

void MessageQueue::push(Message message) {
    {
        std::lock_guard lock(m_mutex);
        try {
            makeRoom(); // an unreserved message never takes reserved room
            m_rowBytes += rowBytesOf(message);
            m_messages.push_back(std::move(message));
        } catch (const std::bad_alloc &) {
            return; // dropped: the pushing thread carries on
        }
    }
    notifyArrival();
}

void MessageQueue::pushAll(std::vector<Message> &messages) {
    if (messages.empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_messages.empty() && m_reserved == 0) {
            // The usual case (the tick took everything before): the run
            // becomes the queue, without moving a message.
            for (const Message &message : messages)
                m_rowBytes += rowBytesOf(message);
            m_messages.swap(messages);
        } else {
            try {
                const size_t needed = m_messages.size() + m_reserved + messages.size();
                if (needed > m_messages.capacity())
                    m_messages.reserve(std::max(needed, 2 * m_messages.capacity()));
            } catch (const std::bad_alloc &) {
                messages.clear();
                return;
            }
            for (Message &message : messages) {
                m_rowBytes += rowBytesOf(message);
                m_messages.push_back(std::move(message)); // within capacity: no allocation
            }
        }
    }
    messages.clear();
    notifyArrival();
}

bool MessageQueue::reserve() {
    std::lock_guard lock(m_mutex);
    try {
        makeRoom();
    } catch (const std::bad_alloc &) {
        return false;
    }
    ++m_reserved;
    return true;
}

void MessageQueue::pushReserved(Message message) {
    {
        std::lock_guard lock(m_mutex);
        --m_reserved;
        m_messages.push_back(std::move(message)); // within capacity: no allocation
    }
    notifyArrival();
}

void MessageQueue::unreserve() {
    std::lock_guard lock(m_mutex);
    --m_reserved;
}

void MessageQueue::drainInto(std::vector<Message> &out) {
    std::lock_guard lock(m_mutex);
    if (m_messages.empty())
        return;
    if (m_rowBytes) {
        m_rowBytes = 0;
        m_drained.notify_all();
    }
    if (out.empty() && m_reserved == 0) {
        out.swap(m_messages); // the usual case: hand the whole queue over without copying
        return;
    }
    // Reserved room stays with the queue.
    out.reserve(out.size() + m_messages.size());
    for (Message &message : m_messages)
        out.push_back(std::move(message));
    m_messages.clear();
}

void MessageQueue::waitForRoom(size_t limitBytes, const std::atomic<bool> &stop) {
    std::unique_lock lock(m_mutex);
    while (m_rowBytes > limitBytes && !stop.load(std::memory_order_acquire))
        m_drained.wait_for(lock, std::chrono::milliseconds(50));
}

bool MessageQueue::empty() const {
    std::lock_guard lock(m_mutex);
    return m_messages.empty();
}

} // namespace quenlark::transport
