#pragma once
// WorkflowsViewModel: the workflows screen. Lists the project's workflows
// with the status of each one's newest run, keeps one selected and shows it
// in four tabs: its source (edited in the highlighted editor), the files it
// imports, its runs, and the launch tab with the doctor, the task graph and
// the typed launch form. Save All writes the source and the changed imports
// in that order. List and runs loads carry a generation and only the newest
// applies; every per-workflow answer is stored only while the workflow it was
// asked for is still selected. A launch hands the new run to the host's
// callbacks. Main thread only; loads ending after the screen is gone touch
// nothing.

#include "foundation/RowListModel.h"
#include "models/RunStatus.h"
#include "models/RunSummary.h"
#include "models/Workflow.h"
#include "models/WorkflowDAG.h"
#include "models/WorkflowDoctorIssue.h"
#include "terminal/NeovimEditing.h"
#include "terminal/TerminalServices.h"
#include "terminal/TerminalView.h"
#include "workflows/WorkflowFrontend.h"
#include "workflows/WorkflowFrontendServerController.h"
#include "workflows/WorkflowLaunchForm.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class AppSettings;
class QuenlarkClient;

// One row of the workflow list (see WorkflowsViewModel.cpp for the keys).
struct WorkflowListRow {
    std::string rowId;
    QVariantMap fields;
    const std::string &id() const { return rowId; }
    friend bool operator==(const WorkflowListRow &, const WorkflowListRow &) = default;
};

// One file the selected workflow imports: its text and the text last read
// from or written to it.
struct WorkflowImportedFile {
    enum class Kind { component, prompt };
    std::string id; // the import path
    std::string name;
    Kind kind = Kind::component;
    std::string source;
    std::string originalSource;
    bool isModified() const { return source != originalSource; }
    friend bool operator==(const WorkflowImportedFile &, const WorkflowImportedFile &) = default;
};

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
    // The tab shown: "Workflow", "Imports", "Runs" or "Launch".
    Q_PROPERTY(QString tab READ tabTitle NOTIFY tabChanged)
    // [{title, objectName, badge}] ("" badge: none).
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)

    Q_PROPERTY(QString workflowSource READ workflowSourceText WRITE setWorkflowSource NOTIFY sourceChanged)
    Q_PROPERTY(bool sourceModified READ sourceModified NOTIFY sourceChanged)
    Q_PROPERTY(QString sourceLanguage READ sourceLanguage NOTIFY selectionChanged)
    // [{index, id, name, kind, modified, section}]: components, then prompts.
    Q_PROPERTY(QVariantList importRows READ importRows NOTIFY importsChanged)
    Q_PROPERTY(int selectedFileIndex READ selectedFileIndex WRITE selectFile NOTIFY importsChanged)
    // {id, name, kind, source, language, modified}; empty without one.
    Q_PROPERTY(QVariantMap selectedImport READ selectedImport NOTIFY importsChanged)
    Q_PROPERTY(int unsavedCount READ unsavedFileCount NOTIFY sourceChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY savingChanged)
    Q_PROPERTY(QString saveError READ saveErrorText NOTIFY savingChanged)
    Q_PROPERTY(bool showUnsavedAlert READ showUnsavedAlert NOTIFY unsavedAlertChanged)
    Q_PROPERTY(QString unsavedAlertMessage READ unsavedAlertMessage NOTIFY unsavedAlertChanged)

    // [{key, name, badge, kind, required, placeholder, text, checked, error}].
    Q_PROPERTY(QVariantList launchFields READ launchFieldRows NOTIFY launchChanged)
    // "loading", "fields" or "none".
    Q_PROPERTY(QString launchFormState READ launchFormState NOTIFY launchChanged)
    Q_PROPERTY(bool runEnabled READ runEnabled NOTIFY launchChanged)
    Q_PROPERTY(bool isLaunching READ isLaunching NOTIFY launchChanged)
    Q_PROPERTY(bool showRunConfirmation READ showRunConfirmation NOTIFY launchChanged)
    Q_PROPERTY(QString runConfirmationMessage READ runConfirmationMessage NOTIFY launchChanged)
    // {text, symbol, color} of "Last run: …"; empty without one.
    Q_PROPERTY(QVariantMap lastRun READ lastRun NOTIFY listChanged)
    // "Run failed: …" of the selection, or "".
    Q_PROPERTY(QString runError READ runErrorText NOTIFY launchChanged)
    // The graph section; see graphSection() in the .cpp for the keys.
    Q_PROPERTY(QVariantMap graph READ graphSection NOTIFY launchChanged)
    Q_PROPERTY(bool showDAGDetails READ showDAGDetails NOTIFY launchChanged)
    // [{symbol, color, message}] in the engine's order.
    Q_PROPERTY(QVariantList doctorIssues READ doctorIssueRows NOTIFY doctorChanged)
    Q_PROPERTY(bool doctorPassed READ doctorPassed NOTIFY doctorChanged)
    Q_PROPERTY(bool isRunningDoctor READ isRunningDoctor NOTIFY doctorChanged)
    Q_PROPERTY(QString doctorError READ doctorErrorText NOTIFY doctorChanged)

    // [{runId, shortId, statusLabel, color, timeLabel, elapsed, tasks}].
    Q_PROPERTY(QVariantList runs READ runRows NOTIFY runsChanged)
    Q_PROPERTY(bool isLoadingRuns READ isLoadingRuns NOTIFY runsChanged)
    Q_PROPERTY(QString runCount READ runCountText NOTIFY runsChanged)
    // The Neovim terminal of the Workflow tab and of the selected import in
    // vim mode: {sessionId, command, workingDirectory}; empty: the editor.
    Q_PROPERTY(QVariantMap sourceTerminal READ sourceTerminal NOTIFY neovimChanged)
    Q_PROPERTY(QVariantMap importTerminal READ importTerminal NOTIFY neovimChanged)
    // The App tab: "frontend" (the front-end view over frontendController),
    // "loading" or "empty"; the header texts {name, subtitle, startingDetail};
    // the load's error (shown in the empty state); the controller of the
    // shown front-end, present only while the App tab shows one.
    Q_PROPERTY(QString frontendState READ frontendState NOTIFY frontendChanged)
    Q_PROPERTY(QVariantMap frontendHeader READ frontendHeader NOTIFY frontendChanged)
    Q_PROPERTY(QString frontendLoadError READ frontendLoadErrorText NOTIFY frontendChanged)
    Q_PROPERTY(QString frontendSurfaceId READ frontendSurfaceId NOTIFY frontendChanged)
    Q_PROPERTY(QString frontendDirectory READ frontendDirectory NOTIFY frontendChanged)
    Q_PROPERTY(WorkflowFrontendServerController *frontendController READ frontendController NOTIFY frontendChanged)
    // True while the list or a selection's detail loads run.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    enum Role { FieldsRole = Qt::UserRole + 1, RowIdRole };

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
    WorkflowDetailTab tab() const { return m_tab; }
    QString tabTitle() const;
    QVariantList tabs() const;
    const std::map<std::string, RunStatus> &lastRunStatusByWorkflowID() const { return m_lastRunStatus; }
    const std::map<std::string, std::string> &runErrorByWorkflowID() const { return m_runErrors; }
    bool didApplyInitialSelection() const { return m_didApplyInitialSelection; }
    // Selections whose detail loads (graph, source and imports, runs) still run.
    int detailLoadsRunning() const { return m_detailLoadsRunning; }
    bool busy() const { return m_isLoading || m_detailLoadsRunning > 0; }

    const std::string &workflowSource() const { return m_workflowSource; }
    QString workflowSourceText() const { return QString::fromStdString(m_workflowSource); }
    void setWorkflowSource(const QString &text);
    bool sourceModified() const { return m_workflowSource != m_originalWorkflowSource; }
    QString sourceLanguage() const;
    const std::vector<WorkflowImportedFile> &importedFiles() const { return m_importedFiles; }
    QVariantList importRows() const;
    int selectedFileIndex() const { return m_selectedFileIndex.value_or(-1); }
    QVariantMap selectedImport() const;
    bool hasUnsavedChanges() const { return unsavedFileCount() > 0; }
    int unsavedFileCount() const;
    bool isSaving() const { return m_isSaving; }
    QString saveErrorText() const { return m_saveError.value_or(QString()); }
    bool showUnsavedAlert() const { return m_showUnsavedAlert; }
    QString unsavedAlertMessage() const;
    const std::optional<Workflow> &pendingWorkflow() const { return m_pendingWorkflow; }

    const std::optional<std::vector<WorkflowLaunchField>> &launchFields() const { return m_launchFields; }
    const std::optional<WorkflowDAG> &workflowDAG() const { return m_dag; }
    bool isLoadingDAG() const { return m_isLoadingDAG; }
    const std::optional<std::string> &dagLoadError() const { return m_dagLoadError; }
    const LaunchInputs &launchInputs() const { return m_launchInputs; }
    const LaunchErrors &launchValidationErrors() const { return m_launchErrors; }
    QVariantList launchFieldRows() const;
    QString launchFormState() const;
    bool runEnabled() const;
    bool isLaunching() const { return m_isLaunching; }
    bool showRunConfirmation() const { return m_showRunConfirmation; }
    QString runConfirmationMessage() const;
    QVariantMap lastRun() const;
    QString runErrorText() const;
    QVariantMap graphSection() const;
    bool showDAGDetails() const { return m_showDAGDetails; }

    const std::vector<WorkflowDoctorIssue> &doctorIssues() const { return m_doctorIssues; }
    QVariantList doctorIssueRows() const;
    bool doctorPassed() const;
    bool isRunningDoctor() const { return m_isRunningDoctor; }
    QString doctorErrorText() const { return m_doctorError.value_or(QString()); }

    const std::vector<RunSummary> &workflowRuns() const { return m_workflowRuns; }
    QVariantList runRows() const;
    bool isLoadingRuns() const { return m_isLoadingRuns; }
    QString runCountText() const;

    // Vim mode: the switch is read from `settings` now and on each change,
    // Neovim is looked up with `findNeovim` then and on each change, and runs
    // in terminals of `terminals` keyed by the workflow's and the import's
    // session ids.
    using NeovimLookup = std::function<std::optional<std::string>()>;
    void setUpVimMode(AppSettings *settings, const TerminalServices &terminals, NeovimLookup findNeovim);
    bool vimModeEnabled() const { return m_neovim.enabled(); }
    const std::optional<QString> &neovimPath() const { return m_neovim.path(); }
    const std::optional<QString> &nvimSessionId() const { return m_nvimSessionId; }
    const std::optional<QString> &nvimImportSessionId() const { return m_nvimImportSessionId; }
    QVariantMap sourceTerminal() const;
    QVariantMap importTerminal() const;
    void vimModeChanged(bool on);
    // A Neovim terminal the screen shows: it runs with the terminal services,
    // and its end reloads the list.
    Q_INVOKABLE void attachTerminal(Quenlark::TerminalView *view);
    // The screen went away: both Neovim terminals end.
    Q_INVOKABLE void disappear() { teardownNeovimSessions(); }

    const std::optional<WorkflowFrontendDescriptor> &workflowFrontend() const { return m_workflowFrontend; }
    bool isLoadingFrontend() const { return m_isLoadingFrontend; }
    const std::optional<QString> &frontendLoadError() const { return m_frontendLoadError; }
    QString frontendLoadErrorText() const { return m_frontendLoadError.value_or(QString()); }
    QString frontendState() const;
    QVariantMap frontendHeader() const;
    QString frontendSurfaceId() const;
    QString frontendDirectory() const;
    WorkflowFrontendServerController *frontendController() const { return m_frontendController; }
    // Looks up the workflow's front-end; its answer counts only while the
    // workflow is still selected. The last step of a selection's loads.
    QCoro::Task<void> loadWorkflowFrontend(Workflow workflow);

    // The list load with the last-run statuses and the initial selection.
    QCoro::Task<void> loadWorkflows();
    Q_INVOKABLE void scheduleLoad();
    Q_INVOKABLE void appear() { scheduleLoad(); }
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
    Q_INVOKABLE void selectFile(int index);
    Q_INVOKABLE void setImportSource(const QString &text);

    QCoro::Task<void> saveAllFiles();
    Q_INVOKABLE void saveAll();

    Q_INVOKABLE void setLaunchInput(const QString &key, const QString &text);
    Q_INVOKABLE void setLaunchBoolean(const QString &key, bool on);
    // The keyboard left a launch field: from now on its message shows.
    Q_INVOKABLE void leaveLaunchField(const QString &key);
    QCoro::Task<void> requestLaunch();
    QCoro::Task<void> launchSelectedWorkflow();
    Q_INVOKABLE void run();
    Q_INVOKABLE void confirmRun();
    Q_INVOKABLE void cancelRun();
    Q_INVOKABLE void toggleDAGDetails();

    QCoro::Task<void> runDoctor();
    Q_INVOKABLE void startDoctor();

    QCoro::Task<void> loadRuns();
    Q_INVOKABLE void refreshRuns();
    Q_INVOKABLE void openRun(const QString &runId);

signals:
    void isLoadingChanged();
    void errorChanged();
    void listChanged();
    void selectionChanged();
    void tabChanged();
    void tabsChanged();
    void sourceChanged();
    void importsChanged();
    void savingChanged();
    void unsavedAlertChanged();
    void launchChanged();
    void doctorChanged();
    void runsChanged();
    void busyChanged();
    void neovimChanged();
    void frontendChanged();

private:
    bool isSelected(const std::string &workflowId) const { return m_selected && m_selected->id == workflowId; }
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void publishRows();
    void revalidate();
    QCoro::Task<void> loadLastRunStatuses(std::vector<Workflow> workflows, std::int64_t generation);
    QCoro::Task<void> loadWorkflowDetails(Workflow workflow);
    QCoro::Task<void> loadWorkflowDAG(Workflow workflow);
    QCoro::Task<void> loadWorkflowSource(Workflow workflow);
    QCoro::Task<void> loadImports(Workflow workflow, std::string source);
    QCoro::Task<void> refreshNeovimPath();
    void setUpWorkflowNeovim(const Workflow &workflow);
    void setUpImportNeovim();
    void teardownNeovimSessions();
    // Makes, keeps or ends the front-end controller so that one runs exactly
    // while the App tab shows a front-end (a new manifest path: a new one).
    void syncFrontendController();
    std::optional<std::string> workflowFilePath() const;
    std::optional<std::string> importFilePath() const;
    QVariantMap terminalFields(const std::optional<QString> &sessionId, const std::optional<std::string> &path) const;

    QPointer<QuenlarkClient> m_client;
    Callbacks m_callbacks;
    std::optional<std::string> m_initialWorkflowID;
    Clock m_now;

    bool m_didApplyInitialSelection = false;
    std::vector<Workflow> m_workflows;
    bool m_isLoading = true;
    std::optional<QString> m_error;
    std::int64_t m_loadGeneration = 0;
    std::optional<Workflow> m_selected;
    int m_detailLoadsRunning = 0;
    WorkflowDetailTab m_tab = WorkflowDetailTab::source;
    std::map<std::string, RunStatus> m_lastRunStatus;
    std::map<std::string, std::string> m_runErrors;

    std::optional<std::vector<WorkflowLaunchField>> m_launchFields;
    std::optional<WorkflowDAG> m_dag;
    bool m_isLoadingDAG = false;
    std::optional<std::string> m_dagLoadError;
    bool m_showDAGDetails = false;
    LaunchInputs m_launchInputs;
    void forgetLeftLaunchFields();
    LaunchErrors m_launchErrors;
    // Fields whose message shows: left by the keyboard, or every field once
    // Run was pressed; none for a form just shown.
    std::set<std::string> m_launchFieldsLeft;
    bool m_launchAttempted = false;
    bool m_isLaunching = false;
    bool m_showRunConfirmation = false;

    std::vector<WorkflowDoctorIssue> m_doctorIssues;
    bool m_isRunningDoctor = false;
    std::optional<QString> m_doctorError;

    std::string m_workflowSource;
    std::string m_originalWorkflowSource;
    std::vector<WorkflowImportedFile> m_importedFiles;
    std::optional<int> m_selectedFileIndex;
    bool m_isSaving = false;
    std::optional<QString> m_saveError;
    bool m_showUnsavedAlert = false;
    std::optional<Workflow> m_pendingWorkflow;

    std::vector<RunSummary> m_workflowRuns;
    bool m_isLoadingRuns = false;
    std::int64_t m_runsGeneration = 0;

    std::optional<WorkflowFrontendDescriptor> m_workflowFrontend;
    bool m_isLoadingFrontend = false;
    std::optional<QString> m_frontendLoadError;
    QPointer<WorkflowFrontendServerController> m_frontendController;

    NeovimEditing m_neovim;
    std::optional<QString> m_nvimSessionId;
    std::optional<QString> m_nvimImportSessionId;

    RowList<WorkflowListRow> m_rows;
};

} // namespace Quenlark
