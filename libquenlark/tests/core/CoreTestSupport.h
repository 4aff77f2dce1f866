// Shared helpers of the core library's tests: a memory-transport session with
// an event collector, error-record helpers and an environment guard.
#pragma once

#include "quenlark_core.h"
#include "quenlark_core_testing.h"

#include "../EnvGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quenlark::test {

// Code and message of an error record, which is released.
struct ErrorView {
    int32_t code;
    std::optional<std::string> message;
    bool operator==(const ErrorView &) const = default;
};

inline ErrorView take(quenlark_core_error err) {
    ErrorView view{err.code, err.message ? std::optional<std::string>(err.message) : std::nullopt};
    quenlark_core_error_free(err);
    return view;
}

inline void PrintTo(const ErrorView &e, std::ostream *os) {
    *os << "{" << e.code << ", " << e.message.value_or("null") << "}";
}

inline ErrorView ok() { return {0, std::nullopt}; }
inline ErrorView invalid(std::string message) { return {1, std::move(message)}; }

// Text of a buffer, which is released.
inline std::string takeText(quenlark_core_buffer buffer) {
    std::string text = buffer.data ? std::string(buffer.data, buffer.len) : std::string();
    quenlark_core_buffer_free(buffer.data, buffer.len);
    return text;
}

struct Event {
    uint32_t kind;
    std::optional<std::string> text;
    bool operator==(const Event &) const = default;
};

inline void PrintTo(const Event &e, std::ostream *os) {
    *os << "{" << e.kind << ", " << e.text.value_or("null") << "}";
}

// Collects session events from whichever thread raises them.
class EventCollector {
public:
    static void callback(void *user, uint32_t kind, const char *json) {
        auto *self = static_cast<EventCollector *>(user);
        {
            std::lock_guard lock(self->m_mutex);
            self->m_events.push_back({kind, json ? std::optional<std::string>(json) : std::nullopt});
        }
        self->m_changed.notify_all();
    }

    std::vector<Event> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // Takes and clears what has been collected.
    std::vector<Event> take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_events, {});
    }
    bool waitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_events.size() >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

inline bool noCredentials(void *, quenlark_core_credentials *) { return false; }

// A core on the memory transport with one connected session whose events go
// to `events`. quenlark_core_tick() after pushing applies everything pushed so
// far before it returns (a pass of the tick thread in between included).
class MemorySessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        quenlark_core_error err{};
        core = quenlark_core_new(&noCredentials, nullptr, &err);
        ASSERT_NE(core, nullptr) << (err.message ? err.message : "");
        quenlark_core_use_memory_transport(core);
        session = connect();
        ASSERT_NE(session, nullptr);
        quenlark_core_set_event_callback(session, &EventCollector::callback, &events);
    }
    void TearDown() override {
        quenlark_core_disconnect(session);
        quenlark_core_free(core);
    }
    quenlark_core_session *connect() {
        quenlark_core_config cfg{};
        cfg.engine_id = "default";
        cfg.base_url = "http://127.0.0.1:4000";
        quenlark_core_error err{};
        quenlark_core_session *s = quenlark_core_connect(core, &cfg, &err);
        EXPECT_EQ(take(err), ok());
        return s;
    }
    uint64_t subscribe(const char *shape, const char *params = "{}") {
        quenlark_core_error err{};
        const uint64_t handle = quenlark_core_subscribe(session, shape, params, &err);
        EXPECT_EQ(take(err), ok());
        return handle;
    }
    void pushUpsert(uint64_t stream, const char *shape, const char *pk, const char *row) {
        ASSERT_EQ(take(quenlark_core_testing_push_upsert(session, stream, shape, pk, row)), ok());
    }
    std::string query(const char *table, int32_t limit = 0, int32_t offset = 0) {
        quenlark_core_error err{};
        std::string rows = takeText(quenlark_core_cache_query(session, table, nullptr, limit, offset, &err));
        EXPECT_EQ(take(err), ok());
        return rows;
    }
    // Applies everything pushed so far and returns the events it raised.
    std::vector<Event> apply() {
        quenlark_core_tick(session);
        return events.take();
    }

    quenlark_core *core = nullptr;
    quenlark_core_session *session = nullptr;
    EventCollector events;
};

} // namespace quenlark::test
