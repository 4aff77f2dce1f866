/*
 * Carries one client's traffic over a stream socket: requests are cut out of a read buffer, and
 * replies go out under a timed lock. Reading takes no lock, so it belongs to a single thread,
 * while writers may compete. A failed write shuts the socket down, which also ends the reader's
 * wait. The attached sessions have a lock of their own, so looking at them never waits for a slow
 * write.
 */
#include "ClientConnection.h"

#include "FdPassing.h"
#include "Protocol.h"

#include <cerrno>
#include <chrono>
#include <sys/socket.h>
#include <unistd.h>

namespace quenlark::session {

namespace {
std::int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

ClientConnection::ClientConnection(int fd) : m_fd(fd), m_lastRequestMs(steadyMs()) {}

ClientConnection::~ClientConnection() {
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<std::optional<std::string>> ClientConnection::readLine() {
    // Bytes before this offset are known to hold no line feed, so a long line arriving in pieces
    // is not searched again from its start.
    std::size_t scanFrom = 0;
    for (;;) {
        auto lf = m_readBuffer.find('\n', scanFrom);
        if (lf != std::string::npos) {
            // A chunk is appended whole, so the line feed may turn up beyond the limit. Clearing
            // the buffer also drops whatever followed that line.
            if (lf > protocol::kMaxLineBytes) {
                m_readBuffer.clear();
                return fail(Error::RequestTooLarge);
            }
            std::string line = m_readBuffer.substr(0, lf + 1);
            m_readBuffer.erase(0, lf + 1);
            m_lastRequestMs = steadyMs();
            return std::optional<std::string>(std::move(line));
        }
        if (m_readBuffer.size() > protocol::kMaxLineBytes) {
            m_readBuffer.clear();
            return fail(Error::RequestTooLarge);
        }
        scanFrom = m_readBuffer.size();
        char chunk[16384];
        ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failErrno(errno);
        }
        if (n == 0) {
            // A last request without a line feed is still handed out; the next call finds the
            // buffer empty and reports the end.
            if (m_readBuffer.empty())
                return std::optional<std::string>();
            std::string last = std::move(m_readBuffer);
            m_readBuffer.clear();
            return std::optional<std::string>(std::move(last));
        }
        m_readBuffer.append(chunk, static_cast<std::size_t>(n));
    }
}

Result<void> ClientConnection::write(std::string_view line, int timeoutMs) {
    std::unique_lock lock(m_writeLock, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(timeoutMs))) {
        // Closing without the write lock works because it touches only the atomic flag and the
        // socket; the shutdown also makes the lock holder's send fail.
        close();
        return fail(Error::Timeout);
    }
    // Checked only once the lock is held, since the previous holder may have failed and closed the
    // connection during the wait.
    if (m_closed)
        return fail(Error::ConnectionClosed);
    auto ok = fd_passing::sendAll(m_fd, line, timeoutMs);
    // Part of the line may already be out, and a further line would be joined to that fragment.
    if (!ok)
        close();
    return ok;
}

Result<void> ClientConnection::sendJsonWithFd(int fd, std::string_view line, int timeoutMs, int secondFd) {
    std::unique_lock lock(m_writeLock, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(timeoutMs))) {
        close();
        return fail(Error::Timeout);
    }
    if (m_closed)
        return fail(Error::ConnectionClosed);
    auto ok = fd_passing::sendJsonWithFd(m_fd, fd, line, timeoutMs, secondFd);
    if (!ok)
        close();
    return ok;
}

void ClientConnection::close() {
    bool expected = false;
    // Only the call that flips the flag shuts the socket down; later ones do nothing.
    if (m_closed.compare_exchange_strong(expected, true))
        ::shutdown(m_fd, SHUT_RDWR);
}

bool ClientConnection::hasAttachedSessions() {
    std::lock_guard lock(m_attachedLock);
    return !m_attached.empty();
}

void ClientConnection::trackAttachedSession(const std::shared_ptr<NativeSession> &session) {
    std::lock_guard lock(m_attachedLock);
    for (const auto &s : m_attached)
        if (s == session)
            return;
    m_attached.push_back(session);
}

std::shared_ptr<NativeSession> ClientConnection::untrackAttachedSession(const std::string &sessionId) {
    std::lock_guard lock(m_attachedLock);
    for (std::size_t i = 0; i < m_attached.size(); ++i) {
        if (m_attached[i]->id() == sessionId) {
            auto found = std::move(m_attached[i]);
            // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves
            // C, B.
            m_attached[i] = std::move(m_attached.back());
            m_attached.pop_back();
            return found;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<NativeSession>> ClientConnection::takeAttachedSessions() {
    std::lock_guard lock(m_attachedLock);
    std::vector<std::shared_ptr<NativeSession>> out;
    // Swapping under the lock empties the list in one step, so a session goes either to this
    // caller or to an untrack, not both.
    out.swap(m_attached);
    return out;
}

} // namespace quenlark::session
