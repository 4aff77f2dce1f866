/*
 * One mutex orders cancel, attach and detach, so a cancel either shuts down the attached socket or
 * makes the next attach fail, and leaves a detached descriptor alone.
 */
#include "transport/CancelToken.h"

#include <sys/socket.h>

namespace quenlark::transport {

void CancelToken::cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled.store(true, std::memory_order_release);
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

bool CancelToken::attach(int fd) {
    std::lock_guard lock(m_mutex);
    if (m_cancelled.load(std::memory_order_acquire))
        return false;
    m_fd = fd;
    return true;
}

void CancelToken::detach() {
    std::lock_guard lock(m_mutex);
    m_fd = -1;
}

} // namespace quenlark::transport
