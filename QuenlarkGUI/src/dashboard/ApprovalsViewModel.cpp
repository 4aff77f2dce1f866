#include "dashboard/ApprovalsViewModel.h"

#include "controls/KeyboardList.h"
#include "dashboard/ApprovalsPresentation.h"
#include "dashboard/DashboardPresentation.h"
#include "foundation/QtText.h"
#include "gateway/CallErrorText.h"
#include "gateway/QuenlarkClient.h"
#include "notifications/AppNotifications.h"

#include <QDateTime>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdlib>

namespace Quenlark {

namespace {

constexpr int clockPeriodMs = 30 * 1000;
constexpr double toastSeconds = 5.0;

ApprovalListRow pendingListRow(const Approval &approval, std::int64_t now, bool busy, bool selected) {
    ApprovalListRow row;
    row.rowId = "pending:" + approval.id;
    row.approvalId = qs(approval.id);
    row.rowObjectName = QStringLiteral("approval.row.") + qs(approval.id);
    row.kind = QStringLiteral("pending");
    row.label = approvalRowLabel(approval);
    row.runId = qs(approval.runId);
    row.waitTime = qs(approval.waitTimeLabel(now));
    row.waitColor = approvalWaitTimeColorName(approval.requestedAt, now);
    row.synthetic = approval.isSynthetic();
    row.busy = busy;
    row.selected = selected;
    return row;
}

ApprovalListRow decisionListRow(const ApprovalDecision &decision, bool selected) {
    const DecisionMark mark = decisionMark(decision.action);
    ApprovalListRow row;
    row.rowId = "decision:" + decision.id;
    row.approvalId = qs(decision.id);
    row.rowObjectName = QStringLiteral("approval.history.row.") + qs(decision.id);
    row.kind = QStringLiteral("decision");
    row.label = approvalRowLabel(decision);
    row.runId = qs(decision.runId);
    row.selected = selected;
    row.symbol = mark.symbol;
    row.colorName = mark.colorName;
    row.actionText = mark.actionText;
    return row;
}

} // namespace

QHash<int, QByteArray> ApprovalListRow::roleNames() {
    return {{RowIdRole, "rowId"},         {ApprovalIdRole, "approvalId"}, {RowObjectNameRole, "rowObjectName"},
            {KindRole, "kind"},           {LabelRole, "label"},           {RunIdRole, "runId"},
            {WaitTimeRole, "waitTime"},   {WaitColorRole, "waitColor"},   {SyntheticRole, "synthetic"},
            {BusyRole, "busy"},           {SelectedRole, "selected"},     {SymbolRole, "symbol"},
            {ColorNameRole, "colorName"}, {ActionTextRole, "actionText"}};
}

QVariant ApprovalListRow::roleData(const ApprovalListRow &row, int role) {
    switch (role) {
    case RowIdRole: return qs(row.rowId);
    case ApprovalIdRole: return row.approvalId;
    case RowObjectNameRole: return row.rowObjectName;
    case KindRole: return row.kind;
    case LabelRole: return row.label;
    case RunIdRole: return row.runId;
    case WaitTimeRole: return row.waitTime;
    case WaitColorRole: return row.waitColor;
    case SyntheticRole: return row.synthetic;
    case BusyRole: return row.busy;
    case SelectedRole: return row.selected;
    case SymbolRole: return row.symbol;
    case ColorNameRole: return row.colorName;
    case ActionTextRole: return row.actionText;
    }
    return {};
}

ApprovalsViewModel::ApprovalsViewModel(QuenlarkClient *client, AppNotifications *notifications, Clock clock,
                                       QObject *parent)
    : QObject(parent), m_client(client), m_notifications(notifications), m_actions(client, {}),
      m_now(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); })),
      m_waitTimeNow(m_now()), m_rows(ApprovalListRow::roleNames(), ApprovalListRow::roleData) {
    m_clock.setInterval(clockPeriodMs);
    connect(&m_clock, &QTimer::timeout, this, &ApprovalsViewModel::advanceClock);
    // Remote mode: the provider's approvals changing reload a shown screen
    // (its wait-time clock runs while it is shown).
    if (client)
        connect(client, &QuenlarkClient::remoteRowsChanged, this, [this](const QString &table) {
            if (m_clock.isActive() && table == QLatin1String(RemoteTable::approvals))
                scheduleRefresh();
        });
}

ApprovalsViewModel::~ApprovalsViewModel() = default;

std::vector<Approval> ApprovalsViewModel::displayedApprovals() const {
    return m_showHistory ? m_approvals : pendingApprovals(m_approvals);
}

const Approval *ApprovalsViewModel::selectedApproval() const {
    if (!m_selectedId)
        return nullptr;
    for (const auto &approval : m_approvals)
        if (approval.id == *m_selectedId && (m_showHistory || approval.isPending()))
            return &approval;
    return nullptr;
}

const ApprovalDecision *ApprovalsViewModel::selectedDecision() const {
    if (!m_showHistory || !m_selectedId)
        return nullptr;
    for (const auto &decision : m_decisions)
        if (decision.id == *m_selectedId)
            return &decision;
    return nullptr;
}

int ApprovalsViewModel::selectedRow() const {
    if (!m_selectedId)
        return -1;
    const auto &rows = m_rows.rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].approvalId.toStdString() == *m_selectedId)
            return static_cast<int>(i);
    return -1;
}

QString ApprovalsViewModel::emptyMessage() const {
    if (m_isLoading)
        return {};
    if (m_showHistory)
        return m_decisions.empty() ? QStringLiteral("No recent decisions") : QString();
    return displayedApprovals().empty() ? QStringLiteral("No pending approvals") : QString();
}

QVariantMap ApprovalsViewModel::detail() const {
    const Approval *approval = selectedApproval();
    if (!approval)
        return {};
    QVariantList rows;
    for (const auto &field : approvalDetailFields(*approval, selectedDecision(), m_waitTimeNow))
        rows.push_back(QVariantMap{{QStringLiteral("label"), field.label}, {QStringLiteral("value"), field.value}});
    const bool hasPayload = approval->payload && !approval->payload->empty();
    return {{QStringLiteral("id"), qs(approval->id)},
            {QStringLiteral("title"), approvalRowLabel(*approval)},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("synthetic"), approval->isSynthetic()},
            {QStringLiteral("hasPayload"), hasPayload},
            {QStringLiteral("payload"), hasPayload ? qs(prettyPayload(*approval->payload)) : QString()},
            // A decided item reads as pending when its action is empty or a
            // waiting word, so history never offers a second decision.
            {QStringLiteral("showActions"), !m_showHistory && approval->isPending()},
            {QStringLiteral("actionsEnabled"), !m_actionInFlight.contains(approval->id)}};
}

QString ApprovalsViewModel::denyConfirmationText() const { return denyConfirmationMessage(m_pendingDenyApproval); }

void ApprovalsViewModel::setLoading(bool loading) {
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
    emit listChanged(); // the empty text shows only once loading ends
}

void ApprovalsViewModel::setError(std::optional<QString> error) {
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void ApprovalsViewModel::toast(const QString &title, const QString &message, GUINotificationLevel level) const {
    if (m_notifications)
        m_notifications->show(title, message, level, false, toastSeconds);
}

void ApprovalsViewModel::reconcileSelection() {
    const auto shown = displayedApprovals();
    if (shown.empty()) {
        m_selectedId.reset();
        return;
    }
    if (m_selectedId &&
        std::any_of(shown.begin(), shown.end(), [&](const Approval &a) { return a.id == *m_selectedId; }))
        return;
    m_selectedId = shown.front().id;
}

void ApprovalsViewModel::publish() {
    std::vector<ApprovalListRow> rows;
    if (m_showHistory) {
        for (const auto &decision : m_decisions)
            rows.push_back(decisionListRow(decision, m_selectedId && *m_selectedId == decision.id));
    } else {
        for (const auto &approval : pendingApprovals(m_approvals))
            rows.push_back(pendingListRow(approval, m_waitTimeNow, m_actionInFlight.contains(approval.id),
                                          m_selectedId && *m_selectedId == approval.id));
    }
    m_rows.setRows(std::move(rows));
    emit listChanged();
}

QCoro::Task<void> ApprovalsViewModel::refresh() {
    const std::int64_t generation = ++m_loadGeneration;
    setLoading(true);
    setError(std::nullopt);
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    QPointer notifications = m_notifications;
    std::optional<QString> failure;
    if (m_showHistory) {
        auto pending = client->listRecentDecisions(approvalHistoryLimit);
        auto result = co_await std::move(pending);
        if (!self || generation != self->m_loadGeneration)
            co_return;
        if (result) {
            self->m_decisions = std::move(*result);
            self->m_approvals.clear();
            const std::int64_t now = self->m_now();
            for (const auto &decision : self->m_decisions)
                self->m_approvals.push_back(decisionAsApproval(decision, now));
        } else {
            failure = describe(result.error());
        }
    } else {
        auto pending = client->listPendingApprovals();
        auto result = co_await std::move(pending);
        if (!self || generation != self->m_loadGeneration)
            co_return;
        if (result) {
            self->m_approvals = std::move(*result);
            self->m_decisions.clear();
        } else {
            failure = describe(result.error());
        }
    }
    if (failure) {
        // The lists and the selection stay as they were.
        self->setError(failure);
        self->toast(QStringLiteral("Approvals refresh failed"), *failure, GUINotificationLevel::warning);
    } else {
        self->reconcileSelection();
        self->publish();
    }
    self->setLoading(false);
}

void ApprovalsViewModel::scheduleRefresh() { refresh(); }

void ApprovalsViewModel::toggleHistory() {
    m_showHistory = !m_showHistory;
    emit showHistoryChanged();
    publish();
    scheduleRefresh();
}

void ApprovalsViewModel::appear() {
    m_clock.start();
    scheduleRefresh();
}

void ApprovalsViewModel::disappear() { m_clock.stop(); }

void ApprovalsViewModel::advanceClock() {
    m_waitTimeNow = m_now();
    publish();
}

void ApprovalsViewModel::select(const QString &id) {
    const std::string chosen = id.toStdString();
    if (m_selectedId == chosen)
        return;
    m_selectedId = chosen;
    publish();
}

void ApprovalsViewModel::selectAdjacent(int delta) {
    if (delta == 0)
        return;
    const auto shown = displayedApprovals();
    const auto move = delta > 0 ? KeyboardListMove::pageDown : KeyboardListMove::pageUp;
    if (auto row = keyboardListTarget(shownRow(shown), static_cast<int>(shown.size()), move, std::abs(delta)))
        select(qs(shown[static_cast<std::size_t>(*row)].id));
}

bool ApprovalsViewModel::moveSelection(int key, int modifiers) {
    const auto move = keyboardListMove(key, modifiers);
    if (!move || *move == KeyboardListMove::activate)
        return false;
    const auto shown = displayedApprovals();
    if (auto row = keyboardListTarget(shownRow(shown), static_cast<int>(shown.size()), *move))
        select(qs(shown[static_cast<std::size_t>(*row)].id));
    return true;
}

int ApprovalsViewModel::shownRow(const std::vector<Approval> &shown) const {
    const auto current = std::find_if(shown.begin(), shown.end(),
                                      [&](const Approval &a) { return m_selectedId && a.id == *m_selectedId; });
    return current == shown.end() ? -1 : static_cast<int>(current - shown.begin());
}

QCoro::Task<void> ApprovalsViewModel::approve(Approval approval) { return decide(true, std::move(approval)); }

QCoro::Task<void> ApprovalsViewModel::deny(Approval approval) { return decide(false, std::move(approval)); }

QCoro::Task<void> ApprovalsViewModel::decide(bool approving, Approval approval) {
    QPointer client = m_client;
    if (!client)
        co_return;
    m_actionInFlight.insert(approval.id);
    publish();
    QPointer self(this);
    QPointer notifications = m_notifications;
    auto result = co_await m_actions.decideUnreported(approving ? RunDecision::approve : RunDecision::deny,
                                                      approval.runId, approval.nodeId, approval.iteration, approval.id);
    // The toast outlives the screen: a decision made is reported even when
    // the user has moved on.
    auto report = [&](const QString &title, const QString &message, GUINotificationLevel level) {
        if (notifications)
            notifications->show(title, message, level, false, toastSeconds);
    };
    if (!result) {
        const QString &description = result.error();
        if (self)
            self->setError(description);
        report(approving ? QStringLiteral("Approval failed") : QStringLiteral("Deny failed"), description,
               GUINotificationLevel::error);
        if (self) {
            self->m_actionInFlight.erase(approval.id);
            self->publish();
        }
        co_return;
    }
    report(approving ? QStringLiteral("Approval granted") : QStringLiteral("Approval denied"),
           decisionToastLabel(approval), GUINotificationLevel::approval);
    if (!self)
        co_return;
    co_await self->refresh();
    if (!self)
        co_return;
    self->m_selectedId.reset();
    self->m_actionInFlight.erase(approval.id);
    self->publish();
}

void ApprovalsViewModel::approveSelected() {
    const Approval *approval = selectedApproval();
    if (!approval || m_showHistory || !approval->isPending() || m_actionInFlight.contains(approval->id))
        return;
    approve(*approval);
}

void ApprovalsViewModel::requestDeny(const Approval &approval) {
    m_pendingDenyApproval = approval;
    emit denyChanged();
}

void ApprovalsViewModel::requestDenySelected() {
    const Approval *approval = selectedApproval();
    if (!approval || m_showHistory || !approval->isPending() || m_actionInFlight.contains(approval->id))
        return;
    requestDeny(*approval);
}

void ApprovalsViewModel::confirmDeny() {
    if (!m_pendingDenyApproval)
        return;
    Approval approval = std::move(*m_pendingDenyApproval);
    m_pendingDenyApproval.reset();
    emit denyChanged();
    deny(std::move(approval));
}

void ApprovalsViewModel::cancelDeny() {
    if (!m_pendingDenyApproval)
        return;
    m_pendingDenyApproval.reset();
    emit denyChanged();
}

} // namespace Quenlark
