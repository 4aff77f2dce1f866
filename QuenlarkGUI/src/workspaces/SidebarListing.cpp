#include "workspaces/SidebarListing.h"

namespace Quenlark {

namespace {

// Local time through the C library: the system zone object would look at
// the zone files for each of a thousand rows.
QDate localDate(TimePointMs time) {
    return QDateTime::fromMSecsSinceEpoch(time.time_since_epoch().count(), Qt::LocalTime).date();
}

} // namespace

TimePointMs timePointNow() {
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

QString runTabTitle(const std::optional<QString> &candidate, const QString &runId) {
    const QString title = candidate.value_or(QString()).trimmed();
    if (!title.isEmpty())
        return title;
    return QStringLiteral("Run ") + runId.left(8);
}

QString runTabPreview(const RunSummary &run, std::int64_t nowMs) {
    QString preview = QString::fromUtf8(RunStatuses::label(run.status));
    const std::string elapsed = run.elapsedLabel(nowMs);
    if (!elapsed.empty())
        preview += QStringLiteral(" - ") + QString::fromStdString(elapsed);
    return preview;
}

bool runStatusOpensTab(RunStatus status) {
    switch (status) {
    case RunStatus::running:
    case RunStatus::waitingApproval:
    case RunStatus::waitingEvent:
    case RunStatus::waitingTimer: return true;
    default: return false;
    }
}

QString relativeAgeText(TimePointMs date, TimePointMs now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - date).count();
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("m ago");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral("h ago");
    return QString::number(seconds / 86400) + QStringLiteral("d ago");
}

QString sidebarDateGroup(TimePointMs date, TimePointMs now) { return SidebarNow(now).dateGroup(date); }

SidebarNow::SidebarNow(TimePointMs now) : time(now) {
    const QDate today = localDate(now);
    yesterdayStart = today.addDays(-1).startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
    todayStart = today.startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
    tomorrowStart = today.addDays(1).startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
}

QString SidebarNow::dateGroup(TimePointMs date) const {
    const std::int64_t ms = date.time_since_epoch().count();
    if (ms >= todayStart && ms < tomorrowStart)
        return QStringLiteral("Today");
    if (ms >= yesterdayStart && ms < todayStart)
        return QStringLiteral("Yesterday");
    return QStringLiteral("Older");
}

SidebarWorkspace sidebarRunRow(const RunWorkspace &tab, const SidebarNow &now) {
    SidebarWorkspace row;
    row.id = QStringLiteral("run:") + tab.runId;
    row.kind = SidebarWorkspaceKind::run;
    row.runId = tab.runId;
    row.title = tab.title;
    row.preview = tab.preview;
    row.timestamp = relativeAgeText(tab.timestamp, now.time);
    row.group = now.dateGroup(tab.createdAt);
    row.sortDate = tab.createdAt;
    return row;
}

SidebarWorkspace sidebarTerminalRow(const SidebarTerminalFacts &facts, const SidebarNow &now) {
    SidebarWorkspace row;
    row.id = QStringLiteral("terminal:") + facts.terminalId;
    row.kind = SidebarWorkspaceKind::terminal;
    row.terminalId = facts.terminalId;
    row.title = facts.title;
    row.preview = facts.preview;
    row.timestamp = relativeAgeText(facts.timestamp, now.time);
    row.group = facts.isPinned ? QStringLiteral("Pinned") : now.dateGroup(facts.createdAt);
    row.sortDate = facts.createdAt;
    row.isPinned = facts.isPinned;
    row.isUnread = facts.isUnread;
    row.workingDirectory = facts.workingDirectory;
    row.sessionIdentifier = facts.tmuxSessionName.value_or(facts.terminalId);
    row.agentKind = facts.agentKind;
    row.agentSessionId = facts.agentSessionId;
    row.folderPath = facts.workingDirectory;
    return row;
}

std::vector<SidebarWorkspace> filterSidebarRows(std::vector<SidebarWorkspace> rows, const QString &query) {
    const QString needle = query.trimmed();
    if (!needle.isEmpty()) {
        const auto has = [&needle](const QString &text) { return text.contains(needle, Qt::CaseInsensitive); };
        std::erase_if(rows, [&](const SidebarWorkspace &row) {
            return !(has(row.title) || has(row.preview) || (row.runId && has(*row.runId)) ||
                     (row.terminalId && has(*row.terminalId)));
        });
    }
    sortSidebarRows(rows);
    return rows;
}

std::vector<SidebarWorkspaceFolder> sidebarFolderList(const std::vector<SidebarWorkspace> &rows, const QString &root,
                                                      const QString &home) {
    std::vector<SidebarWorkspace> terminalRows, runRows;
    for (const auto &row : rows)
        (row.kind == SidebarWorkspaceKind::terminal ? terminalRows : runRows).push_back(row);
    auto folders = SidebarWorkspaceTreeBuilder::build(terminalRows, root, home);
    if (!runRows.empty())
        folders.insert(
            folders.begin(),
            SidebarWorkspaceFolder{
                QStringLiteral("runs"), QStringLiteral("Runs"), QStringLiteral("runs"), {}, std::move(runRows)});
    return folders;
}

} // namespace Quenlark
