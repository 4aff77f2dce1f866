/*
 * Plays the core's store session from scripted state: a test sets table texts, failures and ids,
 * and the code under test then queries, subscribes and writes against them. Both kinds of cache
 * query pass through scriptedQuery, where a hold can park them and a scripted failure wins over a
 * table text. Subscriptions, pins, writes and wipes go as text into one ordered list that the test
 * reads back. One mutex guards this state, and raised events run their handler outside it.
 */
#include "support/FakeStoreSession.h"

#include <nlohmann/json.hpp>
#include <thread>

namespace testsupport {

using namespace Quenlark;

void FakeStoreSession::setTable(const std::string &table, std::string text) {
    std::lock_guard guard(m_lock);
    m_tables[table] = std::move(text);
}

void FakeStoreSession::failQuery(const std::string &table, std::optional<QuenlarkRuntimeError> error) {
    std::lock_guard guard(m_lock);
    // An error stays in force for later queries of the table until nullopt clears it; a failing
    // query does not use it up.
    if (error)
        m_queryFailures[table] = *error;
    else
        m_queryFailures.erase(table);
}

void FakeStoreSession::failSubscribe(const std::string &shape, std::optional<QuenlarkRuntimeError> error) {
    std::lock_guard guard(m_lock);
    if (error)
        m_subscribeFailures[shape] = *error;
    else
        m_subscribeFailures.erase(shape);
}

void FakeStoreSession::failWrite(std::optional<QuenlarkRuntimeError> error) {
    std::lock_guard guard(m_lock);
    m_writeFailure = std::move(error);
}

void FakeStoreSession::failWipe(std::optional<QuenlarkRuntimeError> error) {
    std::lock_guard guard(m_lock);
    m_wipeFailure = std::move(error);
}

void FakeStoreSession::setNextFutureId(std::uint64_t id) {
    std::lock_guard guard(m_lock);
    m_nextFutureId = id;
}

void FakeStoreSession::raise(std::uint32_t kind, const char *json) {
    EventHandler handler;
    {
        std::lock_guard guard(m_lock);
        // Copied under the lock but called after it is dropped: a handler that calls back into the
        // session takes m_lock on the tick thread, which would deadlock if raise still held it
        // while joining.
        handler = m_handler;
    }
    if (!handler)
        return;
    const RuntimeEvent event = RuntimeEvent::fromCore(kind, json);
    // Capturing by reference works because join keeps both locals alive until the handler returns.
    std::thread tick([&] { handler(event); });
    tick.join();
}

void FakeStoreSession::holdQueries() {
    std::lock_guard guard(m_lock);
    m_holdQueries = true;
}

void FakeStoreSession::releaseQueries() {
    {
        std::lock_guard guard(m_lock);
        m_holdQueries = false;
    }
    m_released.notify_all();
}

int FakeStoreSession::waitingQueries() const {
    std::lock_guard guard(m_lock);
    return m_waitingQueries;
}

std::vector<std::string> FakeStoreSession::calls() const {
    std::lock_guard guard(m_lock);
    return m_calls;
}

int FakeStoreSession::queryCount(const std::string &table) const {
    std::lock_guard guard(m_lock);
    auto it = m_queryCounts.find(table);
    return it == m_queryCounts.end() ? 0 : it->second;
}

bool FakeStoreSession::hasPrimaryHandler() const {
    std::lock_guard guard(m_lock);
    return static_cast<bool>(m_handler);
}

void FakeStoreSession::setPrimaryEventHandler(EventHandler handler) {
    std::lock_guard guard(m_lock);
    m_handler = std::move(handler);
}

std::expected<std::uint64_t, QuenlarkRuntimeError> FakeStoreSession::subscribe(const std::string &shape,
                                                                               const std::string &paramsJSON) {
    std::lock_guard guard(m_lock);
    if (auto it = m_subscribeFailures.find(shape); it != m_subscribeFailures.end())
        return std::unexpected(it->second);
    const std::uint64_t handle = m_nextHandle++;
    // The first successful call logs, for shape "s" and params "{}", the text "subscribe s {} ->
    // 1". A refused one returns earlier, logs nothing and uses up no handle.
    m_calls.push_back("subscribe " + shape + " " + paramsJSON + " -> " + std::to_string(handle));
    return handle;
}

void FakeStoreSession::unsubscribe(std::uint64_t subscription) {
    std::lock_guard guard(m_lock);
    m_calls.push_back("unsubscribe " + std::to_string(subscription));
}

void FakeStoreSession::pin(std::uint64_t subscription) {
    std::lock_guard guard(m_lock);
    m_calls.push_back("pin " + std::to_string(subscription));
}

void FakeStoreSession::unpin(std::uint64_t subscription) {
    std::lock_guard guard(m_lock);
    m_calls.push_back("unpin " + std::to_string(subscription));
}

std::expected<std::string, QuenlarkRuntimeError>
FakeStoreSession::cacheQuery(const std::string &table, const std::optional<std::string> &, std::int32_t, std::int32_t) {
    // Filter, limit and offset are ignored, so the caller gets the whole scripted text.
    return scriptedQuery(table);
}

std::expected<std::string, QuenlarkRuntimeError> FakeStoreSession::cacheQueryNewest(const std::string &table,
                                                                                    std::int32_t limit) {
    auto text = scriptedQuery(table);
    if (!text || limit <= 0)
        return text;
    // The scripted text is the whole table, oldest first: keep its last rows.
    auto rows = nlohmann::json::parse(*text, nullptr, false);
    // Text that does not parse becomes a discarded value, which is no array, and goes back
    // unchanged. The size check also keeps the iterator arithmetic below in range.
    if (!rows.is_array() || rows.size() <= static_cast<std::size_t>(limit))
        return text;
    // With five rows and a limit of 2 the first three go, leaving the newest two, still oldest
    // first.
    rows.erase(rows.begin(), rows.end() - limit);
    return rows.dump();
}

std::expected<std::string, QuenlarkRuntimeError> FakeStoreSession::scriptedQuery(const std::string &table) {
    std::unique_lock guard(m_lock);
    ++m_waitingQueries;
    // Waiting gives up the lock, so a test can still script tables or release the hold. The
    // lookups come afterwards, so a parked query answers with what is scripted when it wakes, not
    // when it was called.
    m_released.wait(guard, [&] { return !m_holdQueries; });
    --m_waitingQueries;
    // Counted once past the hold, and before the failure check, so failed queries count too.
    ++m_queryCounts[table];
    if (auto it = m_queryFailures.find(table); it != m_queryFailures.end())
        return std::unexpected(it->second);
    auto it = m_tables.find(table);
    return it == m_tables.end() ? std::string("[]") : it->second;
}

std::expected<std::uint64_t, QuenlarkRuntimeError> FakeStoreSession::write(const std::string &kind,
                                                                           const std::string &payloadJSON) {
    std::lock_guard guard(m_lock);
    // A failed write is not logged and takes no future id; successful ones return 100, 101 and so
    // on unless setNextFutureId moved the counter.
    if (m_writeFailure)
        return std::unexpected(*m_writeFailure);
    m_calls.push_back("write " + kind);
    m_writes.emplace_back(kind, payloadJSON);
    return m_nextFutureId++;
}

std::expected<void, QuenlarkRuntimeError> FakeStoreSession::wipeCache() {
    std::lock_guard guard(m_lock);
    // Logged before the failure check, so unlike a write, a failed wipe still appears in calls().
    m_calls.push_back("wipe");
    if (m_wipeFailure)
        return std::unexpected(*m_wipeFailure);
    return {};
}

} // namespace testsupport
