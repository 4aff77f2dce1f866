#pragma once
// Shared helpers of the bridge tests: a scripted StoreRuntimeSession, waits
// on a condition with a deadline, and a runner for write coroutines.

#include "bridge/QuenlarkStore.h"
#include "bridge/StoreRuntimeSession.h"

#include <QCoreApplication>

#include <condition_variable>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Quenlark;

// Processes events until `condition` holds or `timeout` passes; the result of
// the last check.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Lets already posted main-thread work run.
void drainMainQueue();

// A core session whose cache texts, failures and future ids a test scripts.
// Thread-safe: the hub calls it from its event queue.
class FakeStoreSession final : public StoreRuntimeSession {
public:
    void setTable(const std::string &table, std::string text);
    void failQuery(const std::string &table, std::optional<QuenlarkRuntimeError> error);
    void failSubscribe(const std::string &shape, std::optional<QuenlarkRuntimeError> error);
    void failWrite(std::optional<QuenlarkRuntimeError> error);
    void failWipe(std::optional<QuenlarkRuntimeError> error);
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
    int queryCount(const std::string &table) const;
    bool hasPrimaryHandler() const;

    void setPrimaryEventHandler(EventHandler handler) override;
    std::expected<std::uint64_t, QuenlarkRuntimeError> subscribe(const std::string &shape,
                                                                 const std::string &paramsJSON) override;
    void unsubscribe(std::uint64_t subscription) override;
    void pin(std::uint64_t subscription) override;
    void unpin(std::uint64_t subscription) override;
    std::expected<std::string, QuenlarkRuntimeError> cacheQuery(const std::string &table,
                                                                const std::optional<std::string> &filter,
                                                                std::int32_t limit, std::int32_t offset) override;
    std::expected<std::uint64_t, QuenlarkRuntimeError> write(const std::string &kind,
                                                             const std::string &payloadJSON) override;
    std::expected<void, QuenlarkRuntimeError> wipeCache() override;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_released;
    bool m_holdQueries = false;
    int m_waitingQueries = 0;
    EventHandler m_handler;
    std::map<std::string, std::string> m_tables;
    std::map<std::string, QuenlarkRuntimeError> m_queryFailures;
    std::map<std::string, QuenlarkRuntimeError> m_subscribeFailures;
    std::optional<QuenlarkRuntimeError> m_writeFailure;
    std::optional<QuenlarkRuntimeError> m_wipeFailure;
    std::map<std::string, int> m_queryCounts;
    std::vector<std::string> m_calls;
    std::uint64_t m_nextHandle = 1;
    std::uint64_t m_nextFutureId = 100;
};

// Starts a write coroutine and keeps its result once it resumes.
struct WriteProbe {
    std::optional<QuenlarkStore::WriteResult> result;
    bool done() const { return result.has_value(); }
};
std::shared_ptr<WriteProbe> startWrite(QuenlarkStore &hub, ActionRequest request, std::optional<std::string> echoTable);

// Captures the lines of the store system log while alive.
class SystemLogCapture {
public:
    SystemLogCapture();
    ~SystemLogCapture();
    std::vector<std::string> lines() const;

private:
    std::shared_ptr<std::pair<std::mutex, std::vector<std::string>>> m_lines;
};

// `prefix` followed by the number ("r" and 7 give "r7").
inline std::string numbered(const char *prefix, long long number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}
