/*
 * Replays a small recorded run so the live run screen can be driven without an engine. Environment
 * switches become a configuration, a tree builder stamps three frames of the same run, and the
 * provider serves copies of them through a stream, a direct fetch and a rewind. These share the
 * current frame number: the stream and a successful rewind set it, and a fetch that names no frame
 * reads it. Copies take their sequence number from one counter, so the order of handing out shows
 * across all callers. Failures leave through a single helper that turns a dev-tools case into a
 * gateway error.
 */
#include "liverun/LiveRunFixtureDevToolsProvider.h"

#include "devtools/DevToolsStore.h"
#include "foundation/GatewayJson.h"

#include <QPointer>

#include <algorithm>
#include <cctype>

namespace Quenlark {

namespace {

using ErrorCase = DevToolsClientError::Case;

// Keeps an unset variable apart from one that is set, which the stream switch needs because its
// default applies only when unset.
std::optional<std::string> variable(const ProcessEnvironment &environment, const char *name) {
    const auto it = environment.find(name);
    return it == environment.end() ? std::nullopt : std::optional(it->second);
}

struct TaskTimes {
    std::int64_t started;
    std::int64_t finished;
};

// Builds one leaf of the tree. The start time is written whatever the state, while the end time
// belongs to "finished" and the error text to "failed", so a failed task carries an error and no
// end time.
DevToolsNodePtr taskNode(std::int64_t id, std::int64_t depth, const std::string &state, TaskTimes times,
                         DevToolsTaskInfo info) {
    JSONProps props{{"state", JSONValue::string(state)}, {"startedAtMs", JSONValue::number(double(times.started))}};
    if (state == "finished")
        props["finishedAtMs"] = JSONValue::number(double(times.finished));
    if (state == "failed")
        props["error"] = JSONValue::string("Fixture failure");
    info.kind = "agent";
    return std::make_shared<DevToolsNode>(id, QuenlarkNodeType::task, "Task", std::move(props), std::move(info),
                                          std::vector<DevToolsNodePtr>{}, depth);
}

DevToolsTaskInfo taskInfo(std::string nodeId, std::optional<std::string> agent, std::string label,
                          std::optional<std::int64_t> iteration) {
    DevToolsTaskInfo info;
    info.nodeId = std::move(nodeId);
    info.agent = std::move(agent);
    info.label = std::move(label);
    info.iteration = iteration;
    return info;
}

JSONProps stateOnly(const std::string &state) { return {{"state", JSONValue::string(state)}}; }

// Wires the seven nodes bottom up, because each parent takes its children when it is constructed.
// The ids and node ids are the same in every frame; only the states passed in and the times
// differ. The last constructor argument is the depth, from 0 at the root to 3 for the two reviews.
DevToolsNodePtr fixtureTree(const std::string &s3, const std::string &s5, const std::string &s6, const std::string &s7,
                            std::int64_t nowMs) {
    auto n3 = taskNode(3, 2, s3, {nowMs - 9000, nowMs - 6000}, taskInfo("task:fetch", std::nullopt, "Fetch", {}));
    auto n5 = taskNode(5, 3, s5, {nowMs - 5000, nowMs - 2000},
                       taskInfo("task:review:0", "claude-opus-4-7", "Review Alpha", 1));
    auto n6 = taskNode(6, 3, s6, {nowMs - 5000, nowMs - 2000},
                       taskInfo("task:review:1", "claude-opus-4-7", "Review Beta", 1));
    auto n7 = taskNode(7, 2, s7, {nowMs - 2000, nowMs - 500}, taskInfo("task:merge", std::nullopt, "Merge", {}));
    // Container states are derived from the tasks, not passed in. In frame 1 Review Alpha is
    // running, so the parallel node is "running"; in a finished frame 3 nothing runs, so it is
    // "finished".
    const std::string s4 = (s5 == "running" || s7 == "running") ? "running" : "finished";
    // The sequence and the workflow share one state, and only a finished merge, the last task,
    // ends them.
    const std::string s12 = s7 == "finished" ? "finished" : "running";
    auto n4 = std::make_shared<DevToolsNode>(4, QuenlarkNodeType::parallel, "Parallel", stateOnly(s4), std::nullopt,
                                             std::vector<DevToolsNodePtr>{n5, n6}, 2);
    auto n2 = std::make_shared<DevToolsNode>(2, QuenlarkNodeType::sequence, "Sequence", stateOnly(s12), std::nullopt,
                                             std::vector<DevToolsNodePtr>{n3, n4, n7}, 1);
    return std::make_shared<DevToolsNode>(1, QuenlarkNodeType::workflow, "Workflow", stateOnly(s12), std::nullopt,
                                          std::vector<DevToolsNodePtr>{n2}, 0);
}

} // namespace

LiveRunFixtureConfiguration LiveRunFixtureConfiguration::fromEnvironment(const ProcessEnvironment &environment) {
    LiveRunFixtureConfiguration configuration;
    // Comparing optionals lets an unset variable simply differ from "1", so it leaves finished
    // false.
    configuration.finished =
        variable(environment, "QUENLARK_GUI_UITEST_TREE_FINISHED") == std::optional<std::string>("1");
    if (const auto stream = variable(environment, "QUENLARK_GUI_UITEST_TREE_STREAM")) {
        // Lowered first, so "FALSE" and "False" switch the stream off as "false" does.
        const std::string value = asciiLowered(*stream);
        configuration.streamEnabled = value != "0" && value != "false";
    } else {
        configuration.streamEnabled = !configuration.finished;
    }
    configuration.rewindErrorMode = variable(environment, "QUENLARK_GUI_UITEST_REWIND_ERROR");
    return configuration;
}

// Puts the error code inside the message text, so a reader of the plain message can still tell
// which case it was.
CallError fixtureCallError(const DevToolsClientError &error) {
    return CallError(QuenlarkError::api(error.userMessage() + " (error." + DevToolsStore::errorCode(error) + ")"));
}

// All three frames use the same nowMs, so a task's times agree from frame to frame: the fetch
// always starts 9000 ms before it. The sequence number is not set here; snapshotForFrame gives one
// to each copy it hands out.
std::vector<DevToolsSnapshot> LiveRunFixtureDevToolsProvider::makeFixtureSnapshots(const std::string &runId,
                                                                                   bool finished, std::int64_t nowMs) {
    // Only the merge task in frame 3 depends on the flag. With "running" there, the workflow above
    // it stays "running" too, so the recording ends on a live run.
    const std::string last = finished ? "finished" : "running";
    const DevToolsNodePtr roots[] = {
        fixtureTree("finished", "running", "failed", "pending", nowMs),
        fixtureTree("finished", "finished", "failed", "running", nowMs),
        fixtureTree("finished", "finished", "finished", last, nowMs),
    };
    std::vector<DevToolsSnapshot> snapshots;
    for (std::int64_t frame = 1; frame <= 3; ++frame) {
        DevToolsSnapshot snapshot;
        snapshot.version = 1;
        snapshot.runId = runId;
        snapshot.frameNo = frame;
        // Frames count from 1 and the array from 0, so frame 3 takes roots[2].
        snapshot.root = roots[frame - 1];
        snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
}

LiveRunFixtureDevToolsProvider::LiveRunFixtureDevToolsProvider(std::string runId,
                                                               const std::vector<DevToolsSnapshot> &snapshots,
                                                               bool streamEnabled,
                                                               std::optional<std::string> rewindErrorMode,
                                                               std::shared_ptr<DevToolsClock> clock)
    : m_runId(std::move(runId)), m_streamEnabled(streamEnabled),
      m_clock(clock ? std::move(clock) : DevToolsClock::system()) {
    // Keyed by frame number, so a later snapshot with the same number replaces the earlier one.
    for (const auto &snapshot : snapshots)
        m_snapshotsByFrame[snapshot.frameNo] = snapshot;
    // The map iterates in ascending key order, which makes m_frameOrder sorted whatever order the
    // snapshots came in.
    for (const auto &[frame, snapshot] : m_snapshotsByFrame)
        m_frameOrder.push_back(frame);
    // Lowered once here because jump compares the mode with lower-case words.
    if (rewindErrorMode)
        m_rewindErrorMode = asciiLowered(*rewindErrorMode);
    // Starts on the newest frame. With frames 1, 2 and 3 the current frame is 3 and the first
    // sequence number is 4; with no frames they are 0 and 1.
    m_currentFrameNo = m_frameOrder.empty() ? 0 : m_frameOrder.back();
    m_nextSeq = m_frameOrder.empty() ? 1 : m_frameOrder.back() + 1;
}

std::int64_t LiveRunFixtureDevToolsProvider::currentFrameNo() const {
    std::lock_guard lock(m_lock);
    return m_currentFrameNo;
}

// Peeks at the number the next copy will get without using it up; takeSeq is the one that advances
// it.
std::int64_t LiveRunFixtureDevToolsProvider::nextSeq() const {
    std::lock_guard lock(m_lock);
    return m_nextSeq;
}

std::int64_t LiveRunFixtureDevToolsProvider::takeSeq() {
    std::lock_guard lock(m_lock);
    return m_nextSeq++;
}

void LiveRunFixtureDevToolsProvider::setCurrentFrameNo(std::int64_t frameNo) {
    std::lock_guard lock(m_lock);
    m_currentFrameNo = frameNo;
}

// Looks the frame up before taking a number, so asking for an unrecorded frame leaves no gap in
// the sequence. It must not be called with m_lock held: takeSeq locks it again, and std::mutex is
// not recursive.
std::optional<DevToolsSnapshot> LiveRunFixtureDevToolsProvider::snapshotForFrame(std::int64_t frameNo) {
    const auto it = m_snapshotsByFrame.find(frameNo);
    if (it == m_snapshotsByFrame.end())
        return std::nullopt;
    DevToolsSnapshot copy;
    copy.version = 1;
    copy.runId = m_runId;
    copy.frameNo = frameNo;
    copy.seq = takeSeq();
    // The store edits the tree it is given in place; the recorded frames stay as built.
    copy.root = it->second.root ? it->second.root->deepCopy() : nullptr;
    return copy;
}

// The sequence number to resume after is ignored; each stream opens with the current frame. A
// QCoro task starts running at once, so that first snapshot is already in the sink when the stream
// is returned, and the coroutine goes on after its task object is dropped. The provider must be
// owned by a shared_ptr, or the weak pointer is empty and the stream ends immediately.
GatewayStream<DevToolsEvent> LiveRunFixtureDevToolsProvider::streamDevTools(std::string runId,
                                                                            std::optional<std::int64_t>) {
    StreamSink<DevToolsEvent> sink;
    auto stream = sink.stream();
    runStream(weak_from_this(), std::move(runId), sink, m_clock);
    return stream;
}

// Static, with its arguments taken by value, because it outlives the call that started it. It
// holds the provider only weakly across each sleep, so an open stream does not keep the provider
// alive.
QCoro::Task<> LiveRunFixtureDevToolsProvider::runStream(std::weak_ptr<LiveRunFixtureDevToolsProvider> weak,
                                                        std::string runId, StreamSink<DevToolsEvent> sink,
                                                        std::shared_ptr<DevToolsClock> clock) {
    auto token = std::make_shared<TaskToken>();
    // Cancelling the stream cancels the token handed to the sleep.
    sink.setOnCancel([token] { token->cancel(); });
    auto self = weak.lock();
    if (!self) {
        sink.finish();
        co_return;
    }
    if (runId != self->m_runId) {
        sink.finish(fixtureCallError(DevToolsClientError::make(ErrorCase::runNotFound, runId)));
        co_return;
    }
    if (auto snapshot = self->snapshotForFrame(self->currentFrameNo()))
        sink.yield(DevToolsEvent{std::move(*snapshot)});
    // Without streaming the opening snapshot is the whole stream. The empty check also protects
    // the modulo below from a zero size.
    if (!self->m_streamEnabled || self->m_frameOrder.empty()) {
        sink.finish();
        co_return;
    }
    // This reference points into the provider, so it is used only before self is released; the
    // loop reads m_frameOrder afresh through the new lock.
    const auto &order = self->m_frameOrder;
    std::size_t position = 0;
    if (const auto it = std::find(order.begin(), order.end(), self->currentFrameNo()); it != order.end())
        position = std::size_t(it - order.begin());
    self.reset();
    while (true) {
        if (sink.isCancelled()) {
            sink.finish();
            co_return;
        }
        co_await clock->sleep(streamStep, token);
        // The provider may have been destroyed during the sleep, so the strong reference is taken
        // again for this step only.
        self = weak.lock();
        if (!self) {
            sink.finish();
            co_return;
        }
        // Wraps at the end: from frame 3 at index 2 the next index is 3 % 3 = 0, which is frame 1.
        position = (position + 1) % self->m_frameOrder.size();
        const std::int64_t frame = self->m_frameOrder[position];
        self->setCurrentFrameNo(frame);
        if (auto snapshot = self->snapshotForFrame(frame))
            sink.yield(DevToolsEvent{std::move(*snapshot)});
        self.reset();
        if (sink.isCancelled()) {
            sink.finish();
            co_return;
        }
    }
}

QCoro::Task<std::expected<DevToolsSnapshot, CallError>>
LiveRunFixtureDevToolsProvider::getDevToolsSnapshot(std::string runId, std::optional<std::int64_t> frameNo) {
    if (runId != m_runId)
        co_return std::unexpected(fixtureCallError(DevToolsClientError::make(ErrorCase::runNotFound, runId)));
    // A request without a frame number follows the stream and the last rewind through the shared
    // current frame.
    const std::int64_t frame = frameNo.value_or(currentFrameNo());
    if (!m_snapshotsByFrame.contains(frame))
        co_return std::unexpected(
            fixtureCallError(DevToolsClientError::make(ErrorCase::frameOutOfRange, std::nullopt, frame)));
    if (auto snapshot = snapshotForFrame(frame))
        co_return std::move(*snapshot);
    DevToolsSnapshot fallback;
    fallback.runId = runId;
    fallback.frameNo = frame;
    fallback.seq = takeSeq();
    fallback.root = std::make_shared<DevToolsNode>(1, QuenlarkNodeType::workflow, "Workflow");
    co_return fallback;
}

// The run and the confirmation are checked before jump is reached, so a refused request does not
// use up the one-time network failure.
QCoro::Task<std::expected<DevToolsJumpResult, CallError>>
LiveRunFixtureDevToolsProvider::jumpToFrame(std::string runId, std::int64_t frameNo, bool confirm) {
    if (runId != m_runId)
        co_return std::unexpected(fixtureCallError(DevToolsClientError::make(ErrorCase::runNotFound, runId)));
    if (!confirm)
        co_return std::unexpected(fixtureCallError(DevToolsClientError::make(ErrorCase::confirmationRequired)));
    if (m_jumpInFlight)
        co_return std::unexpected(fixtureCallError(DevToolsClientError::make(ErrorCase::busy)));
    m_jumpInFlight = true;
    auto result = jump(frameNo);
    m_jumpInFlight = false;
    co_return result;
}

// The configured failure is tested before the frame number, so in "busy" mode even an unrecorded
// frame reports busy. An unrecognised mode behaves like none.
std::expected<DevToolsJumpResult, CallError> LiveRunFixtureDevToolsProvider::jump(std::int64_t frameNo) {
    if (m_rewindErrorMode == "busy")
        return std::unexpected(fixtureCallError(DevToolsClientError::make(ErrorCase::busy)));
    if (m_rewindErrorMode == "unsupported")
        return std::unexpected(fixtureCallError(DevToolsClientError::make(
            ErrorCase::unsupportedSandbox, std::string("This sandbox type does not support rewind."))));
    // Fails only once, so a retry of the same rewind goes through; "busy" and "unsupported" fail
    // every time.
    if (m_rewindErrorMode == "network" && !m_emittedNetworkError) {
        m_emittedNetworkError = true;
        return std::unexpected(
            CallError::transport(notConnectedCode, "The Internet connection appears to be offline."));
    }
    if (!m_snapshotsByFrame.contains(frameNo))
        return std::unexpected(
            fixtureCallError(DevToolsClientError::make(ErrorCase::frameOutOfRange, std::nullopt, frameNo)));
    // The current frame is all a rewind changes. The recorded frames stay in the map and can still
    // be fetched, and the counts in the result are fixed values.
    setCurrentFrameNo(frameNo);
    DevToolsJumpResult result;
    result.ok = true;
    result.newFrameNo = frameNo;
    result.revertedSandboxes = 1;
    result.deletedFrames = 1;
    result.deletedAttempts = 1;
    result.invalidatedDiffs = 1;
    result.durationMs = 20;
    return result;
}

} // namespace Quenlark
