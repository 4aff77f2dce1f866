// One client of the daemon: its socket, the lock that keeps each written line whole, a closed
// flag, and the sessions this client has attached.
//
// Owned through shared_ptr by its client thread, the server's connection list, and briefly by
// broadcasts and detach sweeps. close() only shuts the socket down, which wakes the owning
// thread; the descriptor itself is closed when the last owner lets go, so its number is never
// reused while another thread may still use it.
#pragma once

#include "Error.h"
#include "NativeSession.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlark::session {

class ClientConnection {
public:
    explicit ClientConnection(int fd);
    ~ClientConnection();
    ClientConnection(const ClientConnection &) = delete;
    ClientConnection &operator=(const ClientConnection &) = delete;

    // Reads the next request line (with its line feed, if one came). nullopt at the end of the
    // stream. Failures: "RequestTooLarge" (more than kMaxLineBytes before a line feed), or the
    // read error's name.
    Result<std::optional<std::string>> readLine();

    // Writes one whole line under the write lock. Waits at most timeoutMs for the lock and for
    // the peer to take the bytes; on any failure the connection is closed. "ConnectionClosed"
    // once closed.
    Result<void> write(std::string_view line, int timeoutMs);
    // The same, with the descriptor (and a second one, when >= 0) passed alongside the line
    // (SCM_RIGHTS).
    Result<void> sendJsonWithFd(int fd, std::string_view line, int timeoutMs, int secondFd = -1);

    void close();
    bool isClosed() const { return m_closed; }

    // When the last request line arrived (steady clock, milliseconds); the connection's start
    // until then.
    std::int64_t lastRequestMs() const { return m_lastRequestMs; }
    bool hasAttachedSessions();

    void trackAttachedSession(const std::shared_ptr<NativeSession> &session);
    std::shared_ptr<NativeSession> untrackAttachedSession(const std::string &sessionId);
    std::vector<std::shared_ptr<NativeSession>> takeAttachedSessions();

private:
    std::timed_mutex m_writeLock; // held for one whole line
    std::mutex m_attachedLock;    // guards m_attached
    std::vector<std::shared_ptr<NativeSession>> m_attached;
    int m_fd;
    std::atomic<bool> m_closed{false};
    std::atomic<std::int64_t> m_lastRequestMs;
    std::string m_readBuffer; // bytes read past the last line (owning thread only)
};

} // namespace quenlark::session
