#pragma once
// A dev-tools stream provider whose streams, snapshots and jumps the test
// scripts: each opened stream is kept with its sink (the test pushes events
// into it), snapshots and jumps are answered from queues, and every request
// is recorded. Main thread only.

#include "devtools/DevToolsStreamProvider.h"

#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ScriptedProvider final : public Quenlark::DevToolsStreamProvider {
public:
    using DevToolsEvent = Quenlark::DevToolsEvent;
    using DevToolsSnapshot = Quenlark::DevToolsSnapshot;
    using DevToolsJumpResult = Quenlark::DevToolsJumpResult;
    using CallError = Quenlark::CallError;

    struct Opened {
        std::string runId;
        std::optional<std::int64_t> afterSeq;
        Quenlark::StreamSink<DevToolsEvent> sink;
    };
    std::vector<Opened> opened;
    std::deque<std::expected<DevToolsSnapshot, CallError>> snapshots;
    std::vector<std::optional<std::int64_t>> snapshotRequests;
    std::deque<std::expected<DevToolsJumpResult, CallError>> jumps;
    std::vector<std::int64_t> jumpRequests;

    Quenlark::GatewayStream<DevToolsEvent> streamDevTools(std::string runId,
                                                          std::optional<std::int64_t> afterSeq) override {
        Quenlark::StreamSink<DevToolsEvent> sink;
        opened.push_back({runId, afterSeq, sink});
        return sink.stream();
    }
    QCoro::Task<std::expected<DevToolsSnapshot, CallError>>
    getDevToolsSnapshot(std::string, std::optional<std::int64_t> frameNo) override {
        snapshotRequests.push_back(frameNo);
        if (snapshots.empty())
            co_return std::unexpected(CallError(Quenlark::QuenlarkError::api("no snapshot scripted")));
        auto next = std::move(snapshots.front());
        snapshots.pop_front();
        co_return next;
    }
    QCoro::Task<std::expected<DevToolsJumpResult, CallError>> jumpToFrame(std::string, std::int64_t frameNo,
                                                                          bool) override {
        jumpRequests.push_back(frameNo);
        if (jumps.empty())
            co_return std::unexpected(CallError(Quenlark::QuenlarkError::api("no jump scripted")));
        auto next = std::move(jumps.front());
        jumps.pop_front();
        co_return next;
    }

    Quenlark::StreamSink<DevToolsEvent> &last() { return opened.back().sink; }
};

} // namespace testsupport
