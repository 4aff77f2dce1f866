#include "workflows/TriggersViewModel.h"

#include "controls/KeyboardList.h"
#include "foundation/UnicodeText.h"
#include "gateway/QuenlarkClient.h"

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace Quenlark {

namespace {

QString trimmedText(const QString &text) {
    const std::string utf8 = text.toStdString();
    return QString::fromStdString(std::string(trimmedWhitespaceAndNewlines(utf8)));
}

} // namespace

QString triggerDeleteMessage(const std::optional<std::string> &id) {
    if (!id)
        return QStringLiteral("This cannot be undone.");
    return QStringLiteral("Delete trigger \"%1\"? This cannot be undone.").arg(QString::fromStdString(*id));
}

QString triggerCreateValidationMessage(const QString &pattern, const QString &workflowPath) {
    const bool noPattern = trimmedText(pattern).isEmpty();
    const bool noPath = trimmedText(workflowPath).isEmpty();
    if (noPattern && noPath)
        return QStringLiteral("Cron pattern and workflow path are required.");
    if (noPattern)
        return QStringLiteral("Cron pattern is required.");
    if (noPath)
        return QStringLiteral("Workflow path is required.");
    return {};
}

TriggersViewModel::TriggersViewModel(QuenlarkClient *client, QObject *parent)
    : QObject(parent), m_client(client), m_rows(TriggerListRow::roleNames(), &TriggerListRow::roleData) {}

TriggersViewModel::~TriggersViewModel() = default;

QString TriggersViewModel::contentState() const {
    if (m_loadError)
        return QStringLiteral("error");
    if (m_crons.empty())
        return m_isLoading ? QStringLiteral("loading") : QStringLiteral("empty");
    return QStringLiteral("list");
}

void TriggersViewModel::setNewPattern(const QString &text) {
    if (text == m_newPattern)
        return;
    m_newPattern = text;
    emit stateChanged();
}

void TriggersViewModel::setNewWorkflowPath(const QString &text) {
    if (text == m_newWorkflowPath)
        return;
    m_newWorkflowPath = text;
    emit stateChanged();
}

QString TriggersViewModel::createValidationMessage() const {
    return triggerCreateValidationMessage(m_newPattern, m_newWorkflowPath);
}

QString TriggersViewModel::deleteMessage() const {
    return triggerDeleteMessage(m_deleteTarget ? std::optional(m_deleteTarget->id) : std::nullopt);
}

void TriggersViewModel::publish() {
    std::vector<TriggerListRow> rows;
    rows.reserve(m_crons.size());
    for (const auto &cron : m_crons)
        rows.push_back({cron, isBusy(cron.id)});
    m_rows.setRows(std::move(rows));
    emit stateChanged();
}

const CronSchedule *TriggersViewModel::find(const QString &id) const {
    const std::string key = id.toStdString();
    auto it = std::find_if(m_crons.begin(), m_crons.end(), [&](const CronSchedule &c) { return c.id == key; });
    return it == m_crons.end() ? nullptr : &*it;
}

QCoro::Task<void> TriggersViewModel::loadCrons() {
    const std::int64_t generation = ++m_loadGeneration;
    m_isLoading = true;
    m_loadError.reset();
    publish();
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto result = co_await client->listCrons();
    if (!self || generation != self->m_loadGeneration)
        co_return;
    if (result)
        self->m_crons = std::move(*result);
    else
        self->m_loadError = QString::fromStdString(result.error().description());
    self->m_isLoading = false;
    self->publish();
}

QCoro::Task<void> TriggersViewModel::toggleTrigger(CronSchedule cron) {
    QPointer client = m_client;
    if (!client)
        co_return;
    const bool requested = !cron.enabled;
    m_actionInFlight.insert(cron.id);
    publish();
    QPointer self(this);
    auto result = co_await client->toggleCron(cron.id, requested);
    if (!self)
        co_return;
    if (result) {
        // The engine now holds the state that was sent, whatever a reload in
        // between put into the list.
        auto it = std::find_if(self->m_crons.begin(), self->m_crons.end(),
                               [&](const CronSchedule &c) { return c.id == cron.id; });
        if (it != self->m_crons.end())
            it->enabled = requested;
        self->m_actionError.reset();
    } else {
        self->m_actionError = QStringLiteral("Toggle failed: ") + QString::fromStdString(result.error().description());
    }
    self->m_actionInFlight.erase(cron.id);
    self->publish();
}

QCoro::Task<void> TriggersViewModel::deleteTrigger(CronSchedule cron) {
    QPointer client = m_client;
    if (!client)
        co_return;
    m_deleteTarget.reset();
    m_actionInFlight.insert(cron.id);
    publish();
    QPointer self(this);
    auto result = co_await client->deleteCron(cron.id);
    if (!self)
        co_return;
    if (result) {
        std::erase_if(self->m_crons, [&](const CronSchedule &c) { return c.id == cron.id; });
        self->m_actionError.reset();
    } else {
        self->m_actionError = QStringLiteral("Delete failed: ") + QString::fromStdString(result.error().description());
    }
    self->m_actionInFlight.erase(cron.id);
    self->publish();
}

QCoro::Task<void> TriggersViewModel::submitCreate() {
    if (!createValidationMessage().isEmpty() || m_isCreating)
        co_return;
    QPointer client = m_client;
    if (!client)
        co_return;
    m_isCreating = true;
    m_createError.reset();
    m_actionError.reset();
    publish();
    QPointer self(this);
    auto result = co_await client->createCron(trimmedText(m_newPattern).toStdString(),
                                              trimmedText(m_newWorkflowPath).toStdString());
    if (!self)
        co_return;
    if (result) {
        self->m_crons.insert(self->m_crons.begin(), std::move(*result));
        self->resetCreateForm();
        self->m_showCreateForm = false;
    } else {
        self->m_createError = QString::fromStdString(result.error().description());
    }
    self->m_isCreating = false;
    self->publish();
}

void TriggersViewModel::scheduleLoad() { loadCrons(); }

void TriggersViewModel::scheduleToggle(const QString &id) {
    if (const CronSchedule *cron = find(id); cron && !isBusy(cron->id))
        toggleTrigger(*cron);
}

void TriggersViewModel::requestDelete(const QString &id) {
    if (const CronSchedule *cron = find(id); cron && !isBusy(cron->id)) {
        m_deleteTarget = *cron;
        emit stateChanged();
    }
}

void TriggersViewModel::confirmDelete() {
    if (m_deleteTarget)
        deleteTrigger(*m_deleteTarget);
}

void TriggersViewModel::cancelDelete() {
    if (!m_deleteTarget)
        return;
    m_deleteTarget.reset();
    emit stateChanged();
}

void TriggersViewModel::dismissActionError() {
    m_actionError.reset();
    emit stateChanged();
}

void TriggersViewModel::resetCreateForm() {
    m_newPattern.clear();
    m_newWorkflowPath.clear();
    m_createError.reset();
}

void TriggersViewModel::toggleCreateForm() {
    m_showCreateForm = !m_showCreateForm;
    m_createError.reset();
    emit stateChanged();
}

void TriggersViewModel::cancelCreate() {
    resetCreateForm();
    m_showCreateForm = false;
    emit stateChanged();
}

void TriggersViewModel::scheduleSubmitCreate() { submitCreate(); }

QVariant TriggersViewModel::listRowForKey(int index, int count, int key, int modifiers) const {
    const auto row = keyboardListRowForKey(index, count, key, modifiers);
    return row ? QVariant(*row) : QVariant();
}

} // namespace Quenlark
