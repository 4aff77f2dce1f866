#include "workflows/WorkflowsViewModel.h"

#include "controls/KeyboardList.h"
#include "editor/SourceCodeHighlighter.h"
#include "foundation/QtText.h"
#include "foundation/UnicodeText.h"
#include "gateway/CallErrorText.h"
#include "gateway/QuenlarkClient.h"
#include "models/WorkflowStatus.h"
#include "terminal/TerminalView.h"
#include "workflows/WorkflowsPresentation.h"

#include <QDateTime>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace Quenlark {

namespace {

QString upper(std::string_view value) { return qs(value).toUpper(); }

// The path a workflow is asked for by: its trimmed relative path, else its id.
std::string workflowPathOrId(const Workflow &workflow) {
    return workflow.normalizedRelativePath().value_or(workflow.id);
}

// Keys of a list row: id, objectName, name, path, statusText, statusColor,
// lastRunText, lastRunColor, selected.
QVariantMap workflowRowFields(const Workflow &workflow, const std::optional<RunStatus> &lastRun, bool selected) {
    QVariantMap fields{{QStringLiteral("id"), qs(workflow.id)},
                       {QStringLiteral("objectName"), QStringLiteral("workflow.row.") + qs(workflow.id)},
                       {QStringLiteral("name"), qs(workflow.name)},
                       {QStringLiteral("path"), qs(workflow.normalizedRelativePath().value_or(std::string()))},
                       {QStringLiteral("statusText"), QString()},
                       {QStringLiteral("statusColor"), QStringLiteral("textTertiary")},
                       {QStringLiteral("lastRunText"), QString()},
                       {QStringLiteral("lastRunColor"), QStringLiteral("textTertiary")},
                       {QStringLiteral("selected"), selected}};
    if (workflow.status) {
        fields[QStringLiteral("statusText")] = upper(WorkflowStatuses::rawValue(*workflow.status));
        fields[QStringLiteral("statusColor")] = qs(workflowStatusBadgeColorName(*workflow.status));
    }
    if (lastRun) {
        fields[QStringLiteral("lastRunText")] = QStringLiteral("LAST ") + qs(RunStatuses::label(*lastRun));
        fields[QStringLiteral("lastRunColor")] = qs(workflowRunStatusColorName(*lastRun));
    }
    return fields;
}

constexpr std::array<WorkflowDetailTab, 5> allTabs{WorkflowDetailTab::source, WorkflowDetailTab::imports,
                                                   WorkflowDetailTab::runs, WorkflowDetailTab::app,
                                                   WorkflowDetailTab::launch};

QString titleOf(WorkflowDetailTab tab) {
    switch (tab) {
    case WorkflowDetailTab::source: return QStringLiteral("Workflow");
    case WorkflowDetailTab::imports: return QStringLiteral("Imports");
    case WorkflowDetailTab::runs: return QStringLiteral("Runs");
    case WorkflowDetailTab::app: return QStringLiteral("App");
    case WorkflowDetailTab::launch: return QStringLiteral("Launch");
    }
    return {};
}

} // namespace

WorkflowsViewModel::WorkflowsViewModel(QuenlarkClient *client, Callbacks callbacks,
                                       std::optional<std::string> initialWorkflowID, Clock clock, QObject *parent)
    : QObject(parent), m_client(client), m_callbacks(std::move(callbacks)),
      m_initialWorkflowID(std::move(initialWorkflowID)),
      m_now(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); })),
      m_rows({{FieldsRole, "fields"}, {RowIdRole, "rowId"}}, [](const WorkflowListRow &row, int role) -> QVariant {
          switch (role) {
          case FieldsRole: return row.fields;
          case RowIdRole: return QString::fromStdString(row.rowId);
          default: return {};
          }
      }) {}

WorkflowsViewModel::~WorkflowsViewModel() {
    m_neovim.stop(m_nvimSessionId);
    m_neovim.stop(m_nvimImportSessionId);
}

// ---- list and selection ----

QString WorkflowsViewModel::emptyMessage() const {
    return !m_isLoading && m_workflows.empty() ? QStringLiteral("No workflows found") : QString();
}

int WorkflowsViewModel::selectedRow() const {
    if (!m_selected)
        return -1;
    for (std::size_t i = 0; i < m_workflows.size(); ++i)
        if (m_workflows[i].id == m_selected->id)
            return static_cast<int>(i);
    return -1;
}

QVariantMap WorkflowsViewModel::header() const {
    if (!m_selected)
        return {};
    QVariantMap header{{QStringLiteral("name"), qs(m_selected->name)},
                       {QStringLiteral("path"), qs(m_selected->normalizedRelativePath().value_or(std::string()))},
                       {QStringLiteral("statusText"), QString()},
                       {QStringLiteral("statusColor"), QStringLiteral("textTertiary")},
                       {QStringLiteral("lastRunText"), QString()},
                       {QStringLiteral("lastRunSymbol"), QString()},
                       {QStringLiteral("lastRunColor"), QStringLiteral("textTertiary")}};
    if (m_selected->status) {
        header[QStringLiteral("statusText")] = qs(WorkflowStatuses::rawValue(*m_selected->status));
        header[QStringLiteral("statusColor")] = qs(workflowStatusBadgeColorName(*m_selected->status));
    }
    if (const auto it = m_lastRunStatus.find(m_selected->id); it != m_lastRunStatus.end()) {
        header[QStringLiteral("lastRunText")] = QStringLiteral("last: ") + qs(RunStatuses::label(it->second));
        header[QStringLiteral("lastRunSymbol")] = qs(runStatusSymbol(it->second));
        header[QStringLiteral("lastRunColor")] = qs(workflowRunStatusColorName(it->second));
    }
    return header;
}

QString WorkflowsViewModel::tabTitle() const { return titleOf(m_tab); }

QVariantList WorkflowsViewModel::tabs() const {
    QVariantList out;
    for (const auto tab : allTabs) {
        if (tab == WorkflowDetailTab::app && !m_isLoadingFrontend && !m_workflowFrontend)
            continue;
        QString badge;
        if (tab == WorkflowDetailTab::imports && !m_importedFiles.empty())
            badge = QString::number(m_importedFiles.size());
        if (tab == WorkflowDetailTab::runs && !m_workflowRuns.empty())
            badge = QString::number(m_workflowRuns.size());
        out.push_back(
            QVariantMap{{QStringLiteral("title"), titleOf(tab)},
                        {QStringLiteral("objectName"), QStringLiteral("workflows.tab.") + titleOf(tab).toLower()},
                        {QStringLiteral("badge"), badge}});
    }
    return out;
}

void WorkflowsViewModel::setTab(const QString &title) {
    for (const auto tab : allTabs)
        if (titleOf(tab) == title && tab != m_tab) {
            if (tab == WorkflowDetailTab::app && !m_isLoadingFrontend && !m_workflowFrontend)
                return;
            m_tab = tab;
            emit tabChanged();
            syncFrontendController();
        }
}

void WorkflowsViewModel::setLoading(bool loading) {
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
    emit busyChanged();
    emit listChanged(); // the empty text shows only once loading ends
}

void WorkflowsViewModel::setError(std::optional<QString> error) {
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void WorkflowsViewModel::publishRows() {
    std::vector<WorkflowListRow> rows;
    for (const auto &workflow : m_workflows) {
        const auto it = m_lastRunStatus.find(workflow.id);
        rows.push_back(
            {workflow.id,
             workflowRowFields(workflow, it == m_lastRunStatus.end() ? std::nullopt : std::optional(it->second),
                               isSelected(workflow.id))});
    }
    m_rows.setRows(std::move(rows));
    emit listChanged();
}

QCoro::Task<void> WorkflowsViewModel::loadWorkflows() {
    const std::int64_t generation = ++m_loadGeneration;
    setLoading(true);
    setError(std::nullopt);
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto pending = client->listWorkflows();
    auto result = co_await std::move(pending);
    if (!self || generation != self->m_loadGeneration)
        co_return;
    if (!result) {
        // The list, the statuses and the selection stay as they were.
        self->setError(describe(result.error()));
        self->setLoading(false);
        co_return;
    }
    self->m_workflows = std::move(*result);
    self->publishRows();
    co_await self->loadLastRunStatuses(self->m_workflows, generation);
    if (!self || generation != self->m_loadGeneration)
        co_return;
    const auto &list = self->m_workflows;
    bool selectedInitial = false;
    if (!self->m_didApplyInitialSelection && self->m_initialWorkflowID) {
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const Workflow &w) { return w.id == *self->m_initialWorkflowID; });
        if (found != list.end()) {
            self->m_didApplyInitialSelection = true;
            selectedInitial = true;
            self->selectWorkflow(*found);
        }
    }
    if (!selectedInitial && self->m_selected) {
        const auto found =
            std::find_if(list.begin(), list.end(), [&](const Workflow &w) { return w.id == self->m_selected->id; });
        if (found != list.end()) {
            self->m_selected = *found;
        } else {
            // The selected workflow is gone: its launch side and front-end go
            // with it; the texts, imports, runs and tab stay until the next
            // selection.
            self->m_selected.reset();
            self->m_launchFields.reset();
            self->m_dag.reset();
            self->m_isLoadingDAG = false;
            self->m_dagLoadError.reset();
            self->m_launchInputs.clear();
            self->m_launchErrors.clear();
            self->forgetLeftLaunchFields();
            self->m_doctorIssues.clear();
            self->m_doctorError.reset();
            // Its front-end too: the state, and the server if it runs.
            self->m_workflowFrontend.reset();
            self->m_isLoadingFrontend = false;
            self->m_frontendLoadError.reset();
            self->syncFrontendController();
            emit self->launchChanged();
            emit self->doctorChanged();
            emit self->frontendChanged();
        }
        emit self->selectionChanged();
    }
    self->publishRows();
    self->setLoading(false);
}

QCoro::Task<void> WorkflowsViewModel::loadLastRunStatuses(std::vector<Workflow> workflows, std::int64_t generation) {
    if (workflows.empty()) {
        m_lastRunStatus.clear();
        co_return;
    }
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto pending = client->listRuns();
    auto result = co_await std::move(pending);
    if (!self || generation != self->m_loadGeneration || !result)
        co_return; // a failed runs request keeps the statuses
    self->m_lastRunStatus = lastRunStatuses(workflows, *result);
}

void WorkflowsViewModel::scheduleLoad() { loadWorkflows(); }

void WorkflowsViewModel::requestSelect(const QString &id) {
    const std::string wanted = id.toStdString();
    const auto found =
        std::find_if(m_workflows.begin(), m_workflows.end(), [&](const Workflow &w) { return w.id == wanted; });
    if (found == m_workflows.end())
        return;
    if (hasUnsavedChanges()) {
        m_pendingWorkflow = *found;
        m_showUnsavedAlert = true;
        emit unsavedAlertChanged();
        return;
    }
    selectWorkflow(*found);
}

void WorkflowsViewModel::selectAdjacent(int delta) {
    if (delta == 0)
        return;
    const auto move = delta > 0 ? KeyboardListMove::pageDown : KeyboardListMove::pageUp;
    if (auto row = keyboardListTarget(selectedRow(), static_cast<int>(m_workflows.size()), move, std::abs(delta)))
        requestSelect(qs(m_workflows[static_cast<std::size_t>(*row)].id));
}

bool WorkflowsViewModel::moveSelection(int key, int modifiers) {
    const auto move = keyboardListMove(key, modifiers);
    if (!move || *move == KeyboardListMove::activate)
        return false;
    if (auto row = keyboardListTarget(selectedRow(), static_cast<int>(m_workflows.size()), *move))
        requestSelect(qs(m_workflows[static_cast<std::size_t>(*row)].id));
    return true;
}

void WorkflowsViewModel::selectWorkflow(const Workflow &workflow) {
    m_selected = workflow;
    m_launchFields.reset();
    m_dag.reset();
    m_isLoadingDAG = true;
    m_dagLoadError.reset();
    m_showDAGDetails = false;
    m_launchInputs.clear();
    m_launchErrors.clear();
    forgetLeftLaunchFields();
    m_showRunConfirmation = false;
    m_doctorIssues.clear();
    m_doctorError.reset();
    m_isRunningDoctor = false;
    m_workflowSource.clear();
    m_originalWorkflowSource.clear();
    m_importedFiles.clear();
    m_selectedFileIndex.reset();
    m_saveError.reset();
    m_workflowRuns.clear();
    m_isLoadingRuns = false;
    ++m_runsGeneration; // an earlier workflow's runs answer is stale now
    m_workflowFrontend.reset();
    m_isLoadingFrontend = false;
    m_frontendLoadError.reset();
    m_tab = WorkflowDetailTab::source;
    syncFrontendController();
    setUpWorkflowNeovim(workflow);
    publishRows();
    emit selectionChanged();
    emit tabChanged();
    emit tabsChanged();
    emit sourceChanged();
    emit importsChanged();
    emit savingChanged();
    emit launchChanged();
    emit doctorChanged();
    emit runsChanged();
    emit frontendChanged();
    loadWorkflowDetails(workflow);
}

QCoro::Task<void> WorkflowsViewModel::loadWorkflowDetails(Workflow workflow) {
    QPointer self(this);
    if (++m_detailLoadsRunning == 1)
        emit busyChanged();
    co_await loadWorkflowDAG(workflow);
    if (!self)
        co_return;
    co_await self->loadWorkflowSource(workflow);
    if (!self)
        co_return;
    // The runs load reads the selection itself; only this workflow's own.
    if (self->isSelected(workflow.id))
        co_await self->loadRuns();
    if (!self)
        co_return;
    co_await self->loadWorkflowFrontend(workflow);
    if (self && --self->m_detailLoadsRunning == 0)
        emit self->busyChanged();
}

void WorkflowsViewModel::discardAndSwitch() {
    m_showUnsavedAlert = false;
    if (m_pendingWorkflow) {
        const Workflow next = *m_pendingWorkflow;
        m_pendingWorkflow.reset();
        m_saveError.reset();
        selectWorkflow(next);
    }
    emit unsavedAlertChanged();
}

void WorkflowsViewModel::cancelPendingSwitch() {
    m_showUnsavedAlert = false;
    m_pendingWorkflow.reset();
    emit unsavedAlertChanged();
}

// ---- source, imports and saving ----

void WorkflowsViewModel::setWorkflowSource(const QString &value) {
    std::string next = value.toStdString();
    if (next == m_workflowSource)
        return;
    m_workflowSource = std::move(next);
    emit sourceChanged();
}

QString WorkflowsViewModel::sourceLanguage() const {
    const std::string path =
        m_selected ? m_selected->normalizedRelativePath().value_or("workflow.tsx") : std::string("workflow.tsx");
    return SourceCodeHighlighter::languageForPath(qs(path));
}

int WorkflowsViewModel::unsavedFileCount() const {
    return (sourceModified() ? 1 : 0) +
           static_cast<int>(std::count_if(m_importedFiles.begin(), m_importedFiles.end(),
                                          [](const WorkflowImportedFile &f) { return f.isModified(); }));
}

QString WorkflowsViewModel::unsavedAlertMessage() const {
    return QStringLiteral("You have unsaved changes to %1 file(s). Discard them?").arg(unsavedFileCount());
}

QVariantList WorkflowsViewModel::importRows() const {
    QVariantList out;
    for (const auto kind : {WorkflowImportedFile::Kind::component, WorkflowImportedFile::Kind::prompt})
        for (std::size_t i = 0; i < m_importedFiles.size(); ++i) {
            const auto &file = m_importedFiles[i];
            if (file.kind != kind)
                continue;
            const bool component = kind == WorkflowImportedFile::Kind::component;
            out.push_back(QVariantMap{
                {QStringLiteral("index"), static_cast<int>(i)},
                {QStringLiteral("id"), qs(file.id)},
                {QStringLiteral("name"), qs(file.name)},
                {QStringLiteral("kind"), component ? QStringLiteral("Component") : QStringLiteral("Prompt")},
                {QStringLiteral("modified"), file.isModified()},
                {QStringLiteral("section"), component ? QStringLiteral("COMPONENTS") : QStringLiteral("PROMPTS")}});
        }
    return out;
}

QVariantMap WorkflowsViewModel::selectedImport() const {
    if (!m_selectedFileIndex || *m_selectedFileIndex >= static_cast<int>(m_importedFiles.size()))
        return {};
    const auto &file = m_importedFiles[static_cast<std::size_t>(*m_selectedFileIndex)];
    return {{QStringLiteral("id"), qs(file.id)},
            {QStringLiteral("name"), qs(file.name)},
            {QStringLiteral("kind"), file.kind == WorkflowImportedFile::Kind::component ? QStringLiteral("Component")
                                                                                        : QStringLiteral("Prompt")},
            {QStringLiteral("source"), qs(file.source)},
            {QStringLiteral("language"), SourceCodeHighlighter::languageForPath(qs(file.id))},
            {QStringLiteral("modified"), file.isModified()}};
}

void WorkflowsViewModel::selectFile(int index) {
    if (index < 0 || index >= static_cast<int>(m_importedFiles.size()) || m_selectedFileIndex == index)
        return;
    m_selectedFileIndex = index;
    setUpImportNeovim();
    emit importsChanged();
}

void WorkflowsViewModel::setImportSource(const QString &value) {
    if (!m_selectedFileIndex || *m_selectedFileIndex >= static_cast<int>(m_importedFiles.size()))
        return;
    auto &file = m_importedFiles[static_cast<std::size_t>(*m_selectedFileIndex)];
    std::string next = value.toStdString();
    if (next == file.source)
        return;
    file.source = std::move(next);
    emit importsChanged();
    emit sourceChanged();
}

QCoro::Task<void> WorkflowsViewModel::loadWorkflowSource(Workflow workflow) {
    const auto path = workflow.normalizedRelativePath();
    QPointer client = m_client;
    if (!path || !client)
        co_return;
    QPointer self(this);
    auto pending = client->readWorkflowSource(*path);
    auto result = co_await std::move(pending);
    if (!self || !result || !self->isSelected(workflow.id))
        co_return; // an unreadable source leaves the editor empty
    self->m_workflowSource = *result;
    self->m_originalWorkflowSource = *result;
    emit self->sourceChanged();
    co_await self->loadImports(workflow, *result);
}

QCoro::Task<void> WorkflowsViewModel::loadImports(Workflow workflow, std::string source) {
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    const auto imports = client->parseWorkflowImports(source);
    std::vector<WorkflowImportedFile> files;
    const auto readAll = [&](const std::vector<QuenlarkClient::Imports::Import> &list,
                             WorkflowImportedFile::Kind kind) -> QCoro::Task<bool> {
        for (const auto &entry : list) {
            QPointer reader = self ? self->m_client : nullptr;
            if (!reader)
                co_return false;
            auto pending = reader->readWorkflowSource(entry.path);
            auto text = co_await std::move(pending);
            if (!self)
                co_return false;
            // A file that cannot be read (or lies outside the workspace) is left out.
            if (text)
                files.push_back({entry.path, entry.name, kind, *text, *text});
        }
        co_return true;
    };
    if (!co_await readAll(imports.components, WorkflowImportedFile::Kind::component))
        co_return;
    if (!co_await readAll(imports.prompts, WorkflowImportedFile::Kind::prompt))
        co_return;
    if (!self || !self->isSelected(workflow.id))
        co_return;
    self->m_importedFiles = std::move(files);
    if (!self->m_importedFiles.empty()) {
        self->m_selectedFileIndex = 0;
        self->setUpImportNeovim();
    }
    emit self->importsChanged();
    emit self->tabsChanged();
}

QCoro::Task<void> WorkflowsViewModel::saveAllFiles() {
    QPointer self(this);
    QPointer client = m_client;
    const auto path = m_selected ? m_selected->normalizedRelativePath() : std::nullopt;
    if (!m_selected || !path || !client) {
        m_isSaving = false;
        emit savingChanged();
        co_return;
    }
    const std::string workflowId = m_selected->id;
    m_saveError.reset();
    emit savingChanged();
    if (m_workflowSource != m_originalWorkflowSource) {
        const std::string written = m_workflowSource;
        auto pending = client->saveWorkflowSource(*path, written);
        auto result = co_await std::move(pending);
        if (!self)
            co_return;
        if (!result) {
            self->m_saveError = describe(result.error());
            self->m_isSaving = false;
            emit self->savingChanged();
            co_return;
        }
        // Only the workflow the texts came from takes the written text as its baseline.
        if (self->isSelected(workflowId)) {
            self->m_originalWorkflowSource = written;
            emit self->sourceChanged();
        }
    }
    std::vector<std::pair<std::string, std::string>> changed;
    if (self->isSelected(workflowId))
        for (const auto &file : self->m_importedFiles)
            if (file.isModified())
                changed.emplace_back(file.id, file.source);
    std::map<std::string, std::string> written;
    std::optional<QString> failure;
    for (const auto &[id, source] : changed) {
        QPointer writer = self ? self->m_client : nullptr;
        if (!writer)
            co_return;
        auto pending = writer->saveWorkflowSource(id, source);
        auto result = co_await std::move(pending);
        if (!self)
            co_return;
        if (!result) {
            failure = describe(result.error());
            break;
        }
        written[id] = source;
    }
    if (!written.empty() && self->isSelected(workflowId)) {
        for (auto &file : self->m_importedFiles)
            if (const auto it = written.find(file.id); it != written.end())
                file.originalSource = it->second;
        emit self->importsChanged();
        emit self->sourceChanged();
    }
    if (failure && self->isSelected(workflowId))
        self->m_saveError = failure;
    self->m_isSaving = false;
    emit self->savingChanged();
}

void WorkflowsViewModel::saveAll() {
    if (m_isSaving)
        return;
    m_isSaving = true;
    emit savingChanged();
    saveAllFiles();
}

// ---- launch ----

QCoro::Task<void> WorkflowsViewModel::loadWorkflowDAG(Workflow workflow) {
    m_isLoadingDAG = true;
    m_dagLoadError.reset();
    emit launchChanged();
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto pending = client->getWorkflowDAG(workflowPathOrId(workflow));
    auto result = co_await std::move(pending);
    if (!self || !self->isSelected(workflow.id))
        co_return; // the newer selection's load owns the flags
    if (result) {
        self->m_launchFields = result->fields.value_or(std::vector<WorkflowLaunchField>{});
        self->m_dag = std::move(*result);
        applyLaunchDefaults(*self->m_launchFields, self->m_launchInputs, false);
        self->m_launchErrors = validateLaunchInputs(*self->m_launchFields, self->m_launchInputs);
    } else {
        self->m_dag.reset();
        self->m_launchFields = std::vector<WorkflowLaunchField>{};
        self->m_launchErrors.clear();
        self->m_dagLoadError = result.error().description();
    }
    self->m_isLoadingDAG = false;
    emit self->launchChanged();
}

void WorkflowsViewModel::revalidate() {
    m_launchErrors = validateLaunchInputs(m_launchFields.value_or(std::vector<WorkflowLaunchField>{}), m_launchInputs);
    emit launchChanged();
}

void WorkflowsViewModel::setLaunchInput(const QString &key, const QString &value) {
    const std::string k = key.toStdString();
    const std::string v = value.toStdString();
    if (const auto it = m_launchInputs.find(k); it != m_launchInputs.end() && it->second == v)
        return;
    m_launchInputs[k] = v;
    revalidate();
}

void WorkflowsViewModel::setLaunchBoolean(const QString &key, bool on) {
    m_launchInputs[key.toStdString()] = on ? "true" : "false";
    revalidate();
}

void WorkflowsViewModel::leaveLaunchField(const QString &key) {
    if (m_launchFieldsLeft.insert(key.toStdString()).second)
        emit launchChanged();
}

void WorkflowsViewModel::forgetLeftLaunchFields() {
    m_launchFieldsLeft.clear();
    m_launchAttempted = false;
}

QVariantList WorkflowsViewModel::launchFieldRows() const {
    QVariantList out;
    if (!m_launchFields)
        return out;
    for (const auto &field : *m_launchFields) {
        const LaunchFieldKind kind = launchFieldKind(field.type);
        const auto input = m_launchInputs.find(field.key);
        // A form just shown does not scold: a message waits until the field
        // was left or Run was pressed.
        const bool shown = m_launchAttempted || m_launchFieldsLeft.contains(field.key);
        const auto error = shown ? m_launchErrors.find(field.key) : m_launchErrors.end();
        out.push_back(
            QVariantMap{{QStringLiteral("key"), qs(field.key)},
                        {QStringLiteral("name"), qs(field.name)},
                        {QStringLiteral("kind"), qs(launchFieldKindBadge(kind))},
                        {QStringLiteral("badge"), qs(launchFieldKindBadge(kind))},
                        {QStringLiteral("required"), field.required},
                        {QStringLiteral("placeholder"), qs(launchFieldPlaceholder(field))},
                        {QStringLiteral("text"), input == m_launchInputs.end() ? QString() : qs(input->second)},
                        {QStringLiteral("checked"), launchBooleanValue(field, m_launchInputs)},
                        {QStringLiteral("error"), error == m_launchErrors.end() ? QString() : qs(error->second)}});
    }
    return out;
}

QString WorkflowsViewModel::launchFormState() const {
    if (m_isLoadingDAG && !m_dag)
        return QStringLiteral("loading");
    return m_launchFields && !m_launchFields->empty() ? QStringLiteral("fields") : QStringLiteral("none");
}

bool WorkflowsViewModel::runEnabled() const {
    return m_selected && !m_isLaunching && !(m_isLoadingDAG && !m_dag) && m_launchErrors.empty();
}

QString WorkflowsViewModel::runConfirmationMessage() const {
    if (!m_selected)
        return QStringLiteral("Run selected workflow?");
    if (m_dagLoadError)
        return QStringLiteral("Run \"%1\" anyway? Launch-field analysis failed: %2")
            .arg(qs(m_selected->name), qs(*m_dagLoadError));
    return QStringLiteral("Run \"%1\" with no input form?").arg(qs(m_selected->name));
}

QVariantMap WorkflowsViewModel::lastRun() const {
    if (!m_selected)
        return {};
    const auto it = m_lastRunStatus.find(m_selected->id);
    if (it == m_lastRunStatus.end())
        return {};
    return {{QStringLiteral("text"), QStringLiteral("Last run: ") + qs(RunStatuses::label(it->second))},
            {QStringLiteral("symbol"), qs(runStatusSymbol(it->second))},
            {QStringLiteral("color"), qs(workflowRunStatusColorName(it->second))}};
}

QString WorkflowsViewModel::runErrorText() const {
    if (!m_selected)
        return {};
    const auto it = m_runErrors.find(m_selected->id);
    return it == m_runErrors.end() ? QString() : QStringLiteral("Run failed: ") + qs(it->second);
}

QCoro::Task<void> WorkflowsViewModel::requestLaunch() {
    if (!m_selected || m_isLaunching || (m_isLoadingDAG && !m_dag))
        co_return;
    m_launchAttempted = true;
    revalidate();
    if (!m_launchErrors.empty())
        co_return;
    if (m_launchFields && !m_launchFields->empty()) {
        co_await launchSelectedWorkflow();
        co_return;
    }
    m_showRunConfirmation = true;
    emit launchChanged();
}

QCoro::Task<void> WorkflowsViewModel::launchSelectedWorkflow() {
    if (!m_selected || m_isLaunching)
        co_return;
    const Workflow workflow = *m_selected;
    revalidate();
    if (!m_launchErrors.empty())
        co_return;
    m_isLaunching = true;
    m_runErrors.erase(workflow.id);
    emit launchChanged();
    auto inputs = buildLaunchInputs(m_launchFields.value_or(std::vector<WorkflowLaunchField>{}), m_launchInputs);
    if (!inputs) {
        m_runErrors[workflow.id] = inputs.error().message();
        m_isLaunching = false;
        emit launchChanged();
        co_return;
    }
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto pending = client->runWorkflow(workflowPathOrId(workflow), std::move(*inputs));
    auto result = co_await std::move(pending);
    if (!self)
        co_return;
    if (result) {
        self->m_lastRunStatus[workflow.id] = RunStatus::running;
        // The form resets only when the launched workflow is still shown.
        if (self->isSelected(workflow.id)) {
            self->m_launchInputs.clear();
            self->forgetLeftLaunchFields();
            applyLaunchDefaults(self->m_launchFields.value_or(std::vector<WorkflowLaunchField>{}), self->m_launchInputs,
                                true);
            self->m_launchErrors = validateLaunchInputs(
                self->m_launchFields.value_or(std::vector<WorkflowLaunchField>{}), self->m_launchInputs);
        }
        const QString runId = qs(result->runId);
        if (self->m_callbacks.runStarted)
            self->m_callbacks.runStarted(runId, qs(workflow.name));
        if (!self)
            co_return;
        if (self->m_callbacks.openLiveRun)
            self->m_callbacks.openLiveRun(runId);
        if (!self)
            co_return;
    } else {
        self->m_runErrors[workflow.id] = result.error().description();
        self->m_lastRunStatus[workflow.id] = RunStatus::failed;
    }
    self->m_isLaunching = false;
    self->publishRows();
    emit self->launchChanged();
}

void WorkflowsViewModel::run() { requestLaunch(); }

void WorkflowsViewModel::confirmRun() {
    m_showRunConfirmation = false;
    emit launchChanged();
    launchSelectedWorkflow();
}

void WorkflowsViewModel::cancelRun() {
    m_showRunConfirmation = false;
    emit launchChanged();
}

void WorkflowsViewModel::toggleDAGDetails() {
    m_showDAGDetails = !m_showDAGDetails;
    emit launchChanged();
}

// Keys: state ("graph", "loading", "unavailable"), unavailableText,
// unavailableIsError, mode, modeColor, entry, message, body ("nodes",
// "pipeline", "empty"), nodeCount, edgeCount, nodes [{nodeId, table,
// approval, edges}], pipeline [keys], schema [{name, type, key, defaultValue}].
QVariantMap WorkflowsViewModel::graphSection() const {
    if (!m_dag) {
        if (m_isLoadingDAG)
            return {{QStringLiteral("state"), QStringLiteral("loading")}};
        return {{QStringLiteral("state"), QStringLiteral("unavailable")},
                {QStringLiteral("unavailableText"),
                 m_dagLoadError ? qs(*m_dagLoadError) : QStringLiteral("Graph unavailable")},
                {QStringLiteral("unavailableIsError"), m_dagLoadError.has_value()}};
    }
    const WorkflowDAG &dag = *m_dag;
    auto tasks = dag.tasks;
    sortWorkflowDAGTasks(tasks);
    const auto edges = dag.resolvedEdges();
    const auto fields = dag.fields.value_or(std::vector<WorkflowLaunchField>{});
    const std::string entry = dag.entryTaskID ? *dag.entryTaskID : dag.entryTask.value_or(std::string());
    QVariantList nodes;
    for (const auto &task : tasks) {
        QStringList targets;
        for (const auto &edge : edges)
            if (edge.from == task.nodeId)
                targets << qs(edge.to);
        nodes.push_back(QVariantMap{
            {QStringLiteral("nodeId"), qs(task.nodeId)},
            {QStringLiteral("table"), qs(task.outputTableName.value_or(std::string()))},
            {QStringLiteral("approval"), task.needsApproval.value_or(false)},
            {QStringLiteral("edges"), targets.isEmpty() ? QString() : QStringLiteral("-> ") + targets.join(u", ")}});
    }
    QVariantList pipeline;
    QVariantList schema;
    for (const auto &field : fields) {
        pipeline.push_back(qs(field.key));
        schema.push_back(QVariantMap{{QStringLiteral("name"), qs(field.name)},
                                     {QStringLiteral("type"), qs(field.type.value_or("string"))},
                                     {QStringLiteral("key"), qs(field.key)},
                                     {QStringLiteral("defaultValue"), qs(field.defaultValue.value_or(std::string()))}});
    }
    const QString body = !tasks.empty()    ? QStringLiteral("nodes")
                         : !fields.empty() ? QStringLiteral("pipeline")
                                           : QStringLiteral("empty");
    return {{QStringLiteral("state"), QStringLiteral("graph")},
            {QStringLiteral("mode"), qs(dag.mode.value_or("inferred")).toUpper()},
            {QStringLiteral("modeColor"), dag.isFallback() ? QStringLiteral("warning") : QStringLiteral("success")},
            {QStringLiteral("entry"), qs(entry)},
            {QStringLiteral("message"), qs(trimmedWhitespaceAndNewlines(dag.message.value_or(std::string())))},
            {QStringLiteral("body"), body},
            {QStringLiteral("nodeCount"), QString::number(tasks.size()) + QStringLiteral(" nodes")},
            {QStringLiteral("edgeCount"), QString::number(edges.size()) + QStringLiteral(" edges")},
            {QStringLiteral("nodes"), nodes},
            {QStringLiteral("pipeline"), pipeline},
            {QStringLiteral("schema"), m_showDAGDetails ? schema : QVariantList()}};
}

// ---- doctor ----

QVariantList WorkflowsViewModel::doctorIssueRows() const {
    QVariantList out;
    for (const auto &issue : m_doctorIssues)
        out.push_back(QVariantMap{{QStringLiteral("symbol"), qs(doctorSeveritySymbol(issue.severity))},
                                  {QStringLiteral("color"), qs(doctorSeverityColorName(issue.severity))},
                                  {QStringLiteral("message"), qs(issue.message)}});
    return out;
}

bool WorkflowsViewModel::doctorPassed() const {
    return std::all_of(m_doctorIssues.begin(), m_doctorIssues.end(),
                       [](const WorkflowDoctorIssue &issue) { return doctorSeverityPassed(issue.severity); });
}

QCoro::Task<void> WorkflowsViewModel::runDoctor() {
    if (!m_selected || m_isRunningDoctor)
        co_return;
    const Workflow workflow = *m_selected;
    QPointer client = m_client;
    if (!client)
        co_return;
    m_isRunningDoctor = true;
    emit doctorChanged();
    QPointer self(this);
    auto pending = client->runWorkflowDoctor(workflow);
    auto result = co_await std::move(pending);
    // An answer for a workflow no longer selected is dropped; the selection
    // already cleared the running mark.
    if (!self || !self->isSelected(workflow.id))
        co_return;
    if (result) {
        self->m_doctorIssues = std::move(*result);
        self->m_doctorError.reset();
    } else {
        self->m_doctorIssues.clear();
        self->m_doctorError = describe(result.error());
    }
    self->m_isRunningDoctor = false;
    emit self->doctorChanged();
}

void WorkflowsViewModel::startDoctor() { runDoctor(); }

// ---- runs tab ----

QVariantList WorkflowsViewModel::runRows() const {
    QVariantList out;
    const std::int64_t now = m_now();
    for (const auto &run : m_workflowRuns)
        out.push_back(QVariantMap{
            {QStringLiteral("runId"), qs(run.runId)},
            {QStringLiteral("shortId"), qs(workflowRunShortId(run.runId))},
            {QStringLiteral("statusLabel"), qs(RunStatuses::label(run.status))},
            {QStringLiteral("color"), qs(workflowRunStatusColorName(run.status))},
            {QStringLiteral("timeLabel"), run.startedAtMs ? qs(relativeTimeLabel(*run.startedAtMs, now)) : QString()},
            {QStringLiteral("elapsed"), qs(run.elapsedLabel(now))},
            {QStringLiteral("tasks"), qs(runTaskCountLabel(run))}});
    return out;
}

QString WorkflowsViewModel::runCountText() const { return qs(runCountLabel(m_workflowRuns.size())); }

QCoro::Task<void> WorkflowsViewModel::loadRuns() {
    const std::int64_t generation = ++m_runsGeneration;
    m_isLoadingRuns = true;
    emit runsChanged();
    QPointer client = m_client;
    if (!m_selected || !client) {
        m_isLoadingRuns = false;
        emit runsChanged();
        co_return;
    }
    const Workflow workflow = *m_selected;
    QPointer self(this);
    auto pending = client->listRuns();
    auto result = co_await std::move(pending);
    if (!self || generation != self->m_runsGeneration)
        co_return;
    if (!result)
        self->m_workflowRuns.clear(); // no error text: the empty state shows
    else if (self->isSelected(workflow.id))
        self->m_workflowRuns = runsOfWorkflow(workflow, *result);
    self->m_isLoadingRuns = false;
    emit self->runsChanged();
    emit self->tabsChanged();
}

void WorkflowsViewModel::refreshRuns() { loadRuns(); }

void WorkflowsViewModel::openRun(const QString &runId) {
    for (const auto &run : m_workflowRuns)
        if (qs(run.runId) == runId && m_callbacks.openRunInspect)
            m_callbacks.openRunInspect(runId, qs(run.workflowName.value_or(std::string())));
}

// ---- vim mode ----

void WorkflowsViewModel::setUpVimMode(AppSettings *settings, const TerminalServices &terminals,
                                      NeovimLookup findNeovim) {
    NeovimEditing::Lookup lookup;
    if (findNeovim)
        lookup = [findNeovim = std::move(findNeovim)]() -> std::optional<QString> {
            const auto path = findNeovim();
            return path ? std::optional(qs(*path)) : std::nullopt;
        };
    m_neovim.setUp(settings, terminals, std::move(lookup));
    if (!settings)
        return;
    refreshNeovimPath();
    connect(&m_neovim, &NeovimEditing::switched, this, &WorkflowsViewModel::vimModeChanged, Qt::UniqueConnection);
    emit neovimChanged();
}

// The set-up follows when the lookup's answer is back.
QCoro::Task<void> WorkflowsViewModel::refreshNeovimPath() {
    QPointer self(this);
    const bool lookedUp = co_await m_neovim.lookUp();
    if (!self || !lookedUp)
        co_return;
    if (vimModeEnabled() && m_selected)
        setUpWorkflowNeovim(*m_selected);
    else
        teardownNeovimSessions();
}

void WorkflowsViewModel::vimModeChanged(bool on) {
    if (!on)
        teardownNeovimSessions();
    refreshNeovimPath();
    emit neovimChanged();
}

void WorkflowsViewModel::teardownNeovimSessions() {
    m_neovim.stop(m_nvimSessionId);
    m_neovim.stop(m_nvimImportSessionId);
    emit neovimChanged();
}

// The workflow file as the engine's files are found: under the workspace's
// .quenlark directory unless the path already names it.
std::optional<std::string> WorkflowsViewModel::workflowFilePath() const {
    const auto path = m_selected ? m_selected->normalizedRelativePath() : std::nullopt;
    if (!path || !m_client)
        return std::nullopt;
    auto absolute = m_client->localQuenlarkFilePath(*path);
    return absolute ? std::optional(*absolute) : std::nullopt;
}

// The file the editor read and Save All writes: an import path is taken from
// the workspace folder (a listed import was read there, inside the workspace).
std::optional<std::string> WorkflowsViewModel::importFilePath() const {
    if (!m_client || !m_selectedFileIndex || *m_selectedFileIndex >= static_cast<int>(m_importedFiles.size()))
        return std::nullopt;
    const std::string &id = m_importedFiles[static_cast<std::size_t>(*m_selectedFileIndex)].id;
    const std::filesystem::path path(id);
    return (path.is_absolute() ? path : std::filesystem::path(m_client->cwd()) / path).lexically_normal().string();
}

void WorkflowsViewModel::setUpWorkflowNeovim(const Workflow &workflow) {
    teardownNeovimSessions();
    if (!m_neovim.available() || !workflow.normalizedRelativePath() || !m_client)
        return;
    const auto absolute = m_client->localQuenlarkFilePath(*workflow.normalizedRelativePath());
    if (!absolute)
        return; // the editor stays
    m_nvimSessionId = qs(workflowNeovimSessionId(workflow.id, *absolute));
    // Neovim starts on the file now, before the tab shows it.
    m_neovim.start(*m_nvimSessionId, *m_neovim.commandFor(*absolute));
    emit neovimChanged();
}

void WorkflowsViewModel::setUpImportNeovim() {
    m_neovim.stop(m_nvimImportSessionId);
    const auto absolute = importFilePath();
    if (m_neovim.available() && absolute) {
        m_nvimImportSessionId =
            qs(importNeovimSessionId(m_importedFiles[static_cast<std::size_t>(*m_selectedFileIndex)].id, *absolute));
        m_neovim.start(*m_nvimImportSessionId, *m_neovim.commandFor(*absolute));
    }
    emit neovimChanged();
}

QVariantMap WorkflowsViewModel::terminalFields(const std::optional<QString> &sessionId,
                                               const std::optional<std::string> &path) const {
    const auto command = sessionId && path ? m_neovim.commandFor(*path) : std::nullopt;
    if (!command)
        return {};
    return {{QStringLiteral("sessionId"), *sessionId},
            {QStringLiteral("command"), qs(command->command)},
            {QStringLiteral("workingDirectory"), qs(command->workingDirectory)}};
}

QVariantMap WorkflowsViewModel::sourceTerminal() const {
    return m_selected ? terminalFields(m_nvimSessionId, workflowFilePath()) : QVariantMap();
}

QVariantMap WorkflowsViewModel::importTerminal() const {
    return terminalFields(m_nvimImportSessionId, importFilePath());
}

void WorkflowsViewModel::attachTerminal(TerminalView *view) {
    if (!view)
        return;
    QPointer self(this);
    TerminalCallbacks callbacks;
    callbacks.onClose = [self] {
        if (self)
            self->scheduleLoad();
    };
    callbacks.onProcessExited = callbacks.onClose;
    view->setCallbacks(std::move(callbacks));
    view->setServices(m_neovim.terminals());
}

QCoro::Task<void> WorkflowsViewModel::loadWorkflowFrontend(Workflow workflow) {
    if (!m_client || !isSelected(workflow.id))
        co_return;
    m_isLoadingFrontend = true;
    m_frontendLoadError.reset();
    emit frontendChanged();
    emit tabsChanged();
    auto answer = m_client->getWorkflowFrontend<WorkflowFrontendDescriptor>(workflow);
    if (!isSelected(workflow.id))
        co_return; // a later selection set the state
    if (answer) {
        m_workflowFrontend = std::move(*answer);
    } else {
        m_workflowFrontend.reset();
        m_frontendLoadError = QString::fromStdString(answer.error().description());
    }
    m_isLoadingFrontend = false;
    if (!m_workflowFrontend && m_tab == WorkflowDetailTab::app) {
        m_tab = WorkflowDetailTab::source;
        emit tabChanged();
    }
    syncFrontendController();
    emit tabsChanged();
    emit frontendChanged();
}

QString WorkflowsViewModel::frontendState() const {
    if (m_workflowFrontend)
        return QStringLiteral("frontend");
    return m_isLoadingFrontend ? QStringLiteral("loading") : QStringLiteral("empty");
}

QVariantMap WorkflowsViewModel::frontendHeader() const {
    if (!m_workflowFrontend)
        return {};
    const auto &d = *m_workflowFrontend;
    const std::string detail = d.serverScriptPath ? *d.serverScriptPath
                               : d.entryPath      ? *d.entryPath
                                                  : d.frontendDirectoryPath;
    return {{QStringLiteral("name"), qs(d.manifest.name)},
            {QStringLiteral("subtitle"), qs(d.manifest.framework.value_or("html")) +
                                             QStringLiteral(" frontend served from ") + qs(d.frontendDirectoryPath)},
            {QStringLiteral("startingDetail"), qs(detail)}};
}

QString WorkflowsViewModel::frontendSurfaceId() const {
    if (!m_workflowFrontend || !m_selected)
        return {};
    return QStringLiteral("workflow-frontend-") + qs(m_selected->id) + u'-' + qs(m_workflowFrontend->manifest.id);
}

QString WorkflowsViewModel::frontendDirectory() const {
    return m_workflowFrontend ? qs(m_workflowFrontend->frontendDirectoryPath) : QString();
}

void WorkflowsViewModel::syncFrontendController() {
    const bool shown = m_tab == WorkflowDetailTab::app && m_workflowFrontend && m_client;
    if (m_frontendController &&
        (!shown || m_frontendController->descriptor().manifestPath != m_workflowFrontend->manifestPath)) {
        m_frontendController->stop();
        m_frontendController->deleteLater();
        m_frontendController = nullptr;
        emit frontendChanged();
    }
    if (shown && !m_frontendController) {
        m_frontendController = new WorkflowFrontendServerController(*m_workflowFrontend, qs(m_client->cwd()), this);
        m_frontendController->start();
        emit frontendChanged();
    }
}

} // namespace Quenlark
