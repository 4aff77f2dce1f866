#pragma once
// Shared pieces of the dev-tools tests: a provider whose streams, snapshots
// and jumps the test scripts, a log recorder, event builders, and waiting on
// the event loop with a deadline.

#include "devtools/DevToolsStore.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>

namespace devtoolstest {

using namespace Quenlark;
using nlohmann::json;

// Runs the event loop until `done` holds; false when the deadline passed first.
template <typename Done> bool waitUntil(Done done, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets every queued hand-over run (a few turns of the loop, no waiting).
inline void settle() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

class ScriptedProvider final : public DevToolsStreamProvider {
public:
    struct Opened {
        std::string runId;
        std::optional<std::int64_t> afterSeq;
        StreamSink<DevToolsEvent> sink;
    };
    std::vector<Opened> opened;
    std::deque<std::expected<DevToolsSnapshot, CallError>> snapshots;
    std::vector<std::optional<std::int64_t>> snapshotRequests;
    std::deque<std::expected<DevToolsJumpResult, CallError>> jumps;
    std::vector<std::int64_t> jumpRequests;

    GatewayStream<DevToolsEvent> streamDevTools(std::string runId, std::optional<std::int64_t> afterSeq) override {
        StreamSink<DevToolsEvent> sink;
        opened.push_back({runId, afterSeq, sink});
        return sink.stream();
    }
    QCoro::Task<std::expected<DevToolsSnapshot, CallError>>
    getDevToolsSnapshot(std::string, std::optional<std::int64_t> frameNo) override {
        snapshotRequests.push_back(frameNo);
        if (snapshots.empty())
            co_return std::unexpected(CallError(QuenlarkError::api("no snapshot scripted")));
        auto next = std::move(snapshots.front());
        snapshots.pop_front();
        co_return next;
    }
    QCoro::Task<std::expected<DevToolsJumpResult, CallError>> jumpToFrame(std::string, std::int64_t frameNo,
                                                                          bool) override {
        jumpRequests.push_back(frameNo);
        if (jumps.empty())
            co_return std::unexpected(CallError(QuenlarkError::api("no jump scripted")));
        auto next = std::move(jumps.front());
        jumps.pop_front();
        co_return next;
    }

    StreamSink<DevToolsEvent> &last() { return opened.back().sink; }
};

struct LogLine {
    LogCategory category;
    LogLevel level;
    std::string message;
    LogMetadata metadata;
};

class LogRecorder {
public:
    DevToolsStore::LogSink sink() {
        return [this](LogCategory category, LogLevel level, std::string_view message, const LogMetadata &metadata) {
            lines.push_back({category, level, std::string(message), metadata});
        };
    }
    std::vector<LogLine> named(std::string_view message) const {
        std::vector<LogLine> out;
        for (const auto &line : lines) {
            if (line.message == message)
                out.push_back(line);
        }
        return out;
    }
    std::vector<LogLine> lines;
};

inline json node(std::int64_t id, json children = json::array(), std::string state = "running",
                 std::optional<std::string> key = std::nullopt) {
    if (children.is_null())
        children = json::array();
    json out = {{"id", id},
                {"type", children.empty() ? "task" : "sequence"},
                {"name", "n" + std::to_string(id)},
                {"props", {{"state", state}}},
                {"children", children},
                {"depth", 0}};
    if (key)
        out["task"] = {{"nodeId", *key}, {"kind", "agent"}};
    return out;
}

inline DevToolsEvent event(const json &value) {
    auto decoded = DevToolsEvent::decode(value);
    EXPECT_TRUE(decoded) << value;
    return *decoded;
}

inline DevToolsEvent snapshot(std::string runId, std::int64_t seq, json root, std::int64_t frameNo = -1,
                              std::optional<std::string> runState = std::nullopt) {
    json payload = {{"runId", runId}, {"seq", seq}, {"frameNo", frameNo < 0 ? seq : frameNo}, {"root", root}};
    if (runState)
        payload["runState"] = {{"runId", runId}, {"state", *runState}};
    return event({{"kind", "snapshot"}, {"snapshot", payload}});
}

inline DevToolsEvent delta(std::int64_t baseSeq, std::int64_t seq, json ops) {
    return event({{"kind", "delta"}, {"delta", {{"baseSeq", baseSeq}, {"seq", seq}, {"ops", ops}}}});
}

inline json setState(std::int64_t id, std::string state) {
    return {{"op", "updateProps"}, {"id", id}, {"props", {{"state", state}}}};
}

} // namespace devtoolstest
