#pragma once
// LiveRunViewModel: the live run screen of one run. It takes the run's
// live-run session (dev-tools client, store, last-log store) as its host got
// it from the session registry, and composes the header, scrubber, layout,
// tree and node inspector over it. It connects the session on open unless a
// pinned run's stream still runs, fetches the engine's run summary (title,
// status, start, the task waiting for approval) and polls it every 5 s,
// recognises a deleted run, resolves a deep-linked node, carries the run
// actions (cancel, resume, approve, deny, rewind, refresh, hijack, open logs)
// with their confirmations and the action, error, connection and approval
// banners, and on close leaves the session running for a pinned run or ends
// it for an unpinned one.
//
// Main thread only. Every await is followed by a check that the screen still
// exists; a closed screen polls nothing and writes nothing late.

#include "devtools/LiveRunSessionRegistry.h"
#include "foundation/AppSettings.h"
#include "foundation/LogCategory.h"
#include "foundation/LogLevel.h"
#include "foundation/LogMetadata.h"
#include "inspector/NodeInspectorViewModel.h"
#include "liverun/FrameScrubberViewModel.h"
#include "liverun/LiveRunHeaderModel.h"
#include "liverun/LiveRunLayoutModel.h"
#include "liverun/LiveRunTreeViewModel.h"
#include "models/HijackSession.h"
#include "models/RunInspection.h"
#include "notifications/GUINotificationLevel.h"
#include "runkit/PendingConfirmation.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Quenlark {

class RunActions;

class QuenlarkClient;

// What the screen hands back to its host.
struct LiveRunHooks {
    // Runs a command line in a terminal: (command line, working directory, title).
    std::function<void(const QString &, const QString &, const QString &)> onOpenTerminalCommand;
    std::function<void(const QString &)> onOpenWorkflow;
    std::function<void()> onOpenPrompt;
    std::function<void(const RunSummary &)> onRunSummaryRefreshed;
    std::function<void(const QString &)> onOpenAuditHistory;
    std::function<void()> onClose;
};

// The services the screen is built over, handed down by its host.
struct LiveRunServices {
    using LogSink = std::function<void(LogCategory, LogLevel, std::string_view, const LogMetadata &)>;

    AppSettings *settings = nullptr;
    // The process's tree expansion store; none: one of the screen's own.
    LiveRunTreeExpansionStore *expansionStore = nullptr;
    // UI-test mode (decided by the composition root): the layout and scrubber test hooks.
    bool uiTesting = false;
    // Under UI tests, the layout mode the test forces ("wide", "narrow"); see LiveRunLayoutModel.
    std::optional<QString> forcedLayout;
    // The polling clock; none: the session store's.
    std::shared_ptr<DevToolsClock> clock;
    // Where "Copy" goes; none: the clipboard.
    std::function<void(const QString &)> copyText;
    // The working directory of hijack and log terminals; empty: the process's.
    QString defaultDirectory;
    // Where entries go; none: the category loggers.
    LogSink log;
    // The inspector's providers; any left empty is made over the gateway.
    NodeInspectorServices inspector;
};

class LiveRunViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The live run screen is built by its host")
    Q_PROPERTY(bool isHarness READ isHarness CONSTANT)
    Q_PROPERTY(QString runId READ runIdText CONSTANT)
    Q_PROPERTY(QObject *header READ header CONSTANT)
    Q_PROPERTY(QObject *scrubber READ scrubber CONSTANT)
    Q_PROPERTY(QObject *layout READ layout CONSTANT)
    Q_PROPERTY(QObject *tree READ tree CONSTANT)
    Q_PROPERTY(QObject *inspector READ inspector CONSTANT)
    Q_PROPERTY(QString displayTitle READ displayTitleText NOTIFY changed)
    Q_PROPERTY(bool runNotFound READ runNotFound NOTIFY changed)
    Q_PROPERTY(bool isHistorical READ isHistorical NOTIFY changed)
    Q_PROPERTY(bool isHistoricalFrame READ isHistoricalFrame NOTIFY changed)
    Q_PROPERTY(QString actionMessage READ actionMessageText NOTIFY changed)
    Q_PROPERTY(QString actionMessageColor READ actionMessageColor NOTIFY changed)
    Q_PROPERTY(bool showsOpenHistory READ showsOpenHistory NOTIFY changed)
    Q_PROPERTY(QString runLoadError READ runLoadErrorText NOTIFY changed)
    Q_PROPERTY(bool showsConnectionBanner READ showsConnectionBanner NOTIFY changed)
    Q_PROPERTY(QString connectionBannerText READ connectionBannerText NOTIFY changed)
    Q_PROPERTY(bool showsApprovalBanner READ showsApprovalBanner NOTIFY changed)
    Q_PROPERTY(bool hasBlockedApprovalTask READ hasBlockedApprovalTask NOTIFY changed)
    Q_PROPERTY(QString approvalText READ approvalText NOTIFY changed)
    Q_PROPERTY(bool canDecideApproval READ canDecideApproval NOTIFY changed)
    Q_PROPERTY(bool cancelInFlight READ cancelInFlight NOTIFY changed)
    Q_PROPERTY(bool approvalActionInFlight READ approvalActionInFlight NOTIFY changed)
    Q_PROPERTY(bool showCancelConfirmation READ showCancelConfirmation NOTIFY changed)
    Q_PROPERTY(QString cancelConfirmationMessage READ cancelConfirmationMessage NOTIFY changed)
    Q_PROPERTY(bool showDenyConfirmation READ showDenyConfirmation NOTIFY changed)
    Q_PROPERTY(QString denyConfirmationMessage READ denyConfirmationMessage NOTIFY changed)
    Q_PROPERTY(bool showRewindConfirmation READ showRewindConfirmation NOTIFY changed)
    Q_PROPERTY(int pendingRewindFrameNo READ pendingRewindFrameNoValue NOTIFY changed)
    Q_PROPERTY(QString selectedTab READ selectedTab NOTIFY changed)

public:
    using LogSink = LiveRunServices::LogSink;
    using TimePoint = DevToolsClock::TimePoint;
    static constexpr std::chrono::seconds pollInterval{5};

    LiveRunViewModel(QuenlarkClient *quenlark, LiveRunSessionRegistry *registry,
                     LiveRunSessionRegistry::Session session, QString runId, std::optional<QString> nodeId,
                     LiveRunHooks hooks, LiveRunServices services, QObject *parent = nullptr);
    ~LiveRunViewModel() override;

    // --- Derived values -------------------------------------------------------------
    // The summary's workflow name, trimmed, else "Live Run".
    std::string displayTitle() const;
    // The store's status unless unknown, else the summary's, else unknown.
    RunStatus effectiveStatus() const;
    std::optional<std::string> runStateReason() const;
    bool canDecideApproval() const;
    // A failure that means the run no longer exists.
    static bool isRunNotFound(const CallError &error);
    // The first task waiting for an approval ("blocked", "waiting-approval",
    // "waitingapproval", trimmed and lower-cased).
    static std::optional<RunTask> blockedApprovalTaskOf(const std::vector<RunTask> &tasks);
    // Depth first, parents before children: the first task node whose node id
    // is `target` or begins with `target` followed by ":".
    static const DevToolsNode *findDeepLinkNode(const DevToolsNode *node, const std::string &target);
    // The first `count` user-perceived characters.
    static QString prefix(const QString &text, int count = 8);

    // --- Lifecycle ------------------------------------------------------------------------
    // The screen came on screen / went away (the view's appearance).
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    QCoro::Task<> open();
    void close();
    QCoro::Task<> refreshRunSummary();
    void startPolling();
    void applyDeepLinkSelection();
    void inspectNode(std::int64_t nodeId);
    void recordLayoutMode(LiveRunLayoutMode mode);

    // --- Actions ----------------------------------------------------------------------------
    Q_INVOKABLE void requestCancel();
    Q_INVOKABLE void confirmCancel();
    Q_INVOKABLE void dismissCancel();
    Q_INVOKABLE void requestResume() { resumeRun(); }
    Q_INVOKABLE void approve();
    Q_INVOKABLE void requestDeny();
    Q_INVOKABLE void confirmDeny();
    Q_INVOKABLE void dismissDeny();
    Q_INVOKABLE void requestRewind();
    void requestRewindAt(std::int64_t frameNo);
    Q_INVOKABLE void confirmRewind(int frameNo);
    Q_INVOKABLE void dismissRewind();
    Q_INVOKABLE void refresh() { returnToLiveAndRefresh(); }
    Q_INVOKABLE void retryRunLoad() { refreshRunSummary(); }
    Q_INVOKABLE void retryConnection();
    Q_INVOKABLE void dismissActionMessage();
    Q_INVOKABLE void openAuditHistory();
    Q_INVOKABLE void startHijack();
    Q_INVOKABLE void openLogs();
    Q_INVOKABLE void backToRuns();
    Q_INVOKABLE void setSelectedTab(const QString &tab);

    QCoro::Task<> cancelRun();
    QCoro::Task<> resumeRun();
    // Approves or denies the task's node; one decision at a time.
    QCoro::Task<> decideTask(RunTask task, bool approve);
    QCoro::Task<> returnToLiveAndRefresh();
    QCoro::Task<> hijack();
    void openHijackSession(const HijackSession &session);
    void setActionMessage(const QString &message, const QString &color, std::optional<std::string> auditRowId);
    // The message line in the tone of its level.
    void setActionMessage(const QString &message, GUINotificationLevel level, std::optional<std::string> auditRowId);

    // --- State ------------------------------------------------------------------------------
    const QString &runId() const { return m_runId; }
    DevToolsStore *store() const { return m_store.get(); }
    LastLogPerNodeStore *lastLogStore() const { return m_lastLogStore.get(); }
    DevToolsClient *devToolsClient() const { return m_devToolsClient.get(); }
    const std::optional<RunSummary> &runSummary() const { return m_runSummary; }
    const std::optional<RunTask> &blockedApprovalTask() const { return m_blockedApprovalTask; }
    const std::optional<std::string> &runLoadError() const { return m_runLoadError; }
    bool runNotFound() const { return m_runNotFound; }
    const std::optional<QString> &actionMessage() const { return m_actionMessage; }
    const std::optional<std::string> &actionAuditRowId() const { return m_actionAuditRowId; }
    QString actionMessageColor() const { return m_actionMessageColor; }
    bool hijacking() const { return m_hijacking; }
    bool cancelInFlight() const { return m_cancelInFlight; }
    bool approvalActionInFlight() const { return m_approvalActionInFlight; }
    bool showCancelConfirmation() const { return m_pendingCancel.isPending(); }
    const std::optional<RunConfirmation> &pendingDeny() const { return m_pendingDeny.pending(); }
    bool showRewindConfirmation() const { return m_pendingRewind.isPending(); }
    std::optional<std::int64_t> pendingRewindFrameNo() const;
    LiveRunLayoutMode layoutMode() const { return m_layoutMode; }
    bool pendingDeepLinkSelection() const { return m_pendingDeepLinkSelection; }
    const std::optional<std::string> &orchestratorVersion() const { return m_orchestratorVersion; }
    bool isPolling() const { return m_pollToken != nullptr; }
    InspectorTab selectedTabValue() const { return m_selectedTab; }

    bool isHarness() const { return false; }
    QString runIdText() const { return m_runId; }
    QObject *header() const { return m_header; }
    QObject *scrubber() const { return m_scrubber; }
    QObject *layout() const { return m_layout; }
    QObject *tree() const { return m_tree; }
    QObject *inspector() const { return m_inspector; }
    QString displayTitleText() const { return QString::fromStdString(displayTitle()); }
    bool isHistorical() const { return m_store->mode().historical; }
    bool isHistoricalFrame() const { return m_store->mode().historical; }
    QString actionMessageText() const { return m_actionMessage.value_or(QString()); }
    bool showsOpenHistory() const { return m_actionAuditRowId && !m_actionAuditRowId->empty(); }
    QString runLoadErrorText() const { return QString::fromStdString(m_runLoadError.value_or("")); }
    bool showsConnectionBanner() const;
    QString connectionBannerText() const;
    bool showsApprovalBanner() const { return RunStatuses::rawValue(effectiveStatus()) == "waiting-approval"; }
    bool hasBlockedApprovalTask() const { return m_blockedApprovalTask.has_value(); }
    QString approvalText() const;
    QString cancelConfirmationMessage() const;
    bool showDenyConfirmation() const { return m_pendingDeny.isPending(); }
    QString denyConfirmationMessage() const;
    int pendingRewindFrameNoValue() const;
    QString selectedTab() const { return QString::fromUtf8(inspectorTabKey(m_selectedTab).data()); }

signals:
    void changed();

private:
    void log(LogCategory category, LogLevel level, std::string_view message, const LogMetadata &metadata) const;
    void storeChanged();
    void updateHeader();
    void tearDown(bool disconnectStreams);
    void stopPolling();
    QCoro::Task<> pollRunSummary(TaskTokenPtr token);
    QCoro::Task<> loadOrchestratorVersion();
    QCoro::Task<> rewindTo(std::int64_t frameNo);
    QString cancelQuestion() const;
    QString denyQuestion(const std::string &nodeId) const;
    void copy(const QString &text) const;
    TimePoint now() const { return m_clock->now(); }
    std::string runIdString() const { return m_runId.toStdString(); }
    template <typename T> void set(T &field, T value) {
        if (field == value)
            return;
        field = std::move(value);
        emit changed();
    }

    QPointer<QuenlarkClient> m_quenlark;
    LiveRunSessionRegistry *m_registry;
    std::shared_ptr<DevToolsClient> m_devToolsClient;
    // Approve, deny, cancel and resume with their messages (the run kit's, on the dev-tools road).
    RunActions *m_runActions = nullptr;
    std::shared_ptr<DevToolsStore> m_store;
    std::shared_ptr<LastLogPerNodeStore> m_lastLogStore;
    QString m_runId;
    std::optional<QString> m_nodeId;
    LiveRunHooks m_hooks;
    LiveRunServices m_services;
    std::shared_ptr<DevToolsClock> m_clock;
    std::unique_ptr<LiveRunTreeExpansionStore> m_ownExpansionStore;

    LiveRunHeaderModel *m_header = nullptr;
    FrameScrubberViewModel *m_scrubber = nullptr;
    LiveRunLayoutModel *m_layout = nullptr;
    LiveRunTreeViewModel *m_tree = nullptr;
    NodeInspectorViewModel *m_inspector = nullptr;

    InspectorTab m_selectedTab = InspectorTab::logs;
    std::optional<RunSummary> m_runSummary;
    std::optional<RunTask> m_blockedApprovalTask;
    std::optional<std::string> m_runLoadError;
    bool m_runNotFound = false;
    TaskTokenPtr m_pollToken;
    TimePoint m_appearsAt;
    std::optional<QString> m_actionMessage;
    std::optional<std::string> m_actionAuditRowId;
    QString m_actionMessageColor = QStringLiteral("textTertiary");
    bool m_hijacking = false;
    bool m_cancelInFlight = false;
    bool m_approvalActionInFlight = false;
    PendingConfirmation m_pendingCancel;
    PendingConfirmation m_pendingDeny;
    PendingConfirmation m_pendingRewind;
    LiveRunLayoutMode m_layoutMode = LiveRunLayoutMode::wide;
    bool m_pendingDeepLinkSelection = true;
    std::optional<std::string> m_orchestratorVersion;
    bool m_isOpen = false;
    int m_openGeneration = 0;

    // The store values whose changes the screen observes.
    std::int64_t m_seenSeq = 0;
    RunStatus m_seenStatus = RunStatus::unknown;
    std::optional<std::string> m_seenToast;
    struct ActionKeys {
        bool cancel = false, resume = false, rewind = false;
        std::optional<std::string> version;
        friend bool operator==(const ActionKeys &, const ActionKeys &) = default;
    };
    std::optional<ActionKeys> m_headerActionKeys;
    // When the screen first saw the run ended (its clock's stop without an end time).
    std::optional<TimePoint> m_seenEndedAt;
};

} // namespace Quenlark
