// The telemetry store against the real core library: an event emitted at
// info drains back as info, one below the minimum level is dropped, and a
// counter added three times reads three more.

#include "diagnostics/DevTelemetryStore.h"

#include "quenlark_core.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Quenlark;

namespace {

std::uint64_t counter(const DevTelemetrySnapshot &snapshot, const std::string &name) {
    const auto found = std::ranges::find(snapshot.counters, name, &std::pair<std::string, std::uint64_t>::first);
    return found == snapshot.counters.end() ? 0 : found->second;
}

const DevTelemetryEvent *findEvent(const DevTelemetryStore &store, const std::string &name) {
    const auto found = std::ranges::find(store.events(), name, &DevTelemetryEvent::name);
    return found == store.events().end() ? nullptr : &*found;
}

TEST(DevTelemetryRealCore, EventsLevelsAndCountersMakeTheRoundTrip) {
    DevTelemetryStore store;
    store.setCoreMinimumLevel(LogLevel::debug);
    store.emitEvent("diag_info_event", "app.tests", LogLevel::info, 42, {{"k", "v\n\"q\""}});
    store.pollOnce();
    const DevTelemetryEvent *info = findEvent(store, "diag_info_event");
    ASSERT_NE(info, nullptr) << store.lastPollError().value_or("no error");
    EXPECT_EQ(info->level, LogLevel::info);
    EXPECT_EQ(info->subsystem, "app.tests");
    EXPECT_EQ(info->durationMs, 42);
    EXPECT_EQ(info->fieldsJSON, R"({"k":"v\n\"q\""})");
    EXPECT_FALSE(store.lastPollError());
    EXPECT_GE(store.snapshot().totalEventSeq, info->id);

    store.setCoreMinimumLevel(LogLevel::warning);
    store.emitEvent("diag_dropped_event", "app.tests", LogLevel::info, std::nullopt, {});
    store.emitEvent("diag_warning_event", "app.tests", LogLevel::warning, std::nullopt, {});
    store.pollOnce();
    EXPECT_EQ(findEvent(store, "diag_dropped_event"), nullptr);
    ASSERT_NE(findEvent(store, "diag_warning_event"), nullptr);
    EXPECT_EQ(store.snapshot().minLevel, 3);
    store.setCoreMinimumLevel(LogLevel::debug);

    const std::uint64_t before = counter(store.snapshot(), "test.diag.clicks");
    for (int i = 0; i < 3; ++i)
        store.incrementCounter("test.diag.clicks", 1);
    store.pollOnce();
    EXPECT_EQ(counter(store.snapshot(), "test.diag.clicks"), before + 3);

    // Clearing takes every event the ring still holds again.
    const std::size_t held = store.events().size();
    store.clearEvents();
    store.pollOnce();
    EXPECT_GE(store.events().size(), held);
    EXPECT_NE(findEvent(store, "diag_info_event"), nullptr);
}

} // namespace
