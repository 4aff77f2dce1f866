#pragma once
// A core session whose cache texts, failures and future ids a test scripts,
// for tests of the live stores and of anything built over them.

#include "bridge/StoreRuntimeSession.h"

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Thread-safe: the hub calls it from its event queue.
class FakeStoreSession final : public Quenlark::StoreRuntimeSession {
public:
    void setTable(const std::string &table, std::string text);
    void failQuery(const std::string &table, std::optional<Quenlark::QuenlarkRuntimeError> error);
    void failSubscribe(const std::string &shape, std::optional<Quenlark::QuenlarkRuntimeError> error);
    void failWrite(std::optional<Quenlark::QuenlarkRuntimeError> error);
    void failWipe(std::optional<Quenlark::QuenlarkRuntimeError> error);
    void setNextFutureId(std::uint64_t id);

    // Raises one core event on a thread of its own, as the tick thread would,
    // and returns once the handler has returned.
    void raise(std::uint32_t kind, const char *json);
    void raise(std::uint32_t kind, const std::string &json) { raise(kind, json.c_str()); }

    // While held, every cache query waits (counted) until released.
    void holdQueries();
    void releaseQueries();
    int waitingQueries() const;

    std::vector<std::string> calls() const;
    // Every submitted write: its kind and payload text.
    std::vector<std::pair<std::string, std::string>> writes() const {
        std::lock_guard guard(m_lock);
        return m_writes;
    }
    int queryCount(const std::string &table) const;
    bool hasPrimaryHandler() const;

    void setPrimaryEventHandler(EventHandler handler) override;
    std::expected<std::uint64_t, Quenlark::QuenlarkRuntimeError> subscribe(const std::string &shape,
                                                                           const std::string &paramsJSON) override;
    void unsubscribe(std::uint64_t subscription) override;
    void pin(std::uint64_t subscription) override;
    void unpin(std::uint64_t subscription) override;
    std::expected<std::string, Quenlark::QuenlarkRuntimeError> cacheQuery(const std::string &table,
                                                                          const std::optional<std::string> &filter,
                                                                          std::int32_t limit,
                                                                          std::int32_t offset) override;
    std::expected<std::string, Quenlark::QuenlarkRuntimeError> cacheQueryNewest(const std::string &table,
                                                                                std::int32_t limit) override;
    std::expected<std::uint64_t, Quenlark::QuenlarkRuntimeError> write(const std::string &kind,
                                                                       const std::string &payloadJSON) override;
    std::expected<void, Quenlark::QuenlarkRuntimeError> wipeCache() override;

private:
    std::expected<std::string, Quenlark::QuenlarkRuntimeError> scriptedQuery(const std::string &table);

    mutable std::mutex m_lock;
    std::condition_variable m_released;
    bool m_holdQueries = false;
    int m_waitingQueries = 0;
    EventHandler m_handler;
    std::map<std::string, std::string> m_tables;
    std::map<std::string, Quenlark::QuenlarkRuntimeError> m_queryFailures;
    std::map<std::string, Quenlark::QuenlarkRuntimeError> m_subscribeFailures;
    std::optional<Quenlark::QuenlarkRuntimeError> m_writeFailure;
    std::optional<Quenlark::QuenlarkRuntimeError> m_wipeFailure;
    std::map<std::string, int> m_queryCounts;
    std::vector<std::string> m_calls;
    std::vector<std::pair<std::string, std::string>> m_writes;
    std::uint64_t m_nextHandle = 1;
    std::uint64_t m_nextFutureId = 100;
};

} // namespace testsupport

using testsupport::FakeStoreSession;
