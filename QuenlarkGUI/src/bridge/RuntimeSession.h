#pragma once
// RuntimeSession: one connected core session. Subscribes, pins and queries the
// cache, submits writes, wipes the cache, attaches remote terminals, and turns
// the core's event callback into RuntimeEvent values for one primary handler
// and any number of listeners. All operations are synchronous on the caller's
// thread and safe from several threads at once; handlers run on the core's
// tick thread and must return quickly.
//
// Held by shared_ptr (the hub, the stores and attached terminals); the last
// reference disconnects the core session.

#include "bridge/EngineConfig.h"
#include "bridge/RuntimePTYSessionProviding.h"
#include "bridge/StoreRuntimeSession.h"

#include <map>
#include <memory>
#include <mutex>

struct quenlark_core_session;

namespace Quenlark {

class QuenlarkRuntime;

class RuntimeSession final : public StoreRuntimeSession,
                             public RuntimePTYSessionProviding,
                             public std::enable_shared_from_this<RuntimeSession> {
public:
    using EventHandler = StoreRuntimeSession::EventHandler;

    // Connects a session through `runtime`. Fails with code -1 "core closed"
    // when the runtime has no core handle, else with the core's code and
    // message or "connect failed".
    static std::expected<std::shared_ptr<RuntimeSession>, QuenlarkRuntimeError> connect(const QuenlarkRuntime &runtime,
                                                                                        const EngineConfig &config);
    ~RuntimeSession() override;
    RuntimeSession(const RuntimeSession &) = delete;
    RuntimeSession &operator=(const RuntimeSession &) = delete;

    quenlark_core_session *raw() const { return m_raw; }

    void setPrimaryEventHandler(EventHandler handler) override;
    QUuid addEventListener(EventHandler handler) override;
    void removeEventListener(const QUuid &token) override;

    std::expected<std::uint64_t, QuenlarkRuntimeError> subscribe(const std::string &shape,
                                                                 const std::string &paramsJSON) override;
    void unsubscribe(std::uint64_t subscription) override;
    void pin(std::uint64_t subscription) override;
    void unpin(std::uint64_t subscription) override;
    std::expected<std::string, QuenlarkRuntimeError> cacheQuery(const std::string &table,
                                                                const std::optional<std::string> &filter,
                                                                std::int32_t limit, std::int32_t offset) override;
    std::expected<std::string, QuenlarkRuntimeError> cacheQueryNewest(const std::string &table,
                                                                      std::int32_t limit) override;
    std::expected<std::uint64_t, QuenlarkRuntimeError> write(const std::string &kind,
                                                             const std::string &payloadJSON) override;
    std::expected<void, QuenlarkRuntimeError> wipeCache() override;
    std::expected<std::shared_ptr<RuntimePTYHandle>, QuenlarkRuntimeError>
    attachPTY(const std::string &remoteSessionId) override;

    // Whether the core's event callback is installed (after the first handler
    // or listener), for tests.
    bool hasEventCallback() const;

private:
    // The event callback's user pointer: the handlers, under its own lock.
    struct EventBox {
        mutable std::mutex lock; // guards the three fields below
        EventHandler primaryHandler;
        std::map<QUuid, EventHandler> handlers;
        bool callbackInstalled = false;

        void deliver(const RuntimeEvent &event);
    };

    explicit RuntimeSession(quenlark_core_session *raw);
    void installCallback();
    static void dispatchRuntimeEvent(void *user, std::uint32_t kind, const char *json);

    quenlark_core_session *m_raw;
    // Destroyed after the destructor has disconnected the core session.
    std::unique_ptr<EventBox> m_eventBox;
};

} // namespace Quenlark
