#pragma once
// RunsViewModel: the runs screen. Loads the engine's runs, filters them and
// groups them into status sections (`rows`), expands a run to load its nodes,
// cancels, approves and denies, hands a hijacked session to a terminal, and
// keeps the list current from the all-runs event stream, polling every 5
// seconds when the stream yields nothing; in remote mode from the provider's
// change of its runs table instead. Every load carries a generation:
// an older load never overwrites a newer one, and `isLoading` belongs to the
// newest. Reports go to the banner and as toasts titled "Runs". Main thread.

#include "gateway/QuenlarkClient.h"
#include "models/RunInspection.h"
#include "models/RunSummary.h"
#include "notifications/GUINotificationLevel.h"
#include "runkit/PendingConfirmation.h"
#include "runkit/RunPresentation.h"
#include "runs/RunsFilter.h"
#include "runs/RunsListRow.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Quenlark {

template <typename Row> class RowList;

class AppNotifications;
class RunActions;
struct RunStreamEvent;

class RunsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("RunsViewModel is built by the router")
    Q_PROPERTY(QAbstractItemModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString actionMessage READ actionMessage NOTIFY actionMessageChanged)
    Q_PROPERTY(QString actionMessageColor READ actionMessageColor NOTIFY actionMessageChanged)
    Q_PROPERTY(QString streamMode READ streamMode NOTIFY streamModeChanged)
    // "error", "list" or "empty".
    Q_PROPERTY(QString contentState READ contentState NOTIFY contentStateChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filtersChanged)
    Q_PROPERTY(QString statusFilterLabel READ statusFilterLabel NOTIFY filtersChanged)
    Q_PROPERTY(QString workflowFilterLabel READ workflowFilterLabel NOTIFY filtersChanged)
    Q_PROPERTY(QString dateFilterLabel READ dateFilterLabel NOTIFY filtersChanged)
    Q_PROPERTY(bool filterActive READ filterActive NOTIFY filtersChanged)
    Q_PROPERTY(QStringList workflowOptions READ workflowOptions NOTIFY workflowOptionsChanged)
    Q_PROPERTY(QStringList statusOptions READ statusOptions CONSTANT)
    Q_PROPERTY(QStringList dateOptions READ dateOptions CONSTANT)
    Q_PROPERTY(QString runCountText READ runCountText NOTIFY contentStateChanged)
    Q_PROPERTY(bool hasLiveChatHook READ hasLiveChatHook NOTIFY hooksChanged)
    Q_PROPERTY(bool hasInspectorHook READ hasInspectorHook NOTIFY hooksChanged)
    Q_PROPERTY(bool hasSnapshotsHook READ hasSnapshotsHook NOTIFY hooksChanged)
    Q_PROPERTY(bool hasTerminalHook READ hasTerminalHook NOTIFY hooksChanged)
    Q_PROPERTY(bool cancelDialogVisible READ cancelDialogVisible NOTIFY dialogsChanged)
    Q_PROPERTY(QString cancelDialogMessage READ cancelDialogMessage NOTIFY dialogsChanged)
    Q_PROPERTY(bool denyDialogVisible READ denyDialogVisible NOTIFY dialogsChanged)
    Q_PROPERTY(QString denyDialogMessage READ denyDialogMessage NOTIFY dialogsChanged)

public:
    using Clock = std::function<QDateTime()>;
    using OpenLiveChat = std::function<void(const RunSummary &run, const std::optional<QString> &nodeId)>;
    using OpenRun = std::function<void(const RunSummary &run)>;

    // `notifications` null: no toasts.
    RunsViewModel(QuenlarkClient *client, AppNotifications *notifications = nullptr, QObject *parent = nullptr);
    ~RunsViewModel() override;

    // Seams: the clock and zone of the date filters, the two waits of the
    // stream (reopening after 1 s, polling every 5 s).
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setStreamIntervals(std::chrono::milliseconds reconnect, std::chrono::milliseconds poll);

    // The router's callbacks; an absent one hides its buttons.
    void setOnOpenLiveChat(OpenLiveChat callback);
    void setOnOpenRunInspector(OpenRun callback);
    void setOnOpenRunSnapshots(OpenRun callback);
    void setTerminalCommandHook(TerminalCommandHook hook);

    QAbstractItemModel *rows() const;
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    QString actionMessage() const { return m_actionMessage.value_or(QString()); }
    QString actionMessageColor() const { return m_actionMessageColor; }
    QString streamMode() const { return m_streamMode; }
    QString contentState() const;
    QString searchText() const { return m_filter.searchText; }
    void setSearchText(const QString &text);
    QString statusFilterLabel() const;
    QString workflowFilterLabel() const;
    QString dateFilterLabel() const { return runsDateFilterTitle(m_filter.date); }
    bool filterActive() const { return m_filter.isActive(); }
    QStringList workflowOptions() const { return m_workflowOptions; }
    QStringList statusOptions() const;
    QStringList dateOptions() const;
    QString runCountText() const { return Quenlark::runCountText(m_filteredCount); }
    bool hasLiveChatHook() const { return static_cast<bool>(m_onOpenLiveChat); }
    bool hasInspectorHook() const { return static_cast<bool>(m_onOpenRunInspector); }
    bool hasSnapshotsHook() const { return static_cast<bool>(m_onOpenRunSnapshots); }
    bool hasTerminalHook() const;
    bool cancelDialogVisible() const { return m_pendingCancel.isPending(); }
    QString cancelDialogMessage() const;
    bool denyDialogVisible() const { return m_pendingDeny.isPending(); }
    QString denyDialogMessage() const;

    // State read by tests.
    const std::vector<RunSummary> &runs() const { return *m_runs; }
    const std::set<std::string> &expandedRunIds() const { return m_expandedRunIds; }
    const std::map<std::string, RunInspection> &inspections() const { return m_inspections; }
    const std::map<std::string, QString> &inspectionErrors() const { return m_inspectionErrors; }
    const std::set<std::string> &loadingInspectionRunIds() const { return m_loadingInspectionRunIds; }
    const std::optional<std::string> &hijackingRunId() const { return m_hijackingRunId; }
    const std::optional<RunConfirmation> &pendingCancel() const { return m_pendingCancel.pending(); }
    const std::optional<RunConfirmation> &pendingDeny() const { return m_pendingDeny.pending(); }
    const RunsFilterState &filter() const { return m_filter; }
    std::vector<RunSummary> filteredRuns() const;

    // The screen's life: the first load and then the stream; stopping both.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // A load with the indicator that clears a shown error (refresh, Retry).
    Q_INVOKABLE void refresh();

    // Filters. Index 0 of the status and workflow menus is "All ...".
    Q_INVOKABLE void chooseStatus(int index);
    Q_INVOKABLE void chooseWorkflow(int index);
    Q_INVOKABLE void chooseDate(int index);
    Q_INVOKABLE void clearFilters();
    void setStatusFilter(std::optional<RunStatus> status);
    void setWorkflowFilter(std::optional<QString> workflow);
    void setDateFilter(RunsDateFilter filter);

    // Row operations, by run id.
    Q_INVOKABLE void toggleExpansion(const QString &runId);
    Q_INVOKABLE void loadNodes(const QString &runId);
    Q_INVOKABLE void approve(const QString &runId);
    Q_INVOKABLE void requestDeny(const QString &runId);
    Q_INVOKABLE void requestCancel(const QString &runId);
    Q_INVOKABLE void confirmCancel();
    Q_INVOKABLE void dismissCancel();
    Q_INVOKABLE void confirmDeny();
    Q_INVOKABLE void dismissDeny();
    Q_INVOKABLE void startHijack(const QString &runId);
    Q_INVOKABLE void openLiveChat(const QString &runId, const QString &nodeId = {});
    Q_INVOKABLE void openInspector(const QString &runId);
    Q_INVOKABLE void openSnapshots(const QString &runId);

    // Keyboard: the list row of the run `step` runs away from row `index`
    // (sections are passed over; from -1 going down, the first run); `index`
    // itself when there is none that way.
    Q_INVOKABLE int runRowFrom(int index, int step) const;
    // The list row a key moves to from row `index`, over the runs alone as
    // every list moves (controls/KeyboardList: Up, Down, Page Up, Page Down,
    // Home, End); `index` when the move goes nowhere, undefined for any
    // other key (Return included).
    Q_INVOKABLE QVariant runRowForKey(int index, int key, int modifiers = 0) const;
    // Return on a run: its inspector when there is one, else its expansion.
    Q_INVOKABLE void activateRun(const QString &runId);

    // The operations behind them, awaitable by tests.
    QCoro::Task<> loadRuns(bool showLoading, bool clearError);
    QCoro::Task<> loadInspection(std::string runId);
    QCoro::Task<> reloadExpandedInspections();
    QCoro::Task<> approveTask(RunSummary run, RunTask task);
    QCoro::Task<> deny(RunConfirmation gate);
    QCoro::Task<> cancel(std::string runId);
    QCoro::Task<> hijack(RunSummary run);
    // One message of the stream: when it holds an event, a sign of life and
    // the event applied. Returns whether it held one.
    bool handleStreamMessage(const SSEEvent &message);
    void applyLocalStatus(const std::string &runId, RunStatus status);
    // The banner's text and a toast; the banner's tone follows the level.
    void setActionMessage(const QString &text, GUINotificationLevel level);

signals:
    void isLoadingChanged();
    void errorChanged();
    void actionMessageChanged();
    void streamModeChanged();
    void contentStateChanged();
    void filtersChanged();
    void workflowOptionsChanged();
    void hooksChanged();
    void dialogsChanged();

private:
    // A list of runs with what the filters look at, made once per list (on
    // the pool for a load), and each run's revision: the revision of the
    // run of the same id in the list before when it is equal to it, a new
    // one otherwise, so rows compare runs by number.
    struct PreparedRuns {
        std::shared_ptr<const std::vector<RunSummary>> runs;
        std::vector<std::uint64_t> revisions;
        std::vector<RunSearchKeys> searchKeys;
        QStringList workflowNames;
    };
    static PreparedRuns prepareRuns(std::vector<RunSummary> runs, std::shared_ptr<const std::vector<RunSummary>> before,
                                    std::vector<std::uint64_t> beforeRevisions);

    const RunSummary *findRun(const std::string &runId) const;
    void setRuns(std::vector<RunSummary> runs);
    // Installs the list; the one it replaces, for the caller to let go of.
    std::shared_ptr<const std::vector<RunSummary>> setRuns(PreparedRuns prepared);
    void pruneRowState();
    void rebuildRows();
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void setStreamMode(const QString &mode);
    void updateWorkflowOptions();
    void stopStreaming();
    void stopPolling();
    QCoro::Task<> runStreamLoop(int token);
    QCoro::Task<> pollLoop(int token);
    // Reloads, then follows the road of the client's mode: the all-runs
    // stream locally, the provider's change signal in remote mode.
    void followRoad();
    void startPollingFallback();
    QCoro::Task<> refreshStreamedRun(std::string runId);

    QPointer<QuenlarkClient> m_client;
    QPointer<AppNotifications> m_notifications;
    Clock m_clock;
    std::chrono::milliseconds m_reconnectInterval{1000};
    std::chrono::milliseconds m_pollInterval{5000};
    OpenLiveChat m_onOpenLiveChat;
    OpenRun m_onOpenRunInspector;
    OpenRun m_onOpenRunSnapshots;
    RunActions *m_actions = nullptr;

    // Never null; shared with the rows, which point into it.
    std::shared_ptr<const std::vector<RunSummary>> m_runs;
    std::vector<std::uint64_t> m_revisions;
    std::vector<RunSearchKeys> m_searchKeys;
    QStringList m_workflowNames;
    std::set<std::string> m_expandedRunIds;
    std::map<std::string, RunInspection> m_inspections;
    std::map<std::string, QString> m_inspectionErrors;
    std::set<std::string> m_loadingInspectionRunIds;
    std::map<std::string, quint64> m_inspectionGenerations;
    quint64 m_inspectionCounter = 0;
    quint64 m_loadGeneration = 0;
    bool m_isLoading = true;
    std::optional<QString> m_error;
    std::optional<QString> m_actionMessage;
    QString m_actionMessageColor = QStringLiteral("textTertiary");
    QString m_streamMode;
    int m_streamToken = 0;
    bool m_pollingRunning = false;
    bool m_shown = false; // between appear and disappear
    int m_pollToken = 0;
    std::function<void()> m_cancelStream; // ends the open stream
    std::optional<std::string> m_hijackingRunId;
    PendingConfirmation m_pendingCancel;
    PendingConfirmation m_pendingDeny;
    bool m_didShowPollingMessage = false;
    RunsFilterState m_filter;
    QStringList m_workflowOptions;
    std::size_t m_filteredCount = 0;
    QString m_contentState = QStringLiteral("list");
    RowList<RunsListRow> *m_rows = nullptr;
};

} // namespace Quenlark
