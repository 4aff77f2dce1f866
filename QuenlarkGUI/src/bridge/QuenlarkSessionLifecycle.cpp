/*
 * Builds the engine stack from the bottom up, runtime then session then store, and takes it down
 * in the opposite order. Each step of a start depends on the one before it, and locals own the
 * finished parts until all have succeeded, so an early return releases them.
 */
#include "bridge/QuenlarkSessionLifecycle.h"

namespace Quenlark {

std::optional<QuenlarkCredentials>
QuenlarkSessionLifecycle::readCredentials(const std::weak_ptr<StoreTokenSource> &weakSource) {
    std::optional<std::string> bearer;
    if (auto source = weakSource.lock())
        bearer = source->currentBearer();
    else
        return std::nullopt;
    // An absent and an empty token are treated alike: the core gets no answer rather than a blank
    // bearer.
    if (!bearer || bearer->empty())
        return std::nullopt;
    QuenlarkCredentials credentials;
    credentials.bearer = std::move(*bearer);
    // Locked afresh, as the source may have gone since the bearer was read; the expiry then stays
    // absent, meaning unknown.
    if (auto source = weakSource.lock())
        credentials.expiresAt = source->currentExpiry();
    return credentials;
}

std::expected<std::unique_ptr<QuenlarkSessionLifecycle>, QuenlarkRuntimeError>
QuenlarkSessionLifecycle::start(const std::shared_ptr<StoreTokenSource> &tokenSource, const EngineConfig &config,
                                std::chrono::milliseconds echoTimeout, QuenlarkRuntime::RemoteGate gate) {
    // The provider lives as long as the runtime, so a strong capture would keep the token source
    // alive with it.
    std::weak_ptr<StoreTokenSource> weakSource = tokenSource;
    auto runtime = QuenlarkRuntime::create([weakSource] { return readCredentials(weakSource); }, gate);
    if (!runtime)
        return std::unexpected(runtime.error());
    if (!(*runtime)->handle())
        return std::unexpected(QuenlarkRuntimeError{-1, "core closed"});
    auto session = RuntimeSession::connect(**runtime, config);
    if (!session)
        return std::unexpected(session.error()); // the runtime goes with this scope
    std::unique_ptr<QuenlarkSessionLifecycle> lifecycle(new QuenlarkSessionLifecycle());
    lifecycle->m_runtime = std::move(*runtime);
    lifecycle->m_session = std::move(*session);
    lifecycle->m_store = std::make_unique<QuenlarkStore>(lifecycle->m_session, echoTimeout);
    return lifecycle;
}

std::unique_ptr<QuenlarkSessionLifecycle> QuenlarkSessionLifecycle::adopt(std::shared_ptr<StoreRuntimeSession> session,
                                                                          std::chrono::milliseconds echoTimeout) {
    std::unique_ptr<QuenlarkSessionLifecycle> lifecycle(new QuenlarkSessionLifecycle());
    // The runtime and session members stay null here; the store alone holds the adopted session.
    lifecycle->m_store = std::make_unique<QuenlarkStore>(std::move(session), echoTimeout);
    return lifecycle;
}

QuenlarkSessionLifecycle::~QuenlarkSessionLifecycle() {
    m_store.reset();
    m_session.reset();
    m_runtime.reset();
}

} // namespace Quenlark
