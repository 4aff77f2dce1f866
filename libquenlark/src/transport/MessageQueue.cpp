#include "transport/MessageQueue.h"

#include <new>

namespace quenlark::transport {

void MessageQueue::push(Message message)
{
    std::lock_guard lock(m_mutex);
    try {
        m_messages.push_back(std::move(message));
    } catch (const std::bad_alloc &) {
        // Dropped: the pushing thread carries on.
    }
}

void MessageQueue::drainInto(std::vector<Message> &out)
{
    std::lock_guard lock(m_mutex);
    if (m_messages.empty())
        return;
    if (out.empty()) {
        out.swap(m_messages); // the usual case: hand the whole queue over without copying
        return;
    }
    out.reserve(out.size() + m_messages.size());
    for (Message &message : m_messages)
        out.push_back(std::move(message));
    m_messages.clear();
}

bool MessageQueue::empty() const
{
    std::lock_guard lock(m_mutex);
    return m_messages.empty();
}

} // namespace quenlark::transport
