#pragma once
// The rules by which a window's open tabs become sidebar rows: run-tab titles
// and previews, which runs open a tab by themselves, relative ages, date
// groups, the row of a run tab and of a terminal tab, the query filter with
// the pinned-then-newest order, and the folders with "Runs" in front. Pure;
// the session store gathers the facts of each tab and calls these.

#include "workspaces/SidebarWorkspace.h"

#include "models/RunSummary.h"

#include <QDateTime>

namespace Quenlark {

// The given title (or workflow name) trimmed; when blank, "Run " and the
// first 8 characters of the run id.
QString runTabTitle(const std::optional<QString> &candidate, const QString &runId);
// "RUNNING - 1m 5s": the status label and, when there is one, the elapsed label.
QString runTabPreview(const RunSummary &run, std::int64_t nowMs);
// Runs that get a tab of their own when the runs list is synced: running or waiting.
bool runStatusOpensTab(RunStatus status);

// "just now", "5m ago", "3h ago", "2d ago" (whole seconds, truncated).
QString relativeAgeText(TimePointMs date, TimePointMs now);
// "Today", "Yesterday" or "Older" in the local calendar of `now`.
QString sidebarDateGroup(TimePointMs date, TimePointMs now);

// The moment a listing is made, with the local days "Today" and "Yesterday"
// of it worked out once: local time is dear (the C library looks at the zone
// file each time) and a listing may have a thousand rows.
struct SidebarNow {
    // Implicit: wherever a listing takes its moment, it can take the moment alone.
    SidebarNow(TimePointMs now);
    TimePointMs time;
    // Where yesterday, today and tomorrow begin (ms since 1970).
    std::int64_t yesterdayStart = 0, todayStart = 0, tomorrowStart = 0;
    QString dateGroup(TimePointMs date) const;
};

SidebarWorkspace sidebarRunRow(const RunWorkspace &tab, const SidebarNow &now);

// What the session store knows of one terminal tab when it lists it: the
// record's fields, or the live workspace's title and preview when it is live.
struct SidebarTerminalFacts {
    QString terminalId;
    QString title;
    QString preview;
    TimePointMs timestamp{};
    TimePointMs createdAt{};
    bool isPinned = false;
    bool isUnread = false;
    std::optional<QString> workingDirectory;
    std::optional<QString> tmuxSessionName;
    std::optional<ExternalAgentKind> agentKind;
    std::optional<QString> agentSessionId;
};
SidebarWorkspace sidebarTerminalRow(const SidebarTerminalFacts &facts, const SidebarNow &now);

// Keeps the rows whose title, preview, run id or terminal id contains the
// trimmed query (case-insensitive; a blank query keeps all), then orders them.
std::vector<SidebarWorkspace> filterSidebarRows(std::vector<SidebarWorkspace> rows, const QString &query);
// The terminal rows' tree under `root`, behind a "Runs" folder of the run
// rows when there are any.
std::vector<SidebarWorkspaceFolder> sidebarFolderList(const std::vector<SidebarWorkspace> &rows, const QString &root,
                                                      const QString &home = {});

TimePointMs timePointNow();

} // namespace Quenlark
