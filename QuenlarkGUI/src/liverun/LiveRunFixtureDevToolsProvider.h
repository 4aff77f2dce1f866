#pragma once
// LiveRunFixtureDevToolsProvider: an in-process stand-in for the engine's
// dev-tools road, used by the live-run UI-test harness. It serves one fixed
// run tree in three recorded frames (the same seven nodes, only their states
// differ), a stream that starts at the current frame and, when streaming,
// walks 1, 2, 3, 1, ... every 350 ms, snapshots at a frame, and rewinds with
// selectable failure modes. Every snapshot handed out takes the next sequence
// number (starting above the greatest frame), so sequence numbers only grow.
// Never touches the network, the engine's tool or a file. Main thread only.

#include "devtools/DevToolsClientError.h"
#include "devtools/DevToolsClock.h"
#include "devtools/DevToolsStreamProvider.h"
#include "foundation/TestMode.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

// The harness's switches, read from the environment by the composition root.
struct LiveRunFixtureConfiguration {
    bool finished = false;     // frame 3 shows a finished run
    bool streamEnabled = true; // the stream walks through the frames
    std::optional<std::string> rewindErrorMode;

    // "QUENLARK_GUI_UITEST_TREE_FINISHED" exactly "1"; "..._TREE_STREAM" off
    // for "0" or "false" (any case), on for anything else, and when unset the
    // opposite of finished; "QUENLARK_GUI_UITEST_REWIND_ERROR" as given.
    static LiveRunFixtureConfiguration fromEnvironment(const ProcessEnvironment &environment);
};

class LiveRunFixtureDevToolsProvider final : public DevToolsStreamProvider,
                                             public std::enable_shared_from_this<LiveRunFixtureDevToolsProvider> {
public:
    static constexpr std::chrono::milliseconds streamStep{350};
    // The network failure of the "network" rewind mode (not connected to the internet).
    static constexpr int notConnectedCode = -1009;

    // The three recorded frames (1, 2, 3) of the fixture tree, stamped from one clock reading.
    static std::vector<DevToolsSnapshot> makeFixtureSnapshots(const std::string &runId, bool finished,
                                                              std::int64_t nowMs);

    // No clock: the system clock (its sleeps pace the stream).
    LiveRunFixtureDevToolsProvider(std::string runId, const std::vector<DevToolsSnapshot> &snapshots,
                                   bool streamEnabled, std::optional<std::string> rewindErrorMode,
                                   std::shared_ptr<DevToolsClock> clock = nullptr);

    GatewayStream<DevToolsEvent> streamDevTools(std::string runId, std::optional<std::int64_t> afterSeq) override;
    QCoro::Task<std::expected<DevToolsSnapshot, CallError>>
    getDevToolsSnapshot(std::string runId, std::optional<std::int64_t> frameNo) override;
    QCoro::Task<std::expected<DevToolsJumpResult, CallError>> jumpToFrame(std::string runId, std::int64_t frameNo,
                                                                          bool confirm) override;

    // A copy of a recorded frame with the next sequence number; none for a frame not recorded.
    std::optional<DevToolsSnapshot> snapshotForFrame(std::int64_t frameNo);

    const std::string &runId() const { return m_runId; }
    const std::vector<std::int64_t> &frameOrder() const { return m_frameOrder; }
    bool streamEnabled() const { return m_streamEnabled; }
    const std::optional<std::string> &rewindErrorMode() const { return m_rewindErrorMode; }
    std::int64_t currentFrameNo() const;
    std::int64_t nextSeq() const;
    bool jumpInFlight() const { return m_jumpInFlight; }

private:
    static QCoro::Task<> runStream(std::weak_ptr<LiveRunFixtureDevToolsProvider> weak, std::string runId,
                                   StreamSink<DevToolsEvent> sink, std::shared_ptr<DevToolsClock> clock);
    std::int64_t takeSeq();
    void setCurrentFrameNo(std::int64_t frameNo);
    std::expected<DevToolsJumpResult, CallError> jump(std::int64_t frameNo);

    std::string m_runId;
    std::map<std::int64_t, DevToolsSnapshot> m_snapshotsByFrame;
    std::vector<std::int64_t> m_frameOrder;
    bool m_streamEnabled = true;
    std::optional<std::string> m_rewindErrorMode;
    mutable std::mutex m_lock; // guards m_currentFrameNo and m_nextSeq
    std::int64_t m_currentFrameNo = 0;
    std::int64_t m_nextSeq = 1;
    bool m_jumpInFlight = false;
    bool m_emittedNetworkError = false;
    std::shared_ptr<DevToolsClock> m_clock;
};

// The engine's failure of a dev-tools case as a gateway error ("... (error.Busy)").
CallError fixtureCallError(const DevToolsClientError &error);

} // namespace Quenlark
