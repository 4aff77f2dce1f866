/*
 * Keeps what the sessions of one core share: the credentials callback, the list of open sessions
 * and a count of sessions still finishing their own destruction. One mutex serialises the
 * callback, another guards the list and the count. To free a core, the caller takes the list,
 * destroys those sessions and then waits for the count to reach zero.
 */
#include "core/Core.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace quenlark::core {

Core::Core(quenlark_core_credentials_fn credentials, void *user)
    : m_credentials(credentials), m_credentialsUser(user) {}

bool Core::remoteSandboxEnabled() {
    const char *value = std::getenv("QUENLARK_REMOTE_SANDBOX_ENABLED");
    if (!value)
        return true;
    // The comparison is exact, so "TRUE", "yes" and an empty value all mean off.
    return std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0;
}

CoreResult<std::unique_ptr<Core>> Core::create(quenlark_core_credentials_fn credentials, void *user, bool gateDecided) {
    if (!gateDecided && !remoteSandboxEnabled())
        return std::unexpected(CoreError::FeatureFlagDisabled);
    try {
        return std::make_unique<Core>(credentials, user);
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
}

CoreResult<std::string> Core::fetchBearer() {
    std::lock_guard lock(m_credentialsMutex);
    // Zeroed first, so a callback that returns true without filling in a bearer still ends as
    // AuthExpired.
    quenlark_core_credentials credentials{};
    if (!m_credentials(m_credentialsUser, &credentials) || !credentials.bearer)
        return std::unexpected(CoreError::AuthExpired);
    try {
        return std::string(credentials.bearer);
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
}

void Core::addSession(Session *session) {
    std::lock_guard lock(m_mutex);
    m_sessions.push_back(session);
}

void Core::removeSession(Session *session) {
    std::lock_guard lock(m_mutex);
    // Does nothing for a session no longer listed, as when takeSessions has already emptied the
    // list.
    std::erase(m_sessions, session);
}

std::vector<Session *> Core::takeSessions() {
    std::lock_guard lock(m_mutex);
    // Swapping the list out lets the caller destroy the sessions without holding m_mutex, which
    // removeSession locks again.
    return std::exchange(m_sessions, {});
}

void Core::deferredDestroyStarted() {
    std::lock_guard lock(m_mutex);
    ++m_deferredDestroys;
}

void Core::deferredDestroyFinished() {
    // Notify under the lock: the waiter may free the core as soon as it wakes.
    std::lock_guard lock(m_mutex);
    --m_deferredDestroys;
    m_deferredDone.notify_all();
}

void Core::waitForDeferredDestroys() {
    std::unique_lock lock(m_mutex);
    m_deferredDone.wait(lock, [this] { return m_deferredDestroys == 0; });
}

} // namespace quenlark::core
