// Events a session reports to whoever created it, and the sink they go through.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quenlark::session {

struct SessionEvent {
    enum class Kind { ForegroundChanged, Exited };
    Kind kind = Kind::Exited;
    std::string sessionId;
    pid_t pid = 0; // foreground: the new group's leader; exit: the session's child
    // Foreground change only.
    std::string comm;
    std::vector<std::string> argv;
    // Exit only: the exit code of a normal exit, or the signal that ended the child.
    std::optional<int> exitCode;
    std::optional<int> signal;
};

// The shared end of the session-event path. Sessions keep a reference for their whole life;
// the server installs its handler while it runs and clears it at teardown, after which events
// are dropped. emit() holds the sink's lock during the call, so clear() returns only once no
// handler call is in flight.
class EventSink {
public:
    using Handler = std::function<void(const SessionEvent &)>;

    void set(Handler handler) {
        std::lock_guard lock(m_lock);
        m_handler = std::move(handler);
    }
    void clear() { set(nullptr); }
    void emit(const SessionEvent &event) {
        std::lock_guard lock(m_lock);
        if (m_handler)
            m_handler(event);
    }

private:
    std::mutex m_lock;
    Handler m_handler;
};

} // namespace quenlark::session
