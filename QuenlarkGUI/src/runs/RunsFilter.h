#pragma once
// The filters of the runs screen (status, workflow, search text, date range),
// the workflow names its menu offers, and the status sections the filtered
// runs fall into. Runs keep their order throughout. Pure; the clock and time
// zone come in as the `now` argument.

#include "models/RunSummary.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Quenlark {

enum class RunsDateFilter { all, today, week, month };
// "All Time", "Today", "This Week", "This Month".
QString runsDateFilterTitle(RunsDateFilter filter);

struct RunsFilterState {
    std::optional<RunStatus> status;
    std::optional<QString> workflow;
    QString searchText;
    RunsDateFilter date = RunsDateFilter::all;

    // Any filter set (a one-space search counts).
    bool isActive() const;
    friend bool operator==(const RunsFilterState &, const RunsFilterState &) = default;
};

// The earliest start a run may have under the date filter; none for all time.
std::optional<QDateTime> runsDateFilterCutoff(RunsDateFilter filter, const QDateTime &now);

// What the search and workflow filters compare against, prepared once per
// list of runs: the workflow name (empty when none) and the run id.
struct RunSearchKeys {
    QString workflowName;
    QString runId;
    bool hasWorkflowName = false;
};
std::vector<RunSearchKeys> runSearchKeys(const std::vector<RunSummary> &runs);

// The positions in `runs` of the runs that pass every active filter.
std::vector<std::size_t> filterRuns(const std::vector<RunSummary> &runs, const std::vector<RunSearchKeys> &keys,
                                    const RunsFilterState &filter, const QDateTime &now);

// Trimmed workflow names in order of first appearance, one per case-folded
// name; a set workflow filter missing from them comes first.
QStringList runsWorkflowOptions(const std::vector<RunSummary> &runs, const std::optional<QString> &workflowFilter);
// The same in two steps: the names of a list of runs, then the options they
// give under a workflow filter.
QStringList runsWorkflowNames(const std::vector<RunSummary> &runs);
QStringList runsWorkflowOptions(QStringList names, const std::optional<QString> &workflowFilter);

// The sections of the list, in display order. Every status has one: waiting
// runs are active, stale, orphaned and unknown ones are "OTHER".
enum class RunsSection { active, completed, failed, cancelled, other };
inline constexpr RunsSection allRunsSections[] = {RunsSection::active, RunsSection::completed, RunsSection::failed,
                                                  RunsSection::cancelled, RunsSection::other};
RunsSection runsSectionOf(RunStatus status);
QString runsSectionTitle(RunsSection section);

// "0 runs", "1 run", "12 runs".
QString runCountText(std::size_t count);

} // namespace Quenlark
