#pragma once
// How the run screens write runs and tasks: short ids, status and task-state
// symbols and colours, identifier slugs, node and progress texts, and the
// quoted command lines handed to a terminal. Colours are the names of the
// theme's colours ("accent", "textTertiary"); QML reads them as Theme[name].
// Pure functions, callable from any thread.

#include "controls/CardList.h"
#include "models/RunStatus.h"
#include "models/RunSummary.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

// Opens a terminal that runs `commandLine` (through /bin/sh -c) in
// `workingDirectory` under `title`. Set by the window's router.
using TerminalCommandHook =
    std::function<void(const QString &commandLine, const QString &workingDirectory, const QString &title)>;

// The first 8 characters of a run id (all of a shorter one), for running
// text: messages and titles. A column of ids shows each id whole (RunIdText
// cuts it only with a mark), since run-1000 would read as another run than
// run-10000.
QString shortRunId(const QString &runId);
QString shortRunId(const std::string &runId);

// The question of the deny confirmation: "Deny approval for <node>[ iter
// <n>] on run <short id>? This will fail the waiting gate.", or the general
// question when no node is pending.
QString denyApprovalQuestion(const std::string *nodeId, std::optional<std::int64_t> iteration, const QString &runId);

// The status colour of pills, rows and the inspection badge (cancelled and
// unknown in the tertiary text colour).
QString runStatusColorName(RunStatus status);
// The colour of the run status pill with its menu (unknown in the secondary
// text colour).
QString runStatusMenuPillColorName(RunStatus status);
QString runStatusLabel(RunStatus status);
QString runStatusRawValue(RunStatus status);
// A status that counts the elapsed time once a second and shows progress.
bool isActiveRunStatus(RunStatus status);
bool isTerminalRunStatus(RunStatus status);

// The symbol and colour of a task state on the inspection screens.
QString runTaskStateSymbol(const QString &state);
QString runTaskStateColorName(const QString &state);
// The symbol of a node row of the runs list: its own table, where "skipped"
// is a minus and "cancelled" a plain circle.
QString runsNodeStateSymbol(const QString &state);
// "waiting-approval" as "WAITING APPROVAL".
QString taskStateText(const QString &state);

// The text with every scalar other than a letter, mark, number, "-" or "_"
// replaced by one "-".
QString accessibilityIdentifierSlug(const QString &text);

// Start time descending, runs without one last, ties in their given order
// (the order of every newest-first run list).
std::vector<RunSummary> sortRunsNewestFirst(std::vector<RunSummary> runs);

// Node counts that can be shown: a summary with a positive "total".
bool hasUsableNodeCounts(const RunSummary &run);
// "7 succeeded, 2 failed / 12 nodes" or "3/5 nodes".
QString nodeSummaryText(const RunSummary &run);
// The progress as a whole percentage, halves away from zero ("13%").
QString percentText(double progress);
// The run's elapsed-time label at `nowMs`.
QString elapsedLabel(const RunSummary &run, std::int64_t nowMs);

// What a compact run row (RunRow.qml) shows of a run, one role each, beside
// the card list's rowId (the run id): the title, the status pill, the node
// summary (empty without usable counts), the progress bar and the elapsed
// time (absent times are invalid).
enum RunRowRole {
    RunRowTitleRole = CardListFirstFieldRole,
    RunRowStatusLabelRole,
    RunRowStatusColorRole,
    RunRowNodeSummaryRole,
    RunRowShowsProgressRole,
    RunRowProgressRole,
    RunRowFailureRatioRole,
    RunRowStartedAtMsRole,
    RunRowFinishedAtMsRole,
    RunRowIsActiveRole,
};
QHash<int, QByteArray> runRowRoleNames();
QVariant runRowRole(const RunSummary &run, int role);

} // namespace Quenlark
