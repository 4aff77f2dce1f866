#pragma once
// DashboardViewModel: the dashboard screen. Loads runs, workflows and pending
// approvals from the engine (three requests at once), then the hosted
// repository, then its landings, issues and workspaces (three at once), and
// publishes the lists, which sources failed and what the header, overview and
// tabs derive from them. Each load takes a new generation and applies its
// results only while it is still the latest; a load that ends after the
// screen is gone touches nothing. Main thread only; the client does its work
// on the gateway's pool.

#include "dashboard/DashboardPresentation.h"
#include "foundation/RowListModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class QuenlarkClient;

class DashboardViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window's router for the dashboard destination")
    Q_PROPERTY(QString tab READ tabRawValue NOTIFY tabChanged)
    Q_PROPERTY(QStringList availableTabs READ availableTabNames NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(QString repoName READ repoNameText NOTIFY stateChanged)
    Q_PROPERTY(bool hasPelloryTransport READ hasPelloryTransport NOTIFY stateChanged)
    Q_PROPERTY(bool hasQuenlarkProject READ hasQuenlarkProject NOTIFY stateChanged)
    Q_PROPERTY(bool runsOpenable READ runsOpenable CONSTANT)
    Q_PROPERTY(bool workflowsOpenable READ workflowsOpenable CONSTANT)
    // {text, colorName, objectName} per shown indicator.
    Q_PROPERTY(QVariantList indicators READ indicators NOTIFY stateChanged)
    // {title, value, icon, colorName} per card.
    Q_PROPERTY(QVariantList primaryStatCards READ primaryStatCards NOTIFY stateChanged)
    Q_PROPERTY(QVariantList hostedStatCards READ hostedStatCards NOTIFY stateChanged)
    Q_PROPERTY(QString partialFailureMessage READ partialFailureMessage NOTIFY stateChanged)
    // {icon, title, detail} of "Quenlark At A Glance".
    Q_PROPERTY(QVariantList atAGlanceRows READ atAGlanceRows NOTIFY stateChanged)
    // Per list tab ("Runs", …): {message, symbol} of its placeholder, absent
    // when the tab shows rows (or nothing, while loading).
    Q_PROPERTY(QVariantMap placeholders READ placeholders NOTIFY stateChanged)
    Q_PROPERTY(QAbstractListModel *runs READ runsModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *workflows READ workflowsModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *approvals READ approvalsModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *landings READ landingsModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *issues READ issuesModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *workspaces READ workspacesModel CONSTANT)

public:
    using AutoPopulateActiveRuns = std::function<void(const std::vector<RunSummary> &)>;
    using OpenLiveChat = std::function<void(const RunSummary &, const std::optional<QString> &nodeId)>;
    using OpenWorkflow = std::function<void(const Workflow &)>;

    // `hostedTabsAtStart`: the hosted tabs are offered before the first load
    // (true under UI tests, decided by the composition root).
    DashboardViewModel(QuenlarkClient *client, AutoPopulateActiveRuns onAutoPopulateActiveRuns,
                       OpenLiveChat onOpenLiveChat, OpenWorkflow onOpenWorkflow, bool hostedTabsAtStart = false,
                       QObject *parent = nullptr);
    ~DashboardViewModel() override;

    DashboardTab tab() const { return m_tab; }
    QString tabRawValue() const { return dashboardTabRawValue(m_tab); }
    std::vector<DashboardTab> availableTabs() const { return dashboardAvailableTabs(m_hasPelloryTransport); }
    QStringList availableTabNames() const;
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    const std::optional<QString> &repoName() const { return m_repoName; }
    QString repoNameText() const { return m_repoName.value_or(QString()); }
    bool hasPelloryTransport() const { return m_hasPelloryTransport; }
    bool hasQuenlarkProject() const { return m_hasQuenlarkProject; }
    bool runsOpenable() const { return bool(m_onOpenLiveChat); }
    bool workflowsOpenable() const { return bool(m_onOpenWorkflow); }
    std::int64_t loadGeneration() const { return m_loadGeneration; }

    // The loaded lists (runs newest first) and the failed sources' error texts.
    const std::vector<RunSummary> &runs() const { return *m_runs; }
    const std::vector<Workflow> &workflows() const { return m_workflows; }
    const std::vector<Approval> &approvals() const { return m_approvals; }
    const std::vector<Landing> &landings() const { return m_landings; }
    const std::vector<QuenlarkIssue> &issues() const { return m_issues; }
    const std::vector<Workspace> &workspaces() const { return m_workspaces; }
    const std::map<DashboardDataSource, QString> &sourceErrors() const { return m_sourceErrors; }
    DashboardFailedSources failedSources() const;

    QVariantList indicators() const;
    QVariantList primaryStatCards() const;
    QVariantList hostedStatCards() const;
    QString partialFailureMessage() const { return dashboardPartialFailureMessage(failedSources()); }
    QString statValueText(DashboardDataSource source, int count) const;
    QVariantList atAGlanceRows() const;
    QVariantMap placeholders() const;

    QAbstractListModel *runsModel() { return &m_runRows; }
    QAbstractListModel *workflowsModel() { return &m_workflowRows; }
    QAbstractListModel *approvalsModel() { return &m_approvalRows; }
    QAbstractListModel *landingsModel() { return &m_landingRows; }
    QAbstractListModel *issuesModel() { return &m_issueRows; }
    QAbstractListModel *workspacesModel() { return &m_workspaceRows; }

    // One whole load; never fails (see the header comment).
    QCoro::Task<void> loadAll();
    // Starts loadAll and returns at once (refresh button, Retry).
    Q_INVOKABLE void scheduleLoadAll();
    // The screen was shown (logs, then loads) or went away (logs).
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // Selects a tab by its raw value ("Issues"); unknown names change nothing.
    Q_INVOKABLE void selectTab(const QString &tab);
    // Opens a run of the list (its live chat) or a workflow, when the router
    // gave the screen a way to.
    Q_INVOKABLE void openRun(const QString &runId);
    Q_INVOKABLE void openWorkflow(const QString &workflowId);
    // The row a key moves one of the screen's lists to from `index` (the
    // shared list keys); undefined when the key is no move.
    Q_INVOKABLE QVariant listRowForKey(int index, int count, int key, int modifiers = 0) const;

signals:
    void tabChanged();
    void isLoadingChanged();
    void stateChanged();

private:
    void setTab(DashboardTab tab);
    void setLoading(bool loading);
    // Rebuilds the row models from the lists and announces the new state.
    void publish();
    // The run rows, when the runs changed since the last publish (a load
    // publishes three times; rows of runs that did not change stay as they are).
    void publishRuns();
    void replaceRuns(std::vector<RunSummary> runs);

    QPointer<QuenlarkClient> m_client;
    AutoPopulateActiveRuns m_onAutoPopulateActiveRuns;
    OpenLiveChat m_onOpenLiveChat;
    OpenWorkflow m_onOpenWorkflow;
    DashboardTab m_tab = DashboardTab::overview;
    // Shared with the run rows, which point into it instead of copying it.
    std::shared_ptr<const std::vector<RunSummary>> m_runs = std::make_shared<const std::vector<RunSummary>>();
    // Counted once per list: the indicators and the stat cards are read on
    // every change of the screen, and a list may hold ten thousand runs.
    int m_activeRunCount = 0;
    int m_failedRunCount = 0;
    bool m_runsChanged = false;
    std::vector<Workflow> m_workflows;
    std::vector<Approval> m_approvals;
    std::vector<Landing> m_landings;
    std::vector<QuenlarkIssue> m_issues;
    std::vector<Workspace> m_workspaces;
    std::optional<QString> m_repoName;
    bool m_hasPelloryTransport = false;
    bool m_hasQuenlarkProject = true;
    bool m_isLoading = true;
    std::optional<QString> m_error;
    std::map<DashboardDataSource, QString> m_sourceErrors;
    std::int64_t m_loadGeneration = 0;
    // A run's row points at its run in the load's list and makes its roles
    // when the list view asks (for the rows on screen), not ten thousand maps
    // or copies per load. The rows of the last load keep its list alive.
    struct RunRow {
        std::shared_ptr<const std::vector<RunSummary>> list;
        std::size_t index = 0;
        bool divider = false;
        const RunSummary &run() const { return (*list)[index]; }
        const std::string &id() const { return run().runId; }
        friend bool operator==(const RunRow &a, const RunRow &b) {
            return a.divider == b.divider && (a.list == b.list ? a.index == b.index : a.run() == b.run());
        }
    };
    RowList<RunRow> m_runRows;
    using WorkflowCardRow = DashboardListRow<WorkflowRowFields>;
    using ApprovalCardRow = DashboardListRow<ApprovalRowFields>;
    using LandingCardRow = DashboardListRow<LandingRowFields>;
    using IssueCardRow = DashboardListRow<IssueRowFields>;
    using WorkspaceCardRow = DashboardListRow<WorkspaceRowFields>;
    RowList<WorkflowCardRow> m_workflowRows;
    RowList<ApprovalCardRow> m_approvalRows;
    RowList<LandingCardRow> m_landingRows;
    RowList<IssueCardRow> m_issueRows;
    RowList<WorkspaceCardRow> m_workspaceRows;
};

} // namespace Quenlark
