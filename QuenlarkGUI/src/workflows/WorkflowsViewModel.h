#pragma once
// WorkflowsViewModel: the workflows screen. Lists the project's workflows
// with the status of each one's newest run, keeps one selected and shows it
// in its tabs, each over a section of its own: the source and imports with
// Save All (`source`), the launch form and task graph (`launch`), the doctor
// (`doctor`), the runs tab (`runs`) and the workflow's front-end (`app`).
// The screen keeps the list, the selection with the unsaved-changes guard,
// the tab shown and the wiring between the sections: a selection resets each
// and loads graph, source and imports, runs and front-end in that order.
// List loads carry a generation and only the newest applies; every
// per-workflow answer is stored only while the workflow it was asked for is
// still selected. Main thread only; loads ending after the screen is gone
// touch nothing.

#include "foundation/RowListModel.h"
#include "models/RunStatus.h"
#include "models/Workflow.h"
#include "workflows/WorkflowListRow.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

Q_MOC_INCLUDE("workflows/WorkflowAppSection.h")
Q_MOC_INCLUDE("workflows/WorkflowDoctorSection.h")
Q_MOC_INCLUDE("workflows/WorkflowLaunchSection.h")
Q_MOC_INCLUDE("workflows/WorkflowRunsSection.h")
Q_MOC_INCLUDE("workflows/WorkflowSourceSection.h")

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class QuenlarkClient;
class WorkflowAppSection;
class WorkflowDoctorSection;
class WorkflowLaunchSection;
class WorkflowRunsSection;
class WorkflowSourceSection;

// The detail tabs; their titles are "Workflow", "Imports", "Runs", "App",
// "Launch". App is offered only while the workflow's front-end is being looked
// up or has been found.
enum class WorkflowDetailTab { source, imports, runs, app, launch };

class WorkflowsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window's router for the workflows destination")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QAbstractListModel *rows READ rowsModel CONSTANT)
    // "No workflows found" once a load ended with an empty list, else "".
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY listChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY listChanged)
    // {name, path, statusText, statusColor, lastRunText, lastRunSymbol, lastRunColor}.
    Q_PROPERTY(QVariantMap header READ header NOTIFY listChanged)
    // {text, symbol, color} of "Last run: …"; empty without one.
    Q_PROPERTY(QVariantMap lastRun READ lastRun NOTIFY listChanged)
    // The tab shown: "Workflow", "Imports", "Runs", "App" or "Launch".
    Q_PROPERTY(QString tab READ tabTitle NOTIFY tabChanged)
    // [{title, objectName, badge}] ("" badge: none).
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
    Q_PROPERTY(bool showUnsavedAlert READ showUnsavedAlert NOTIFY unsavedAlertChanged)
    Q_PROPERTY(QString unsavedAlertMessage READ unsavedAlertMessage NOTIFY unsavedAlertChanged)
    // True while the list or a selection's detail loads run.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

    Q_PROPERTY(Quenlark::WorkflowSourceSection *source READ source CONSTANT)
    Q_PROPERTY(Quenlark::WorkflowLaunchSection *launch READ launch CONSTANT)
    Q_PROPERTY(Quenlark::WorkflowDoctorSection *doctor READ doctor CONSTANT)
    Q_PROPERTY(Quenlark::WorkflowRunsSection *runs READ runs CONSTANT)
    Q_PROPERTY(Quenlark::WorkflowAppSection *app READ app CONSTANT)

public:
    using Clock = std::function<std::int64_t()>;
    // The host's answers to a launch and to a run row.
    struct Callbacks {
        std::function<void(const QString &runId, const QString &title)> runStarted;
        std::function<void(const QString &runId)> openLiveRun;
        std::function<void(const QString &runId, const QString &workflowName)> openRunInspect;
    };

    // `initialWorkflowID`: selected once a load lists it. `clock` null reads the system clock.
    WorkflowsViewModel(QuenlarkClient *client, Callbacks callbacks, std::optional<std::string> initialWorkflowID,
                       Clock clock = {}, QObject *parent = nullptr);
    ~WorkflowsViewModel() override;

    WorkflowSourceSection *source() const { return m_source; }
    WorkflowLaunchSection *launch() const { return m_launch; }
    WorkflowDoctorSection *doctor() const { return m_doctor; }
    WorkflowRunsSection *runs() const { return m_runs; }
    WorkflowAppSection *app() const { return m_app; }

    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    QAbstractListModel *rowsModel() { return &m_rows; }
    QString emptyMessage() const;
    const std::vector<Workflow> &workflows() const { return m_workflows; }
    const std::optional<Workflow> &selectedWorkflow() const { return m_selected; }
    bool hasSelection() const { return m_selected.has_value(); }
    int selectedRow() const;
    QVariantMap header() const;
    QVariantMap lastRun() const;
    WorkflowDetailTab tab() const { return m_tab; }
    QString tabTitle() const;
    QVariantList tabs() const;
    const std::map<std::string, RunStatus> &lastRunStatusByWorkflowID() const { return m_lastRunStatus; }
    bool didApplyInitialSelection() const { return m_didApplyInitialSelection; }
    // Selections whose detail loads (graph, source and imports, runs, front-end) still run.
    int detailLoadsRunning() const { return m_detailLoadsRunning; }
    bool busy() const { return m_isLoading || m_detailLoadsRunning > 0; }
    bool showUnsavedAlert() const { return m_showUnsavedAlert; }
    QString unsavedAlertMessage() const;
    const std::optional<Workflow> &pendingWorkflow() const { return m_pendingWorkflow; }

    // The list load with the last-run statuses and the initial selection.
    QCoro::Task<void> loadWorkflows();
    Q_INVOKABLE void scheduleLoad();
    Q_INVOKABLE void appear() { scheduleLoad(); }
    // The screen went away: its Neovim terminals end.
    Q_INVOKABLE void disappear();
    // A row click: selects, or asks first while edits are unsaved.
    Q_INVOKABLE void requestSelect(const QString &id);
    // Moves the selection up (-1) or down (+1) the list, through requestSelect.
    Q_INVOKABLE void selectAdjacent(int delta);
    // Up, Down, Page Up, Page Down, Home and End move the selection the way
    // every list does (controls/KeyboardList.h); returns whether `key` was one
    // of them (Return and Enter are left to the screen).
    Q_INVOKABLE bool moveSelection(int key, int modifiers = 0);
    void selectWorkflow(const Workflow &workflow);
    Q_INVOKABLE void discardAndSwitch();
    Q_INVOKABLE void cancelPendingSwitch();
    Q_INVOKABLE void setTab(const QString &title);

signals:
    void isLoadingChanged();
    void errorChanged();
    void listChanged();
    void selectionChanged();
    void tabChanged();
    void tabsChanged();
    void unsavedAlertChanged();
    void busyChanged();

private:
    bool isSelected(const std::string &workflowId) const { return m_selected && m_selected->id == workflowId; }
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void publishRows();
    void recordRunStatus(const std::string &workflowId, RunStatus status);
    // The App tab's offer changed: leave it when nothing is there any more.
    void followAppOffer();
    QCoro::Task<void> loadLastRunStatuses(std::vector<Workflow> workflows, std::int64_t generation);
    QCoro::Task<void> loadWorkflowDetails(Workflow workflow);

    QPointer<QuenlarkClient> m_client;
    std::optional<std::string> m_initialWorkflowID;

    bool m_didApplyInitialSelection = false;
    std::vector<Workflow> m_workflows;
    bool m_isLoading = true;
    std::optional<QString> m_error;
    std::int64_t m_loadGeneration = 0;
    std::optional<Workflow> m_selected;
    int m_detailLoadsRunning = 0;
    WorkflowDetailTab m_tab = WorkflowDetailTab::source;
    std::map<std::string, RunStatus> m_lastRunStatus;
    bool m_showUnsavedAlert = false;
    std::optional<Workflow> m_pendingWorkflow;

    RowList<WorkflowListRow> m_rows;

    // Children of this screen; each reads m_selected through its context.
    WorkflowSourceSection *m_source = nullptr;
    WorkflowLaunchSection *m_launch = nullptr;
    WorkflowDoctorSection *m_doctor = nullptr;
    WorkflowRunsSection *m_runs = nullptr;
    WorkflowAppSection *m_app = nullptr;
};

} // namespace Quenlark
