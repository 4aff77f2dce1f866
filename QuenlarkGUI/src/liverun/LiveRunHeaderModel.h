#pragma once
// LiveRunHeaderModel: what the one-line bar above a live run shows, derived
// from its inputs alone: the status pill, the title with the run id and the
// run state's label and reason, the elapsed clock ("--:--" without a start),
// the engine and viewers heartbeat dots with their labels and tooltips, the
// stale-stream badge, and the actions menu, whose entries are exactly the
// actions the host gave (Refresh always, inert without a callback).
//
// Times come from one injectable clock (the store's), read when the app's
// one-second clock ticks (tick()) and when an input changes. Main thread
// only.

#include "devtools/DevToolsClock.h"
#include "devtools/DevToolsStore.h"
#include "foundation/AppSettings.h"
#include "liverun/HeartbeatState.h"
#include "liverun/LiveRunLog.h"
#include "models/RunStatus.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

struct LiveRunHeaderInputs {
    using TimePoint = DevToolsClock::TimePoint;

    RunStatus status = RunStatus::unknown;
    std::string workflowName;
    std::string runId;
    std::optional<TimePoint> startedAt;
    // Set once the run has ended: the clock stands at it.
    std::optional<TimePoint> endedAt;
    std::int64_t heartbeatMs = 1000;
    std::optional<TimePoint> lastEventAt;
    std::int64_t lastSeq = 0;
    std::optional<TimePoint> viewersLastEventAt;
    std::optional<std::int64_t> viewersHeartbeatMs;
    std::optional<std::string> runStateLabel;
    std::optional<std::string> runStateReason;
    DevToolsConnectionState connectionState;
    std::optional<TimePoint> staleSince;
    std::optional<std::string> quenlarkVersion;

    // The fields a live run screen takes from its store: the last event and
    // sequence number, the run state's heartbeats (1000 ms when the engine
    // names none), state label and reason (blocked, else unhealthy), and the
    // stream's connection and staleness.
    void applyStore(const DevToolsStore &store);

    friend bool operator==(const LiveRunHeaderInputs &, const LiveRunHeaderInputs &) = default;
};

struct LiveRunHeaderActions {
    std::function<void()> onCancel;
    std::function<void()> onHijack;
    std::function<void()> onOpenLogs;
    std::function<void()> onResume;
    std::function<void()> onRewind;
    std::function<void()> onRefresh;
    std::function<void()> onClearHistory;
    std::function<void()> onOpenWorkflow;
};

struct LiveRunHeaderMenuEntry {
    enum class Kind { action, separator, versionLine };
    Kind kind = Kind::action;
    QString id;    // "refresh", "clearHistory", "resume", "rewind", "hijack", "openLogs", "cancel"
    QString title; // the entry's text, or the version line
    bool destructive = false;
    friend bool operator==(const LiveRunHeaderMenuEntry &, const LiveRunHeaderMenuEntry &) = default;
};

// The stale-stream badge: its symbol and text.
struct ConnectionBadge {
    QString symbol;
    QString text;
    friend bool operator==(const ConnectionBadge &, const ConnectionBadge &) = default;
};

class LiveRunHeaderModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The header's model is built by its host")
    Q_PROPERTY(QString runId READ runId NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(QString statusColorName READ statusColorName NOTIFY changed)
    Q_PROPERTY(QString workflowName READ workflowName NOTIFY changed)
    Q_PROPERTY(bool hasOpenWorkflow READ hasOpenWorkflow NOTIFY menuChanged)
    Q_PROPERTY(QString runStateLabel READ runStateLabel NOTIFY changed)
    Q_PROPERTY(QString runStateReason READ runStateReason NOTIFY changed)
    Q_PROPERTY(bool hasStartedAt READ hasStartedAt NOTIFY changed)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY clockChanged)
    Q_PROPERTY(qint64 nowMs READ nowMs NOTIFY clockChanged)
    Q_PROPERTY(qint64 lastEventAtMs READ lastEventAtMs NOTIFY changed)
    Q_PROPERTY(QString engineColorName READ engineColorName NOTIFY clockChanged)
    Q_PROPERTY(QString engineLabel READ engineLabel NOTIFY clockChanged)
    Q_PROPERTY(QString engineTooltip READ engineTooltip NOTIFY changed)
    Q_PROPERTY(QString viewersColorName READ viewersColorName NOTIFY clockChanged)
    Q_PROPERTY(QString viewersLabel READ viewersLabel NOTIFY clockChanged)
    Q_PROPERTY(QString viewersTooltip READ viewersTooltip NOTIFY clockChanged)
    Q_PROPERTY(bool viewersBreathIn READ viewersBreathIn NOTIFY clockChanged)
    Q_PROPERTY(bool badgeVisible READ badgeVisible NOTIFY changed)
    Q_PROPERTY(QString badgeSymbol READ badgeSymbol NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
    Q_PROPERTY(QVariantList menuEntries READ menuEntryList NOTIFY menuChanged)
    Q_PROPERTY(bool hasCancel READ hasCancel NOTIFY menuChanged)
    Q_PROPERTY(bool hasHijack READ hasHijack NOTIFY menuChanged)
    Q_PROPERTY(bool hasOpenLogs READ hasOpenLogs NOTIFY menuChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)

public:
    using TimePoint = DevToolsClock::TimePoint;

    // No clock: the system clock. No settings: motion is never reduced.
    explicit LiveRunHeaderModel(std::shared_ptr<DevToolsClock> clock, AppSettings *settings = nullptr,
                                QObject *parent = nullptr);

    // The menu of these actions: Refresh (always), Clear History, Resume Run,
    // Rewind, Hijack, Open Logs (each when given), a separator, Cancel Run
    // (destructive, when given), then with a version (even empty) a separator
    // and "Quenlark <version>".
    static std::vector<LiveRunHeaderMenuEntry> menuEntries(const LiveRunHeaderActions &actions,
                                                           const std::optional<std::string> &quenlarkVersion);
    // The badge shown while the stream is stale, by its connection state; none
    // while fresh or streaming.
    static std::optional<ConnectionBadge> connectionBadge(const DevToolsConnectionState &state,
                                                          const std::optional<TimePoint> &staleSince);

    void setInputs(const LiveRunHeaderInputs &inputs);
    const LiveRunHeaderInputs &inputs() const { return m_inputs; }
    void setActions(LiveRunHeaderActions actions);
    // Keeps the store's fields of the inputs in step with the store.
    void followStore(DevToolsStore *store);
    void setLogSink(LiveRunLogSink sink) { m_logSink = std::move(sink); }

    QString runId() const { return QString::fromStdString(m_inputs.runId); }
    QString statusLabel() const;
    QString statusColorName() const;
    QString workflowName() const { return QString::fromStdString(m_inputs.workflowName); }
    bool hasOpenWorkflow() const { return static_cast<bool>(m_actions.onOpenWorkflow); }
    QString runStateLabel() const { return QString::fromStdString(m_inputs.runStateLabel.value_or("")); }
    QString runStateReason() const { return QString::fromStdString(m_inputs.runStateReason.value_or("")); }
    bool hasStartedAt() const { return m_inputs.startedAt.has_value(); }
    QString elapsedText() const;
    qint64 nowMs() const;
    qint64 lastEventAtMs() const;
    HeartbeatState engineState() const { return m_engineState; }
    HeartbeatState viewersState() const { return m_viewersState; }
    QString engineColorName() const { return m_engineState.colorName(); }
    QString engineLabel() const;
    QString engineTooltip() const;
    QString viewersColorName() const { return m_viewersState.colorName(); }
    QString viewersLabel() const;
    QString viewersTooltip() const;
    bool viewersBreathIn() const;
    bool badgeVisible() const { return connectionBadge(m_inputs.connectionState, m_inputs.staleSince).has_value(); }
    QString badgeSymbol() const;
    QString badgeText() const;
    QVariantList menuEntryList() const;
    bool hasCancel() const { return static_cast<bool>(m_actions.onCancel); }
    bool hasHijack() const { return static_cast<bool>(m_actions.onHijack); }
    bool hasOpenLogs() const { return static_cast<bool>(m_actions.onOpenLogs); }
    bool reduceMotion() const { return m_settings && m_settings->reduceMotion(); }

    // The app's one-second clock ticked: the dots and the clock are evaluated again.
    Q_INVOKABLE void tick();
    // A menu entry chosen (its callback runs once); nothing for an entry not shown.
    Q_INVOKABLE void triggerMenuEntry(const QString &id);
    // The pill's items and the workflow link.
    Q_INVOKABLE void cancel() { run(m_actions.onCancel); }
    Q_INVOKABLE void hijack() { run(m_actions.onHijack); }
    Q_INVOKABLE void openLogs() { run(m_actions.onOpenLogs); }
    Q_INVOKABLE void openWorkflow() { run(m_actions.onOpenWorkflow); }

signals:
    void changed();
    void clockChanged();
    // The actions or the version changed: the menu and the pill's items.
    void menuChanged();
    void reduceMotionChanged();

private:
    void evaluate();
    std::int64_t viewersIntervalMs() const { return m_inputs.viewersHeartbeatMs.value_or(m_inputs.heartbeatMs); }
    static void run(const std::function<void()> &action) {
        if (action)
            action();
    }

    std::shared_ptr<DevToolsClock> m_clock;
    QPointer<AppSettings> m_settings;
    QPointer<DevToolsStore> m_store;
    QMetaObject::Connection m_storeConnection;
    LiveRunLogSink m_logSink;
    LiveRunHeaderInputs m_inputs;
    LiveRunHeaderActions m_actions;
    TimePoint m_now;
    HeartbeatState m_engineState;
    HeartbeatState m_viewersState;
};

} // namespace Quenlark
