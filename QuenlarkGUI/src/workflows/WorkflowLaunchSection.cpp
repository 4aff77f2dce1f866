#include "workflows/WorkflowLaunchSection.h"

#include "foundation/QtText.h"
#include "foundation/UnicodeText.h"
#include "gateway/QuenlarkClient.h"
#include "workflows/WorkflowsPresentation.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace Quenlark {

namespace {

// The path a workflow is launched and graphed by: its trimmed relative path, else its id.
std::string launchPathOrId(const Workflow &workflow) { return workflow.normalizedRelativePath().value_or(workflow.id); }

} // namespace

WorkflowLaunchSection::WorkflowLaunchSection(WorkflowSectionContext context, Callbacks callbacks, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_callbacks(std::move(callbacks)) {}

void WorkflowLaunchSection::reset() {
    m_fields.reset();
    m_dag.reset();
    m_isLoadingDAG = true;
    m_dagLoadError.reset();
    m_showDAGDetails = false;
    m_inputs.clear();
    m_errors.clear();
    forgetLeftFields();
    m_showRunConfirmation = false;
    emit changed();
}

void WorkflowLaunchSection::forget() {
    m_fields.reset();
    m_dag.reset();
    m_isLoadingDAG = false;
    m_dagLoadError.reset();
    m_inputs.clear();
    m_errors.clear();
    forgetLeftFields();
    emit changed();
}

QCoro::Task<void> WorkflowLaunchSection::loadGraph(Workflow workflow) {
    m_isLoadingDAG = true;
    m_dagLoadError.reset();
    emit changed();
    QPointer client = m_context.client;
    if (!client)
        co_return;
    QPointer self(this);
    auto pending = client->getWorkflowDAG(launchPathOrId(workflow));
    auto result = co_await std::move(pending);
    if (!self || !self->m_context.isSelected(workflow.id))
        co_return; // the newer selection's load owns the flags
    if (result) {
        self->m_fields = result->fields.value_or(std::vector<WorkflowLaunchField>{});
        self->m_dag = std::move(*result);
        applyLaunchDefaults(*self->m_fields, self->m_inputs, false);
        self->m_errors = validateLaunchInputs(*self->m_fields, self->m_inputs);
    } else {
        self->m_dag.reset();
        self->m_fields = std::vector<WorkflowLaunchField>{};
        self->m_errors.clear();
        self->m_dagLoadError = result.error().description();
    }
    self->m_isLoadingDAG = false;
    emit self->changed();
}

void WorkflowLaunchSection::revalidate() {
    m_errors = validateLaunchInputs(m_fields.value_or(std::vector<WorkflowLaunchField>{}), m_inputs);
    emit changed();
}

void WorkflowLaunchSection::setInput(const QString &key, const QString &value) {
    const std::string k = key.toStdString();
    const std::string v = value.toStdString();
    if (const auto it = m_inputs.find(k); it != m_inputs.end() && it->second == v)
        return;
    m_inputs[k] = v;
    revalidate();
}

void WorkflowLaunchSection::setBoolean(const QString &key, bool on) {
    m_inputs[key.toStdString()] = on ? "true" : "false";
    revalidate();
}

void WorkflowLaunchSection::leaveField(const QString &key) {
    if (m_fieldsLeft.insert(key.toStdString()).second)
        emit changed();
}

void WorkflowLaunchSection::forgetLeftFields() {
    m_fieldsLeft.clear();
    m_attempted = false;
}

QVariantList WorkflowLaunchSection::fieldRows() const {
    QVariantList out;
    if (!m_fields)
        return out;
    for (const auto &field : *m_fields) {
        const LaunchFieldKind kind = launchFieldKind(field.type);
        const auto input = m_inputs.find(field.key);
        // A form just shown does not scold: a message waits until the field
        // was left or Run was pressed.
        const bool shown = m_attempted || m_fieldsLeft.contains(field.key);
        const auto error = shown ? m_errors.find(field.key) : m_errors.end();
        out.push_back(QVariantMap{{QStringLiteral("key"), qs(field.key)},
                                  {QStringLiteral("name"), qs(field.name)},
                                  {QStringLiteral("kind"), qs(launchFieldKindBadge(kind))},
                                  {QStringLiteral("badge"), qs(launchFieldKindBadge(kind))},
                                  {QStringLiteral("required"), field.required},
                                  {QStringLiteral("placeholder"), qs(launchFieldPlaceholder(field))},
                                  {QStringLiteral("text"), input == m_inputs.end() ? QString() : qs(input->second)},
                                  {QStringLiteral("checked"), launchBooleanValue(field, m_inputs)},
                                  {QStringLiteral("error"), error == m_errors.end() ? QString() : qs(error->second)}});
    }
    return out;
}

QString WorkflowLaunchSection::formState() const {
    if (m_isLoadingDAG && !m_dag)
        return QStringLiteral("loading");
    return m_fields && !m_fields->empty() ? QStringLiteral("fields") : QStringLiteral("none");
}

bool WorkflowLaunchSection::runEnabled() const {
    return m_context.selected() && !m_isLaunching && !(m_isLoadingDAG && !m_dag) && m_errors.empty();
}

QString WorkflowLaunchSection::runConfirmationMessage() const {
    const auto &selected = m_context.selected();
    if (!selected)
        return QStringLiteral("Run selected workflow?");
    if (m_dagLoadError)
        return QStringLiteral("Run \"%1\" anyway? Launch-field analysis failed: %2")
            .arg(qs(selected->name), qs(*m_dagLoadError));
    return QStringLiteral("Run \"%1\" with no input form?").arg(qs(selected->name));
}

QString WorkflowLaunchSection::runErrorText() const {
    const auto &selected = m_context.selected();
    if (!selected)
        return {};
    const auto it = m_runErrors.find(selected->id);
    return it == m_runErrors.end() ? QString() : QStringLiteral("Run failed: ") + qs(it->second);
}

QCoro::Task<void> WorkflowLaunchSection::requestLaunch() {
    if (!m_context.selected() || m_isLaunching || (m_isLoadingDAG && !m_dag))
        co_return;
    m_attempted = true;
    revalidate();
    if (!m_errors.empty())
        co_return;
    if (m_fields && !m_fields->empty()) {
        co_await launchSelectedWorkflow();
        co_return;
    }
    m_showRunConfirmation = true;
    emit changed();
}

QCoro::Task<void> WorkflowLaunchSection::launchSelectedWorkflow() {
    if (!m_context.selected() || m_isLaunching)
        co_return;
    const Workflow workflow = *m_context.selected();
    revalidate();
    if (!m_errors.empty())
        co_return;
    m_isLaunching = true;
    m_runErrors.erase(workflow.id);
    emit changed();
    auto inputs = buildLaunchInputs(m_fields.value_or(std::vector<WorkflowLaunchField>{}), m_inputs);
    if (!inputs) {
        m_runErrors[workflow.id] = inputs.error().message();
        m_isLaunching = false;
        emit changed();
        co_return;
    }
    QPointer client = m_context.client;
    if (!client)
        co_return;
    QPointer self(this);
    auto pending = client->runWorkflow(launchPathOrId(workflow), std::move(*inputs));
    auto result = co_await std::move(pending);
    if (!self)
        co_return;
    if (result) {
        if (self->m_callbacks.recordRunStatus)
            self->m_callbacks.recordRunStatus(workflow.id, RunStatus::running);
        // The form resets only when the launched workflow is still shown.
        if (self->m_context.isSelected(workflow.id)) {
            self->m_inputs.clear();
            self->forgetLeftFields();
            const auto fields = self->m_fields.value_or(std::vector<WorkflowLaunchField>{});
            applyLaunchDefaults(fields, self->m_inputs, true);
            self->m_errors = validateLaunchInputs(fields, self->m_inputs);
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
        if (self->m_callbacks.recordRunStatus)
            self->m_callbacks.recordRunStatus(workflow.id, RunStatus::failed);
    }
    self->m_isLaunching = false;
    emit self->changed();
}

void WorkflowLaunchSection::run() { requestLaunch(); }

void WorkflowLaunchSection::confirmRun() {
    m_showRunConfirmation = false;
    emit changed();
    launchSelectedWorkflow();
}

void WorkflowLaunchSection::cancelRun() {
    m_showRunConfirmation = false;
    emit changed();
}

void WorkflowLaunchSection::toggleDAGDetails() {
    m_showDAGDetails = !m_showDAGDetails;
    emit changed();
}

// Keys: state ("graph", "loading", "unavailable"), unavailableText,
// unavailableIsError, mode, modeColor, entry, message, body ("nodes",
// "pipeline", "empty"), nodeCount, edgeCount, nodes [{nodeId, table,
// approval, edges}], pipeline [keys], schema [{name, type, key, defaultValue}].
QVariantMap WorkflowLaunchSection::graphSection() const {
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

} // namespace Quenlark
