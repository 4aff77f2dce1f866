// The object behind a core handle: the application's credentials provider and
// the list of open sessions.
#pragma once

#include "base/CoreError.h"
#include "quenlark_core.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quenlark::core {

class Session;

class Core {
public:
    // Fails with FeatureFlagDisabled when the remote-mode gate is off.
    // `gateDecided`: the caller has decided the gate itself; the variable is not read.
    static CoreResult<std::unique_ptr<Core>> create(quenlark_core_credentials_fn credentials, void *user,
                                                    bool gateDecided = false);
    // QUENLARK_REMOTE_SANDBOX_ENABLED: absent → on; present → on only for "1" or "true".
    static bool remoteSandboxEnabled();

    Core(quenlark_core_credentials_fn credentials, void *user);

    // A copy of the application's current bearer, or AuthExpired when it has
    // none. Callback and copy run under one core-wide lock, so no thread reads
    // a string the application is replacing. Called from transport threads.
    CoreResult<std::string> fetchBearer();

    void useMemoryTransport() { m_memoryTransport.store(true); }
    bool usesMemoryTransport() const { return m_memoryTransport.load(); }

    void addSession(Session *session);
    void removeSession(Session *session);
    // Empties the session list and returns what it held, in list order.
    std::vector<Session *> takeSessions();

    // Sessions that finish their destruction on their own tick thread (the
    // event callback dropped the last reference) are counted, so that freeing
    // the core waits for them instead of pulling the core away under them.
    void deferredDestroyStarted();
    void deferredDestroyFinished();
    void waitForDeferredDestroys();

private:
    const quenlark_core_credentials_fn m_credentials;
    void *const m_credentialsUser;
    std::mutex m_credentialsMutex; // serialises the credentials callback and the bearer copy
    std::mutex m_mutex;            // guards m_sessions
    std::vector<Session *> m_sessions;
    std::condition_variable m_deferredDone;
    int m_deferredDestroys = 0; // guarded by m_mutex
    std::atomic<bool> m_memoryTransport{false};
};

} // namespace quenlark::core

// The C handle: owns the core.
struct quenlark_core {
    std::unique_ptr<quenlark::core::Core> core;
};
