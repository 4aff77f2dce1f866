#pragma once
// What the dashboard derives from its lists: the tabs and sources with their
// labels, the counts, the header indicators, the stat cards and "At A Glance"
// lines, the banner of failed sources, the list limits and dividers, and the
// state symbols and colours of the summary rows. Colours are names of the
// theme's colours ("accent", "textTertiary"); QML reads them as Theme[name].
// The card lists and the landing and issue rows other screens draw too are
// the controls area's (CardList, SummaryRowFields). Pure functions, any thread.

#include "controls/CardList.h"
#include "controls/SummaryRowFields.h"
#include "models/Approval.h"
#include "models/Landing.h"
#include "models/QuenlarkIssue.h"
#include "models/RunSummary.h"
#include "models/Workflow.h"
#include "models/Workspace.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Quenlark {

// The screen's tabs, in the order of the tab bar; the raw value is the label.
enum class DashboardTab { overview, runs, workflows, approvals, landings, issues, workspaces };
QString dashboardTabRawValue(DashboardTab tab);
std::optional<DashboardTab> dashboardTabFromRawValue(const QString &raw);
// Overview, Runs, Workflows, Approvals, then the hosted three when offered.
std::vector<DashboardTab> dashboardAvailableTabs(bool hasPelloryTransport);

// The six sources, in the order the banner names them.
enum class DashboardDataSource { runs, workflows, approvals, landings, issues, workspaces };
inline constexpr DashboardDataSource allDashboardDataSources[] = {
    DashboardDataSource::runs,     DashboardDataSource::workflows, DashboardDataSource::approvals,
    DashboardDataSource::landings, DashboardDataSource::issues,    DashboardDataSource::workspaces};
QString dashboardDataSourceLabel(DashboardDataSource source);
using DashboardFailedSources = std::set<DashboardDataSource>;

// Runs running or waiting for approval, newest first.
std::vector<RunSummary> dashboardActiveRuns(const std::vector<RunSummary> &runs);
// How many of them there are (without copying the list).
std::size_t dashboardActiveRunCount(const std::vector<RunSummary> &runs);
// The approvals that count as pending, in list order.
std::vector<Approval> pendingApprovals(const std::vector<Approval> &approvals);
// Landings "open" or "ready", issues "open", workspaces "running" or
// "active" (case-insensitive; an absent state is empty).
int openLandingsCount(const std::vector<Landing> &landings);
int openIssuesCount(const std::vector<QuenlarkIssue> &issues);
int activeWorkspacesCount(const std::vector<Workspace> &workspaces);

// "—" for a failed source, else the count.
QString dashboardStatValueText(const DashboardFailedSources &failed, DashboardDataSource source, int count);
// "Unable to load: Runs, Issues. Affected stats are unavailable.", empty when
// nothing failed.
QString dashboardPartialFailureMessage(const DashboardFailedSources &failed);

// "dashboard.stat." followed by the title without its spaces.
QString statCardIdentifier(const QString &title);

// One header indicator: its text, theme colour and objectName.
struct DashboardIndicator {
    QString text;
    QString colorName;
    QString objectName;
    friend bool operator==(const DashboardIndicator &, const DashboardIndicator &) = default;
};
std::vector<DashboardIndicator> dashboardIndicators(int activeRuns, int pendingApprovals, bool hasPelloryTransport,
                                                    int openLandings);

// The rows' symbols and colours.
QString workspaceStatusColorName(const std::optional<std::string> &status);
// The workflow's status badge colour: active success, hot warning, else tertiary.
QString workflowStatusColorName(WorkflowStatus status);

// What a workflow's row shows, one role each: the name, the path (empty when
// absent) and the status badge (empty without a status) with its colour.
struct WorkflowRowFields {
    QString name;
    QString path;
    QString badge;
    QString badgeColor;
    friend bool operator==(const WorkflowRowFields &, const WorkflowRowFields &) = default;

    enum Role { NameRole = CardListFirstFieldRole, PathRole, BadgeRole, BadgeColorRole };
    static QHash<int, QByteArray> roleNames();
    static QVariant roleData(const WorkflowRowFields &fields, int role);
};

// What an approval's row shows, one role each: the pending or decided symbol
// and its colour, the gate (or node), the run id (shown whole after "Run: ")
// and the time waited.
struct ApprovalRowFields {
    QString icon;
    QString iconColor;
    QString title;
    QString runId;
    QString waitTime;
    friend bool operator==(const ApprovalRowFields &, const ApprovalRowFields &) = default;

    enum Role { IconRole = CardListFirstFieldRole, IconColorRole, TitleRole, RunIdRole, WaitTimeRole };
    static QHash<int, QByteArray> roleNames();
    static QVariant roleData(const ApprovalRowFields &fields, int role);
};

// What a workspace's row shows, one role each: the status colour, the name,
// the status in capitals (empty without one) and the creation time as sent
// (empty without one).
struct WorkspaceRowFields {
    QString colorName;
    QString name;
    QString status;
    QString createdAt;
    friend bool operator==(const WorkspaceRowFields &, const WorkspaceRowFields &) = default;

    enum Role { ColorNameRole = CardListFirstFieldRole, NameRole, StatusRole, CreatedAtRole };
    static QHash<int, QByteArray> roleNames();
    static QVariant roleData(const WorkspaceRowFields &fields, int role);
};

WorkflowRowFields workflowRowFields(const Workflow &workflow);
ApprovalRowFields approvalRowFields(const Approval &approval, std::int64_t nowMs);
WorkspaceRowFields workspaceRowFields(const Workspace &workspace);

} // namespace Quenlark
