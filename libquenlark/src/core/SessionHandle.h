// The reference-counted C session handle and its acquire/release protocol.
//
// The application holds one reference from connect to disconnect; every call
// holds one for its duration; every terminal handle holds one for its life.
// The session is destroyed by whoever releases the last reference.
#pragma once

#include "quenlark_core.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace quenlark::core {
class Session;
}

struct quenlark_core_session {
    std::mutex mutex; // guards `session`
    quenlark::core::Session *session = nullptr;
    std::atomic<int64_t> count{1};
    std::atomic<bool> closing{false};
};

namespace quenlark::core {

// Takes a reference and returns the session, or null (and no reference) when
// the handle is closing, being destroyed or empty.
Session *acquireSession(quenlark_core_session *handle);
// As acquireSession but ignores the closing flag: terminals can still be
// detached after disconnect.
Session *acquireSessionEvenIfClosing(quenlark_core_session *handle);
// Drops a reference; the last one destroys the session and frees the handle.
void releaseSession(quenlark_core_session *handle);

// Holds one reference for a scope.
class SessionRef {
public:
    SessionRef(quenlark_core_session *handle, Session *session) : m_handle(handle), m_session(session) {}
    ~SessionRef() {
        if (m_session)
            releaseSession(m_handle);
    }
    SessionRef(const SessionRef &) = delete;
    SessionRef &operator=(const SessionRef &) = delete;
    Session *get() const { return m_session; }
    Session *operator->() const { return m_session; }
    explicit operator bool() const { return m_session != nullptr; }

private:
    quenlark_core_session *m_handle;
    Session *m_session;
};

} // namespace quenlark::core
