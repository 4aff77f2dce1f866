#include "shell/QuickLaunchController.h"

#include "gateway/QuenlarkClient.h"
#include "models/WorkflowDAG.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

QuickLaunchController::QuickLaunchController(QuenlarkClient *client, QObject *parent)
    : QObject(parent), m_client(client) {}

QString QuickLaunchController::phaseName() const {
    if (!m_state)
        return {};
    switch (m_state->phase) {
    case QuickLaunchState::Phase::parsing: return QStringLiteral("parsing");
    case QuickLaunchState::Phase::confirming: return QStringLiteral("confirming");
    case QuickLaunchState::Phase::error: return QStringLiteral("error");
    }
    return {};
}

QString QuickLaunchController::workflowName() const {
    return m_state ? QString::fromStdString(m_state->workflow.name) : QString();
}

QVariantList QuickLaunchController::fields() const {
    QVariantList list;
    if (!m_state)
        return list;
    for (const auto &field : m_state->fields)
        list.append(
            QVariantMap{{QStringLiteral("name"), QString::fromStdString(field.name)},
                        {QStringLiteral("key"), QString::fromStdString(field.key)},
                        {QStringLiteral("type"), QString::fromStdString(field.type.value_or(""))},
                        {QStringLiteral("defaultValue"), QString::fromStdString(field.defaultValue.value_or(""))}});
    return list;
}

QVariantMap QuickLaunchController::inputs() const {
    QVariantMap map;
    if (!m_state)
        return map;
    for (const auto &[key, value] : m_state->inputs)
        map.insert(QString::fromStdString(key), value.asString() ? QString::fromStdString(*value.asString())
                                                                 : QString::fromStdString(value.encode().dump()));
    return map;
}

void QuickLaunchController::setState(std::optional<QuickLaunchState> state) {
    m_state = std::move(state);
    const bool confirming = m_state && m_state->phase == QuickLaunchState::Phase::confirming;
    if (m_sheet && (!confirming || m_sheetLaunchId != m_state->id)) {
        m_sheet->deleteLater();
        m_sheet = nullptr;
    }
    if (confirming && !m_sheet) {
        QPointer<QuickLaunchController> self(this);
        const int id = m_state->id;
        QuickLaunchConfirmSheet::Callbacks callbacks;
        callbacks.launched = [self, id](const QString &runId) {
            if (self)
                self->launchedFrom(id, runId);
        };
        callbacks.dismissed = [self, id] {
            if (self && self->m_state && self->m_state->id == id)
                self->dismiss();
        };
        m_sheet = new QuickLaunchConfirmSheet(m_client, m_state->workflow, m_state->fields, m_state->inputs,
                                              m_state->notes, m_state->prompt, std::move(callbacks), this);
        m_sheetLaunchId = id;
    }
    emit stateChanged();
}

void QuickLaunchController::start(const Workflow &workflow, const QString &prompt) {
    QuickLaunchState state;
    state.id = ++m_nextId;
    state.workflow = workflow;
    state.prompt = prompt;
    const int id = state.id;
    setState(std::move(state));
    run(id, workflow, prompt);
}

void QuickLaunchController::dismiss() {
    if (m_state)
        setState(std::nullopt);
}

void QuickLaunchController::launched(const QString &runId) {
    setState(std::nullopt);
    emit runLaunched(runId);
}

void QuickLaunchController::launchedFrom(int id, const QString &runId) {
    if (m_state && m_state->id == id)
        setState(std::nullopt);
    emit runLaunched(runId);
}

QCoro::Task<void> QuickLaunchController::run(int id, Workflow workflow, QString prompt) {
    QPointer<QuickLaunchController> self(this);
    auto fail = [&](const QString &message) {
        QuickLaunchState next{id, workflow, prompt, QuickLaunchState::Phase::error, {}, {}, {}, message};
        setState(std::move(next));
    };
    if (!m_client)
        co_return;
    auto parsed = co_await m_client->runQuickLaunchParser(workflow, prompt.toStdString());
    if (!self || !m_state || m_state->id != id)
        co_return;
    if (!parsed) {
        fail(QString::fromStdString(parsed.error().description()));
        co_return;
    }
    const std::string path = workflow.normalizedRelativePath().value_or(workflow.id);
    auto dag = co_await m_client->getWorkflowDAG(path);
    if (!self || !m_state || m_state->id != id)
        co_return;
    if (!dag) {
        fail(QString::fromStdString(dag.error().description()));
        co_return;
    }
    QuickLaunchState next;
    next.id = id; // the same launch, still current
    next.workflow = workflow;
    next.prompt = prompt;
    next.phase = QuickLaunchState::Phase::confirming;
    next.fields = dag->fields.value_or(std::vector<WorkflowLaunchField>{});
    next.inputs = std::move(parsed->inputs);
    next.notes = QString::fromStdString(parsed->notes);
    setState(std::move(next));
}

} // namespace Quenlark
