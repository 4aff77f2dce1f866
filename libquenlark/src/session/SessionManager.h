// The daemon's table of sessions, in creation order (a terminated session's slot is taken by
// the last one). Holds one reference to each session; the table lock is never held while a
// session is created or terminated, and may be held while a session's own lock is taken.
#pragma once

#include "Error.h"
#include "NativeSession.h"
#include "SessionEvent.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quenlark::session {

class SessionManager {
public:
    SessionManager() : m_sink(std::make_shared<EventSink>()) {}
    ~SessionManager() { terminateAll(); }

    // The sink every session created here reports through.
    EventSink &sink() { return *m_sink; }

    // Makes the id "sess-<counter>-<creation time in ns, lower-case hex>" and creates the
    // session; the id, sink and table are filled in here.
    Result<std::shared_ptr<NativeSession>> create(CreateOptions options);
    std::shared_ptr<NativeSession> find(const std::string &id) const;
    // Removes and terminates the session; false when the table does not have it.
    bool terminate(const std::string &id);
    void terminateAll();
    std::string listJson() const;
    std::size_t count() const;

private:
    std::shared_ptr<EventSink> m_sink;
    mutable std::mutex m_lock; // guards m_sessions and m_nextId
    std::vector<std::shared_ptr<NativeSession>> m_sessions;
    std::uint64_t m_nextId = 0;
};

} // namespace quenlark::session
