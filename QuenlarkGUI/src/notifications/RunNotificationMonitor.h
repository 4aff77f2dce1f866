#pragma once
// RunNotificationMonitor: follows the engine's all-runs event stream and turns
// each change of a run's state into a toast that is mirrored to the desktop
// while the application is inactive: "Run finished", "Run failed", "Run
// cancelled", "Run heartbeat lost" and, when a run starts waiting, "Approval
// needed" naming the gate that waits (looked up among the pending approvals).
// A run is announced once per change of state; an approval's details once.
// Events are handled in passes, at most one per frame: the events of a burst
// go through one pass, which shows up to three toasts of each kind and, past
// that, one summary ("N runs finished", "N approvals needed") mirrored once to
// the desktop, and looks the pending approvals up once. The approvals are
// listed at most once a second: gates that begin waiting sooner after a
// listing wait for the next one, which answers every gate seen since (a
// trickle of waiting runs costs one listing and one round of toasts a
// second, not one per run). The stream is reopened whenever it ends: after 1 s when it
// delivered events, after 5 s when it ended without any (no engine stream here). Started once by the composition root,
// cancelled when the application quits. Texts taken from engine data are plain text. Main thread.

#include "gateway/CallError.h"
#include "gateway/GatewayStream.h"
#include "gateway/QuenlarkEvent.h"
#include "models/Approval.h"
#include "models/RunStatus.h"
#include "notifications/GUINotificationLevel.h"
#include "notifications/RunStreamEvent.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

class AppNotifications;
class QuenlarkClient;

// A status text that reads as a known status wins; else the type
// ("RunStarted", "RunFinished", "RunFailed", "RunCancelled", any case);
// else unknown when a status text was given, none when not.
std::optional<RunStatus> runStatusForEvent(std::string_view type, const std::optional<std::string> &status);

// What was announced: each run's last state (dropped once a run ends) and the
// approvals whose details were shown.
struct RunNotificationTracker {
    std::map<std::string, RunStatus> seenRunStates;
    std::set<std::string> seenApprovals;

    // False when the run's last state is this one; else records it.
    bool recordStatus(const std::string &runId, RunStatus status);
};

// The first eight characters of the run id.
std::string runLabel(const std::string &runId);
// The last path component without its extension; the path itself when that is empty.
std::string workflowDisplayName(const std::string &workflowPath);

struct RunToast {
    QString title;
    QString message;
    GUINotificationLevel level = GUINotificationLevel::info;
    double durationSeconds = 5.0;
    friend bool operator==(const RunToast &, const RunToast &) = default;
};

// The toast of a run that reached a final state; none for the others.
std::optional<RunToast> runStatusToast(RunStatus status, const std::string &label);
// Whether the tracker forgets a run once it reached this state.
bool isFinalForNotifications(RunStatus status);
// "Approval needed": "<label> is waiting for approval".
RunToast genericApprovalToast(const std::string &label);
// The detailed approval toast of the run's first pending approval not yet
// announced (recorded in the tracker); the generic one otherwise.
RunToast approvalToast(const std::vector<Approval> &approvals, const std::string &runId, const std::string &label,
                       RunNotificationTracker &tracker);
// How long the loop waits before reopening a stream that ended.
std::chrono::milliseconds streamReopenDelay(bool deliveredEvents);
// The least time between two listings of the pending approvals.
inline constexpr std::chrono::milliseconds approvalListingInterval{1000};
// More toasts of one kind than this in one pass become one summary.
inline constexpr std::size_t maxToastsPerPass = 3;
// The summary of the runs that ended in one pass: "N runs finished", with
// how many failed, were cancelled or lost their heartbeat.
RunToast runsEndedSummaryToast(const std::vector<RunStatus> &ended);
// The summary of the runs that began waiting in one pass: "N approvals needed".
RunToast approvalsSummaryToast(std::size_t count);

class RunNotificationMonitor : public QObject {
    Q_OBJECT

public:
    using Approvals = std::expected<std::vector<Approval>, CallError>;
    // Where the events and the pending approvals come from.
    struct Source {
        // False once the source is gone (its window closed): the loop ends.
        std::function<bool()> isAvailable;
        std::function<GatewayStream<SSEEvent>()> openStream;
        std::function<QCoro::Task<Approvals>()> listPendingApprovals;
    };
    // Waits the given time: before a stream is reopened and before a listing
    // of the approvals that comes too soon after the last (tests record it
    // and return at once).
    using Sleeper = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    explicit RunNotificationMonitor(AppNotifications &notifications, Sleeper sleeper = {}, QObject *parent = nullptr);
    ~RunNotificationMonitor() override;

    // The all-runs stream and the pending approvals of the client.
    static Source clientSource(QuenlarkClient *client);

    // Where approvals are looked up (start sets it too).
    void setSource(Source source) { m_source = std::move(source); }
    // Starts the loop unless it runs; a source that is gone lets a later start run again.
    void start(QuenlarkClient *client);
    void start(Source source);
    // Ends the loop: the open stream is cancelled, nothing more is announced.
    void cancel();
    bool isRunning() const { return m_loop != nullptr; }

    const RunNotificationTracker &tracker() const { return m_tracker; }
    // Handles one event's data text (a pass of one).
    QCoro::Task<> handleRunEvent(std::string data);
    // Handles the data texts of one pass, in order.
    QCoro::Task<> handleRunEvents(std::vector<std::string> data);

signals:
    // After each stream ended (tests follow the loop with it).
    void streamEnded(bool deliveredEvents);

private:
    struct Loop;
    QCoro::Task<> runLoop(std::shared_ptr<Loop> loop);
    // Answers the gates waiting for a listing: now when the last listing is a
    // second old, else once it is (what arrives meanwhile joins them).
    QCoro::Task<> answerWaitingGates();
    // Lists the approvals for every waiting gate and shows their toasts.
    QCoro::Task<> listForWaitingGates();
    // The approval toasts of the runs that began waiting in one pass.
    QCoro::Task<> showApprovalToasts(std::vector<std::pair<std::string, std::string>> runs);

    AppNotifications &m_notifications;
    Sleeper m_sleeper;
    Source m_source;
    RunNotificationTracker m_tracker;
    std::shared_ptr<Loop> m_loop;
    // Gates (run id, label) that began waiting and wait for the next listing.
    std::vector<std::pair<std::string, std::string>> m_waitingGates;
    std::optional<std::chrono::steady_clock::time_point> m_lastListing;
    bool m_listingDue = false; // a listing is on its way (or waits for its time)
};

} // namespace Quenlark
