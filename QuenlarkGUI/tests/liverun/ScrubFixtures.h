#pragma once
// Recorded runs for the scrub tests: a provider that answers a frame's
// snapshot by its number (after a delay, so that the scrubs of a drag
// overlap), the runs themselves as their frames' trees, and the orders in
// which a user walks them.

#include "LiveRunTestSupport.h"

#include "devtools/DevToolsStreamProvider.h"

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <random>

namespace scrubtest {

using livetreetest::json;
using livetreetest::N;
using livetreetest::nodeJson;

// One run's frames: frame n is frames[n - 1]. The stream carries the last
// frame (the run is over); a snapshot answers any frame.
class FramesProvider final : public Quenlark::DevToolsStreamProvider {
public:
    explicit FramesProvider(std::vector<json> frames) : m_frames(std::move(frames)) {}

    Quenlark::GatewayStream<Quenlark::DevToolsEvent> streamDevTools(std::string, std::optional<std::int64_t>) override {
        Quenlark::StreamSink<Quenlark::DevToolsEvent> sink;
        sinks.push_back(sink);
        return sink.stream();
    }
    QCoro::Task<std::expected<Quenlark::DevToolsSnapshot, Quenlark::CallError>>
    getDevToolsSnapshot(std::string runId, std::optional<std::int64_t> frameNo) override {
        const std::int64_t frame = frameNo.value_or(lastFrame());
        requests.push_back(frame);
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        if (frame < 1 || frame > lastFrame())
            co_return std::unexpected(Quenlark::CallError(Quenlark::QuenlarkError::api("RunNotFound")));
        auto decoded = Quenlark::DevToolsSnapshot::decode(snapshotJson(runId, frame));
        co_return std::move(*decoded);
    }
    QCoro::Task<std::expected<Quenlark::DevToolsJumpResult, Quenlark::CallError>> jumpToFrame(std::string, std::int64_t,
                                                                                              bool) override {
        co_return std::unexpected(Quenlark::CallError(Quenlark::QuenlarkError::api("no jump here")));
    }

    std::int64_t lastFrame() const { return static_cast<std::int64_t>(m_frames.size()); }
    const json &tree(std::int64_t frame) const { return m_frames.at(static_cast<std::size_t>(frame - 1)); }
    json snapshotJson(const std::string &runId, std::int64_t frame) const {
        return {{"runId", runId}, {"seq", frame}, {"frameNo", frame}, {"root", tree(frame)}};
    }
    // The last frame as the stream's snapshot event.
    Quenlark::DevToolsEvent lastFrameEvent(const std::string &runId) const {
        return *Quenlark::DevToolsEvent::decode(
            json{{"kind", "snapshot"}, {"snapshot", snapshotJson(runId, lastFrame())}});
    }

    std::chrono::milliseconds delay{0};
    std::vector<std::int64_t> requests;
    std::vector<Quenlark::StreamSink<Quenlark::DevToolsEvent>> sinks;

private:
    std::vector<json> m_frames;
};

// The clock of the elapsed texts: run times are milliseconds from 0.
constexpr double scrubNowMs = 600000;

inline json stepNode(std::int64_t id, const std::string &type, const std::string &name, const std::string &state,
                     std::int64_t depth, std::optional<std::int64_t> startedAt = std::nullopt,
                     std::optional<std::int64_t> finishedAt = std::nullopt, std::vector<json> children = {}) {
    N n{id, type, name};
    n.props = {{"state", state}};
    if (startedAt)
        n.props["startedAtMs"] = *startedAt;
    if (finishedAt)
        n.props["finishedAtMs"] = *finishedAt;
    n.children = std::move(children);
    n.depth = depth;
    if (type == "task" || type == "approval")
        n.task = {
            {"nodeId", "node-" + std::to_string(id)}, {"kind", type == "task" ? "agent" : "approval"}, {"label", name}};
    return nodeJson(n);
}

// A step of the timeline: pending before `start`, running until `end`, then
// finished (or `endState`).
inline json timedStep(std::int64_t id, const std::string &type, const std::string &name, std::int64_t depth,
                      std::int64_t start, std::int64_t end, std::int64_t at, std::vector<json> children = {},
                      const std::string &endState = "finished") {
    if (at < start)
        return stepNode(id, type, name, "pending", depth, std::nullopt, std::nullopt, std::move(children));
    if (at < end)
        return stepNode(id, type, name, type == "approval" ? "waiting-approval" : "running", depth, start, std::nullopt,
                        std::move(children));
    return stepNode(id, type, name, endState, depth, start, end, std::move(children));
}

// Prepare (Plan and Gather context), an optional gate, then a loop whose
// iterations appear one a frame; node ids as the engine numbers them, so a
// run without the gate has a gap at 6.
inline std::vector<json> loopRun(const std::string &workflow, bool gate, int iterations) {
    std::vector<std::int64_t> instants = {0, 20000, 60000};
    const std::int64_t decided = 100000;
    if (gate)
        instants.push_back(decided);
    const std::int64_t loopStart = gate ? decided : 60000;
    for (int i = 1; i <= iterations; ++i)
        instants.push_back(loopStart + i * 40000);
    const std::int64_t loopEnd = loopStart + iterations * 40000;
    std::vector<json> frames;
    for (const std::int64_t at : instants) {
        std::vector<json> main = {timedStep(
            3, "parallel", "Prepare", 2, 0, 60000, at,
            {timedStep(4, "task", "Plan", 3, 0, 60000, at), timedStep(5, "task", "Gather context", 3, 0, 20000, at)})};
        if (gate)
            main.push_back(timedStep(6, "approval", "Review gate", 2, 60000, decided, at));
        std::vector<json> steps;
        for (int i = 0; i < iterations && loopStart + i * 40000 <= at; ++i)
            steps.push_back(timedStep(8 + i, "task", "Implement #" + std::to_string(i + 1), 3, loopStart + i * 40000,
                                      loopStart + (i + 1) * 40000, at));
        main.push_back(timedStep(7, "forEach", "Implement each change", 2, loopStart, loopEnd, at, std::move(steps)));
        frames.push_back(timedStep(1, "workflow", workflow, 0, 0, loopEnd, at,
                                   {timedStep(2, "sequence", "Main", 1, 0, loopEnd, at, std::move(main))}));
    }
    return frames;
}

// A check that fails, is retried (the retry leaves the tree while the fix
// runs) and passes: node 21 is removed at frame 3 and added again at frame 4,
// and the failure opens its path.
inline std::vector<json> retryRun() {
    auto tree = [](std::vector<json> checks) {
        return stepNode(1, "workflow", "ci", "running", 0, 0, std::nullopt,
                        {stepNode(2, "sequence", "Checks", "running", 1, 0, std::nullopt, std::move(checks)),
                         stepNode(30, "task", "Publish", "pending", 1)});
    };
    return {
        tree({stepNode(20, "task", "Lint", "running", 2, 0)}),
        tree({stepNode(20, "task", "Lint", "failed", 2, 0, 30000),
              stepNode(21, "task", "Retry lint", "running", 2, 30000)}),
        tree({stepNode(20, "task", "Lint", "failed", 2, 0, 30000),
              stepNode(22, "task", "Fix lint", "running", 2, 40000)}),
        tree({stepNode(20, "task", "Lint", "failed", 2, 0, 30000),
              stepNode(22, "task", "Fix lint", "finished", 2, 40000, 70000),
              stepNode(21, "task", "Retry lint", "finished", 2, 70000, 90000)}),
    };
}

struct RecordedRun {
    const char *name;
    std::vector<json> frames;
};

inline std::vector<RecordedRun> recordedRuns() {
    return {
        {"a loop of three, no gate (a gap in its ids)", loopRun("deploy", false, 3)},
        {"a gate, then a loop of four", loopRun("review", true, 4)},
        {"a node removed and added again", retryRun()},
    };
}

// A walk over the frames 1..last: its steps, each a scrub to a frame; `drag`
// steps are issued together, only the last awaited.
struct Walk {
    const char *name;
    std::vector<std::int64_t> frames;
    bool drag = false;
};

inline std::vector<Walk> walks(std::int64_t last) {
    std::vector<std::int64_t> forwards;
    for (std::int64_t frame = 1; frame <= last; ++frame)
        forwards.push_back(frame);
    std::vector<std::int64_t> backwards(forwards.rbegin(), forwards.rend());
    std::vector<std::int64_t> shuffled = forwards;
    shuffled.insert(shuffled.end(), forwards.begin(), forwards.end());
    std::mt19937 random(83);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    // A drag from the end to the start that the debouncer thinned to every
    // other frame, then back to the end.
    std::vector<std::int64_t> drag;
    for (std::int64_t frame = last; frame >= 1; frame -= 2)
        drag.push_back(frame);
    drag.push_back(1);
    return {
        {"backwards", backwards},
        {"forwards", forwards},
        {"first and last in turn", {1, last, 1, last, 1}},
        {"random order", shuffled},
        {"a drag that skips frames", drag, true},
        {"a drag back to the end", {2, last - 1, last}, true},
    };
}

} // namespace scrubtest
