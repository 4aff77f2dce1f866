/*
 * Keeps the list of live sessions behind one mutex. A new session is built outside the lock and
 * listed only once it exists; lookups hand out shared references, so a caller can go on using a
 * session after its removal. Ending sessions first takes them out of the list under the lock, then
 * terminates them with the lock released.
 */
#include "SessionManager.h"

#include <chrono>
#include <cstdio>

namespace quenlark::session {

Result<std::shared_ptr<NativeSession>> SessionManager::create(CreateOptions options) {
    std::uint64_t counter;
    {
        std::lock_guard lock(m_lock);
        // Taken before the session is built, so a failed creation uses up its number and ids never
        // share a counter.
        counter = ++m_nextId;
    }
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // The longest id needs 43 bytes: 5 for the prefix, 20 digits, a dash, 16 hex digits and the
    // terminator.
    char id[64];
    std::snprintf(id, sizeof id, "sess-%llu-%llx", static_cast<unsigned long long>(counter),
                  static_cast<unsigned long long>(ns));
    options.id = id;
    options.sink = m_sink;
    auto session = NativeSession::create(std::move(options));
    if (!session)
        return session;
    try {
        std::lock_guard lock(m_lock);
        m_sessions.push_back(*session);
    } catch (const std::bad_alloc &) {
        return fail(Error::OutOfMemory);
    }
    return session;
}

std::shared_ptr<NativeSession> SessionManager::find(const std::string &id) const {
    std::lock_guard lock(m_lock);
    for (const auto &s : m_sessions)
        if (s->id() == id)
            return s;
    return nullptr;
}

bool SessionManager::terminate(const std::string &id) {
    std::shared_ptr<NativeSession> found;
    {
        std::lock_guard lock(m_lock);
        for (std::size_t i = 0; i < m_sessions.size(); ++i) {
            if (m_sessions[i]->id() == id) {
                found = std::move(m_sessions[i]);
                // The last session fills the gap: removing b from a, b, c, d leaves a, d, c.
                m_sessions[i] = std::move(m_sessions.back());
                m_sessions.pop_back();
                break;
            }
        }
    }
    if (!found)
        return false;
    found->terminate();
    return true;
}

void SessionManager::terminateAll() {
    std::vector<std::shared_ptr<NativeSession>> all;
    {
        std::lock_guard lock(m_lock);
        // The table is empty at once, so a second call, such as the destructor's, finds nothing to
        // end.
        all.swap(m_sessions);
    }
    for (auto &s : all)
        s->terminate();
}

std::string SessionManager::listJson() const {
    std::lock_guard lock(m_lock);
    std::string out = "[";
    for (std::size_t i = 0; i < m_sessions.size(); ++i) {
        if (i)
            out.push_back(',');
        out += m_sessions[i]->infoJson();
    }
    out.push_back(']');
    return out;
}

std::size_t SessionManager::count() const {
    std::lock_guard lock(m_lock);
    return m_sessions.size();
}

} // namespace quenlark::session
