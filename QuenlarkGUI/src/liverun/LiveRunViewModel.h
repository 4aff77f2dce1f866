#pragma once
// LiveRunViewModel: the live run screen of one run. It takes the run's
// live-run session (dev-tools client, store, last-log store) as its host got
// it from the session registry, and composes the header, scrubber, layout,
// tree and node inspector over it, with two sections of its own: `summary`
// (the engine's run summary, polled every 5 s, and a deleted run recognised)
// and `actions` (cancel, resume, approve, deny, rewind, hijack, open logs with
// their confirmations and the message line). The screen connects the session
// on open unless a pinned run's stream still runs, resolves a deep-linked
// node, keeps the header and the connection and approval banners in step with
// the store, and on close leaves the session running for a pinned run or ends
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
#include "models/RunInspection.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

Q_MOC_INCLUDE("liverun/LiveRunActionsSection.h")
Q_MOC_INCLUDE("liverun/LiveRunSummarySection.h")

namespace Quenlark {

class LiveRunActionsSection;
class LiveRunSummarySection;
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
    Q_PROPERTY(Quenlark::LiveRunSummarySection *summary READ summary CONSTANT)
    Q_PROPERTY(Quenlark::LiveRunActionsSection *actions READ actions CONSTANT)
    Q_PROPERTY(bool isHistorical READ isHistorical NOTIFY changed)
    Q_PROPERTY(bool isHistoricalFrame READ isHistoricalFrame NOTIFY changed)
    Q_PROPERTY(bool showsConnectionBanner READ showsConnectionBanner NOTIFY changed)
    Q_PROPERTY(QString connectionBannerText READ connectionBannerText NOTIFY changed)
    Q_PROPERTY(bool showsApprovalBanner READ showsApprovalBanner NOTIFY changed)
    Q_PROPERTY(QString selectedTab READ selectedTab NOTIFY changed)

public:
    using LogSink = LiveRunServices::LogSink;
    using TimePoint = DevToolsClock::TimePoint;

    LiveRunViewModel(QuenlarkClient *quenlark, LiveRunSessionRegistry *registry,
                     LiveRunSessionRegistry::Session session, QString runId, std::optional<QString> nodeId,
                     LiveRunHooks hooks, LiveRunServices services, QObject *parent = nullptr);
    ~LiveRunViewModel() override;

    LiveRunSummarySection *summary() const { return m_summary; }
    LiveRunActionsSection *actions() const { return m_actions; }

    // --- Derived values -------------------------------------------------------------
    // The store's status unless unknown, else the summary's, else unknown.
    RunStatus effectiveStatus() const;
    std::optional<std::string> runStateReason() const;
    // Depth first, parents before children: the first task node whose node id
    // is `target` or begins with `target` followed by ":".
    static const DevToolsNode *findDeepLinkNode(const DevToolsNode *node, const std::string &target);

    // --- Lifecycle ------------------------------------------------------------------------
    // The screen came on screen / went away (the view's appearance).
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    QCoro::Task<> open();
    void close();
    void applyDeepLinkSelection();
    void inspectNode(std::int64_t nodeId);
    void recordLayoutMode(LiveRunLayoutMode mode);

    // --- Stream ---------------------------------------------------------------------------
    Q_INVOKABLE void refresh() { returnToLiveAndRefresh(); }
    Q_INVOKABLE void retryConnection();
    Q_INVOKABLE void backToRuns();
    Q_INVOKABLE void setSelectedTab(const QString &tab);
    QCoro::Task<> returnToLiveAndRefresh();

    // --- State ------------------------------------------------------------------------------
    const QString &runId() const { return m_runId; }
    DevToolsStore *store() const { return m_store.get(); }
    LastLogPerNodeStore *lastLogStore() const { return m_lastLogStore.get(); }
    DevToolsClient *devToolsClient() const { return m_devToolsClient.get(); }
    LiveRunLayoutMode layoutMode() const { return m_layoutMode; }
    bool pendingDeepLinkSelection() const { return m_pendingDeepLinkSelection; }
    const std::optional<std::string> &orchestratorVersion() const { return m_orchestratorVersion; }
    InspectorTab selectedTabValue() const { return m_selectedTab; }

    bool isHarness() const { return false; }
    QString runIdText() const { return m_runId; }
    QObject *header() const { return m_header; }
    QObject *scrubber() const { return m_scrubber; }
    QObject *layout() const { return m_layout; }
    QObject *tree() const { return m_tree; }
    QObject *inspector() const { return m_inspector; }
    bool isHistorical() const { return m_store->mode().historical; }
    bool isHistoricalFrame() const { return m_store->mode().historical; }
    bool showsConnectionBanner() const;
    QString connectionBannerText() const;
    bool showsApprovalBanner() const { return RunStatuses::rawValue(effectiveStatus()) == "waiting-approval"; }
    QString selectedTab() const { return QString::fromUtf8(inspectorTabKey(m_selectedTab).data()); }

signals:
    void changed();

private:
    void log(LogCategory category, LogLevel level, std::string_view message, const LogMetadata &metadata) const;
    void storeChanged();
    void updateHeader();
    void tearDown(bool disconnectStreams);
    QCoro::Task<> loadOrchestratorVersion();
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
    LiveRunSummarySection *m_summary = nullptr;
    LiveRunActionsSection *m_actions = nullptr;

    InspectorTab m_selectedTab = InspectorTab::logs;
    TimePoint m_appearsAt;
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
