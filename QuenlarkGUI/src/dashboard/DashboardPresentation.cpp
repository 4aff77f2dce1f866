#include "dashboard/DashboardPresentation.h"

#include "models/WorkflowStatus.h"
#include "runkit/RunPresentation.h"

#include <QVariantMap>

#include <algorithm>
#include <iterator>

namespace Quenlark {

namespace {

QString lowered(const std::optional<std::string> &text) {
    return text ? QString::fromStdString(*text).toLower() : QString();
}

QString upper(const std::string &text) { return QString::fromStdString(text).toUpper(); }

// "s" unless the count is exactly 1.
QString plural(int count) { return count == 1 ? QString() : QStringLiteral("s"); }

} // namespace

QString dashboardTabRawValue(DashboardTab tab) {
    switch (tab) {
    case DashboardTab::overview: return QStringLiteral("Overview");
    case DashboardTab::runs: return QStringLiteral("Runs");
    case DashboardTab::workflows: return QStringLiteral("Workflows");
    case DashboardTab::approvals: return QStringLiteral("Approvals");
    case DashboardTab::landings: return QStringLiteral("Landings");
    case DashboardTab::issues: return QStringLiteral("Issues");
    case DashboardTab::workspaces: return QStringLiteral("Workspaces");
    }
    return {};
}

std::optional<DashboardTab> dashboardTabFromRawValue(const QString &raw) {
    for (DashboardTab tab : dashboardAvailableTabs(true))
        if (dashboardTabRawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

std::vector<DashboardTab> dashboardAvailableTabs(bool hasPelloryTransport) {
    std::vector<DashboardTab> tabs{DashboardTab::overview, DashboardTab::runs, DashboardTab::workflows,
                                   DashboardTab::approvals};
    if (hasPelloryTransport)
        tabs.insert(tabs.end(), {DashboardTab::landings, DashboardTab::issues, DashboardTab::workspaces});
    return tabs;
}

QString dashboardDataSourceLabel(DashboardDataSource source) {
    switch (source) {
    case DashboardDataSource::runs: return QStringLiteral("Runs");
    case DashboardDataSource::workflows: return QStringLiteral("Workflows");
    case DashboardDataSource::approvals: return QStringLiteral("Approvals");
    case DashboardDataSource::landings: return QStringLiteral("Landings");
    case DashboardDataSource::issues: return QStringLiteral("Issues");
    case DashboardDataSource::workspaces: return QStringLiteral("Workspaces");
    }
    return {};
}

namespace {
bool dashboardRunIsActive(const RunSummary &run) {
    return run.status == RunStatus::running || run.status == RunStatus::waitingApproval;
}
} // namespace

std::vector<RunSummary> dashboardActiveRuns(const std::vector<RunSummary> &runs) {
    std::vector<RunSummary> active;
    std::copy_if(runs.begin(), runs.end(), std::back_inserter(active), dashboardRunIsActive);
    return sortRunsNewestFirst(std::move(active));
}

std::size_t dashboardActiveRunCount(const std::vector<RunSummary> &runs) {
    return std::size_t(std::count_if(runs.begin(), runs.end(), dashboardRunIsActive));
}

std::vector<Approval> pendingApprovals(const std::vector<Approval> &approvals) {
    std::vector<Approval> pending;
    std::copy_if(approvals.begin(), approvals.end(), std::back_inserter(pending),
                 [](const Approval &approval) { return approval.isPending(); });
    return pending;
}

int openLandingsCount(const std::vector<Landing> &landings) {
    return int(std::count_if(landings.begin(), landings.end(), [](const Landing &landing) {
        const QString state = lowered(landing.state);
        return state == u"open" || state == u"ready";
    }));
}

int openIssuesCount(const std::vector<QuenlarkIssue> &issues) {
    return int(std::count_if(issues.begin(), issues.end(),
                             [](const QuenlarkIssue &issue) { return lowered(issue.state) == u"open"; }));
}

int activeWorkspacesCount(const std::vector<Workspace> &workspaces) {
    return int(std::count_if(workspaces.begin(), workspaces.end(), [](const Workspace &workspace) {
        const QString status = lowered(workspace.status);
        return status == u"running" || status == u"active";
    }));
}

QString dashboardStatValueText(const DashboardFailedSources &failed, DashboardDataSource source, int count) {
    return failed.contains(source) ? QStringLiteral("\u2014") : QString::number(count);
}

QString dashboardPartialFailureMessage(const DashboardFailedSources &failed) {
    QStringList labels;
    for (DashboardDataSource source : allDashboardDataSources)
        if (failed.contains(source))
            labels << dashboardDataSourceLabel(source);
    if (labels.isEmpty())
        return {};
    return QStringLiteral("Unable to load: ") + labels.join(QStringLiteral(", ")) +
           QStringLiteral(". Affected stats are unavailable.");
}

QString statCardIdentifier(const QString &title) {
    return QStringLiteral("dashboard.stat.") + QString(title).remove(u' ');
}

std::vector<DashboardIndicator> dashboardIndicators(int activeRuns, int pendingApprovals, bool hasPelloryTransport,
                                                    int openLandings) {
    std::vector<DashboardIndicator> indicators;
    if (activeRuns > 0)
        indicators.push_back({QStringLiteral("\u25CF %1 active").arg(activeRuns), QStringLiteral("success"),
                              QStringLiteral("dashboard.indicator.activeRuns")});
    if (pendingApprovals > 0)
        indicators.push_back(
            {QStringLiteral("\u26A0 %1 pending approval%2").arg(pendingApprovals).arg(plural(pendingApprovals)),
             pendingApprovals >= 5 ? QStringLiteral("danger") : QStringLiteral("warning"),
             QStringLiteral("dashboard.indicator.pendingApprovals")});
    if (hasPelloryTransport && openLandings >= 1)
        indicators.push_back({QStringLiteral("\u2B06 %1 landing%2").arg(openLandings).arg(plural(openLandings)),
                              QStringLiteral("accent"), QStringLiteral("dashboard.indicator.openLandings")});
    return indicators;
}

QString workspaceStatusColorName(const std::optional<std::string> &status) {
    const QString s = lowered(status);
    if (s == u"running" || s == u"active")
        return QStringLiteral("success");
    if (s == u"suspended")
        return QStringLiteral("warning");
    return QStringLiteral("textTertiary");
}

QString workflowStatusColorName(WorkflowStatus status) {
    switch (status) {
    case WorkflowStatus::active: return QStringLiteral("success");
    case WorkflowStatus::hot: return QStringLiteral("warning");
    default: return QStringLiteral("textTertiary");
    }
}

WorkflowRowFields workflowRowFields(const Workflow &workflow) {
    return {QString::fromStdString(workflow.name),
            QString::fromStdString(workflow.relativePath.value_or(std::string())),
            workflow.status ? upper(std::string(WorkflowStatuses::rawValue(*workflow.status))) : QString(),
            workflow.status ? workflowStatusColorName(*workflow.status) : QStringLiteral("textTertiary")};
}

QHash<int, QByteArray> WorkflowRowFields::roleNames() {
    return {{NameRole, "name"}, {PathRole, "path"}, {BadgeRole, "badge"}, {BadgeColorRole, "badgeColor"}};
}

QVariant WorkflowRowFields::roleData(const WorkflowRowFields &fields, int role) {
    switch (role) {
    case NameRole: return fields.name;
    case PathRole: return fields.path;
    case BadgeRole: return fields.badge;
    case BadgeColorRole: return fields.badgeColor;
    }
    return {};
}

ApprovalRowFields approvalRowFields(const Approval &approval, std::int64_t nowMs) {
    const bool pending = approval.isPending();
    return {pending ? QStringLiteral("circle") : QStringLiteral("checkmark.circle.fill"),
            pending ? QStringLiteral("warning") : QStringLiteral("success"),
            QString::fromStdString(approval.gate.value_or(approval.nodeId)), QString::fromStdString(approval.runId),
            QString::fromStdString(approval.waitTimeLabel(nowMs))};
}

QHash<int, QByteArray> ApprovalRowFields::roleNames() {
    return {{IconRole, "icon"},
            {IconColorRole, "iconColor"},
            {TitleRole, "title"},
            {RunIdRole, "runId"},
            {WaitTimeRole, "waitTime"}};
}

QVariant ApprovalRowFields::roleData(const ApprovalRowFields &fields, int role) {
    switch (role) {
    case IconRole: return fields.icon;
    case IconColorRole: return fields.iconColor;
    case TitleRole: return fields.title;
    case RunIdRole: return fields.runId;
    case WaitTimeRole: return fields.waitTime;
    }
    return {};
}

WorkspaceRowFields workspaceRowFields(const Workspace &workspace) {
    return {workspaceStatusColorName(workspace.status), QString::fromStdString(workspace.name),
            workspace.status ? upper(*workspace.status) : QString(),
            QString::fromStdString(workspace.createdAt.value_or(std::string()))};
}

QHash<int, QByteArray> WorkspaceRowFields::roleNames() {
    return {{ColorNameRole, "colorName"}, {NameRole, "name"}, {StatusRole, "status"}, {CreatedAtRole, "createdAt"}};
}

QVariant WorkspaceRowFields::roleData(const WorkspaceRowFields &fields, int role) {
    switch (role) {
    case ColorNameRole: return fields.colorName;
    case NameRole: return fields.name;
    case StatusRole: return fields.status;
    case CreatedAtRole: return fields.createdAt;
    }
    return {};
}

} // namespace Quenlark
