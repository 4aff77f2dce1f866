#pragma once
// Shared pieces of the dev-tools tests: the scripted provider (from the
// shared test support), a log recorder, event builders, and waiting on the
// event loop with a deadline.

#include "devtools/DevToolsStore.h"
#include "support/ScriptedProvider.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>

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

using testsupport::ScriptedProvider;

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
