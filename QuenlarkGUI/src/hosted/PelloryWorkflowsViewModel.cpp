#include "hosted/PelloryWorkflowsViewModel.h"

#include "controls/KeyboardList.h"
#include "foundation/QtText.h"
#include "gateway/QuenlarkClient.h"
#include "hosted/HostedText.h"
#include "models/PelloryWorkflowRun.h"

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace Quenlark {

QHash<int, QByteArray> PelloryWorkflowListRow::roleNames() {
    return {{RowIdRole, "rowId"},
            {HeadingRole, "heading"},
            {PathRole, "path"},
            {TimesRole, "times"},
            {IsActiveRole, "isActive"}};
}

QVariant PelloryWorkflowListRow::roleData(const PelloryWorkflowListRow &row, int role) {
    switch (role) {
    case RowIdRole: return qs(row.rowId);
    case HeadingRole: return row.heading;
    case PathRole: return row.path;
    case TimesRole: return row.times;
    case IsActiveRole: return row.isActive;
    }
    return {};
}

PelloryWorkflowListRow pelloryWorkflowListRow(const PelloryWorkflow &workflow, Date now) {
    return {std::to_string(workflow.id), u'#' + QString::number(workflow.id) + u' ' + qs(workflow.name),
            displayPath(workflow.path),
            QStringLiteral("updated ") + relativeTimestamp(workflow.updatedAt, now) + QStringLiteral(" | created ") +
                relativeTimestamp(workflow.createdAt, now),
            workflow.isActive};
}

PelloryWorkflowsViewModel::PelloryWorkflowsViewModel(QuenlarkClient *client, std::function<Date()> now, QObject *parent)
    : QObject(parent), m_client(client), m_now(std::move(now)),
      m_rows(PelloryWorkflowListRow::roleNames(), PelloryWorkflowListRow::roleData) {}

PelloryWorkflowsViewModel::~PelloryWorkflowsViewModel() = default;

QString PelloryWorkflowsViewModel::repoLabelText() const { return repoLabel(m_repo); }

int PelloryWorkflowsViewModel::selectedIndex() const {
    for (std::size_t i = 0; i < m_workflows.size(); ++i)
        if (m_workflows[i].id == m_selectedWorkflowID)
            return int(i);
    return -1;
}

std::optional<PelloryWorkflow> PelloryWorkflowsViewModel::selectedWorkflow() const {
    const int index = selectedIndex();
    return index < 0 ? std::nullopt : std::optional(m_workflows[std::size_t(index)]);
}

QVariantMap PelloryWorkflowsViewModel::selectedWorkflowFields() const {
    const auto workflow = selectedWorkflow();
    if (!workflow)
        return {};
    const auto row = [](const char *label, const QString &value) {
        return QVariantMap{{QStringLiteral("label"), QString::fromLatin1(label)}, {QStringLiteral("value"), value}};
    };
    return {{QStringLiteral("name"), qs(workflow->name)},
            {QStringLiteral("displayPath"), displayPath(workflow->path)},
            {QStringLiteral("infoRows"),
             QVariantList{row("ID", QString::number(workflow->id)),
                          row("Status", workflow->isActive ? QStringLiteral("active") : QStringLiteral("inactive")),
                          row("Path", qs(workflow->path)), row("Created", absoluteTimestamp(workflow->createdAt)),
                          row("Updated", absoluteTimestamp(workflow->updatedAt))}}};
}

void PelloryWorkflowsViewModel::setRefInput(const QString &ref) {
    if (ref == m_refInput)
        return;
    m_refInput = ref;
    emit stateChanged();
}

void PelloryWorkflowsViewModel::publishRows() {
    std::vector<PelloryWorkflowListRow> rows;
    const Date now = m_now();
    for (const auto &workflow : m_workflows)
        rows.push_back(pelloryWorkflowListRow(workflow, now));
    m_rows.setRows(std::move(rows));
}

QCoro::Task<void> PelloryWorkflowsViewModel::loadWorkflows() {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    const int generation = ++m_loadGeneration;
    m_isLoading = true;
    m_loadError.reset();
    m_actionMessage.reset();
    m_promptError.reset();
    const auto remembered = m_selectedWorkflowID;
    emit stateChanged();
    if (!client)
        co_return;
    auto result = co_await client->listPelloryWorkflows(100);
    if (!self || generation != m_loadGeneration)
        co_return;
    if (result) {
        m_workflows = std::move(*result);
        const auto listed = [&](const std::optional<std::int64_t> &id) {
            return id && std::any_of(m_workflows.begin(), m_workflows.end(),
                                     [&](const PelloryWorkflow &w) { return w.id == *id; });
        };
        if (m_workflows.empty()) {
            m_selectedWorkflowID.reset();
            m_showRunPrompt = false;
        } else if (listed(m_selectedWorkflowID)) {
            // The selection of now: a row chosen while the load ran stays.
        } else if (listed(remembered)) {
            m_selectedWorkflowID = remembered;
        } else {
            m_selectedWorkflowID = m_workflows.front().id;
            m_showRunPrompt = false;
        }
    } else {
        m_workflows.clear();
        m_selectedWorkflowID.reset();
        m_showRunPrompt = false;
        m_loadError = qs(result.error().description());
    }
    publishRows();
    emit stateChanged();
    auto repo = co_await client->getCurrentRepo();
    if (!self)
        co_return;
    m_repo = repo ? std::optional(std::move(*repo)) : std::nullopt;
    m_isLoading = false;
    emit stateChanged();
}

QCoro::Task<void> PelloryWorkflowsViewModel::triggerSelectedWorkflow() {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    const auto workflow = selectedWorkflow();
    if (!workflow) {
        m_promptError = QStringLiteral("No workflow selected.");
        emit stateChanged();
        co_return;
    }
    if (!client)
        co_return;
    m_isTriggering = true;
    m_promptError.reset();
    emit stateChanged();
    QString ref = m_refInput.trimmed();
    if (ref.isEmpty())
        ref = QStringLiteral("main");
    std::string refText = ref.toStdString();
    auto result = co_await client->triggerPelloryWorkflow(workflow->id, std::move(refText));
    if (!self)
        co_return;
    if (!result) {
        m_promptError = qs(result.error().description());
        m_isTriggering = false;
        emit stateChanged();
        co_return;
    }
    QString message = QStringLiteral("Triggered ") + qs(workflow->name) + QStringLiteral(" on ") + ref;
    if (result->id && *result->id >= 1)
        message += QStringLiteral(" (run #") + QString::number(*result->id) + u')';
    m_actionMessage = message;
    closeRunPrompt();
    m_isTriggering = false;
    emit stateChanged();
}

void PelloryWorkflowsViewModel::appear() { loadWorkflows(); }

void PelloryWorkflowsViewModel::refresh() { loadWorkflows(); }

void PelloryWorkflowsViewModel::selectWorkflow(const QString &id) {
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    if (ok)
        selectWorkflow(std::int64_t(value));
}

void PelloryWorkflowsViewModel::selectWorkflow(std::int64_t id) {
    m_selectedWorkflowID = id;
    m_showRunPrompt = false;
    m_promptError.reset();
    emit stateChanged();
}

void PelloryWorkflowsViewModel::selectWorkflowAt(int index) {
    if (index >= 0 && std::size_t(index) < m_workflows.size())
        selectWorkflow(m_workflows[std::size_t(index)].id);
}

bool PelloryWorkflowsViewModel::moveSelection(int key, int modifiers) {
    const auto move = keyboardListMove(key, modifiers);
    if (!move || *move == KeyboardListMove::activate)
        return false;
    if (auto row = keyboardListTarget(selectedIndex(), int(m_workflows.size()), *move))
        selectWorkflowAt(*row);
    return true;
}

void PelloryWorkflowsViewModel::openRunPrompt() {
    QString ref = m_repo && m_repo->defaultBookmark ? qs(*m_repo->defaultBookmark).trimmed() : QString();
    m_refInput = ref.isEmpty() ? QStringLiteral("main") : ref;
    m_promptError.reset();
    m_actionMessage.reset();
    m_showRunPrompt = true;
    emit stateChanged();
}

void PelloryWorkflowsViewModel::closeRunPrompt() {
    m_showRunPrompt = false;
    m_promptError.reset();
    m_refInput.clear();
    emit stateChanged();
}

void PelloryWorkflowsViewModel::run() {
    if (!m_isTriggering)
        triggerSelectedWorkflow();
}

} // namespace Quenlark
