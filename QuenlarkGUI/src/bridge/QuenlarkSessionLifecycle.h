#pragma once
// QuenlarkSessionLifecycle: the whole remote engine stack of one signed-in
// user: runtime, one connected session and the store hub over it. Main
// thread. Released from the top: hub, then session, then runtime.

#include "bridge/EngineConfig.h"
#include "bridge/QuenlarkCredentials.h"
#include "bridge/QuenlarkRuntime.h"
#include "bridge/QuenlarkStore.h"
#include "bridge/RuntimeSession.h"
#include "bridge/StoreTokenSource.h"

#include <expected>
#include <memory>

namespace Quenlark {

class QuenlarkSessionLifecycle {
public:
    // Builds the stack; nothing of a failed start stays alive. `tokenSource`
    // is held weakly. `gate` says who decides whether remote mode may start.
    static std::expected<std::unique_ptr<QuenlarkSessionLifecycle>, QuenlarkRuntimeError>
    start(const std::shared_ptr<StoreTokenSource> &tokenSource, const EngineConfig &config,
          std::chrono::milliseconds echoTimeout = QuenlarkStore::defaultEchoTimeout,
          QuenlarkRuntime::RemoteGate gate = QuenlarkRuntime::RemoteGate::core);
    // A lifecycle over a session connected elsewhere (no runtime of its own),
    // for hosts that bring their own session, such as tests.
    static std::unique_ptr<QuenlarkSessionLifecycle>
    adopt(std::shared_ptr<StoreRuntimeSession> session,
          std::chrono::milliseconds echoTimeout = QuenlarkStore::defaultEchoTimeout);

    // The credentials the runtime hands the core: the source's bearer (none
    // when gone or empty), its expiry, never a refresh token. Any thread.
    static std::optional<QuenlarkCredentials> readCredentials(const std::weak_ptr<StoreTokenSource> &source);

    ~QuenlarkSessionLifecycle();

    const std::shared_ptr<QuenlarkRuntime> &runtime() const { return m_runtime; }
    const std::shared_ptr<RuntimeSession> &session() const { return m_session; }
    QuenlarkStore *store() const { return m_store.get(); }
    void wipeCache() { m_store->wipeCache(); }

private:
    QuenlarkSessionLifecycle() = default;

    // In build order; the destructor releases them in reverse.
    std::shared_ptr<QuenlarkRuntime> m_runtime;
    std::shared_ptr<RuntimeSession> m_session;
    std::unique_ptr<QuenlarkStore> m_store;
};

} // namespace Quenlark
