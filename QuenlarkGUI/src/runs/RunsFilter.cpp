/*
 * Selects the runs that match a filter and supplies the option lists, sections and texts for
 * showing them. The strings to search are converted once by runSearchKeys() and handed to
 * filterRuns(), which returns positions in the list of runs instead of copies. Runs, keys and
 * positions therefore belong together: when the runs change, the keys must be made again before
 * filtering, and earlier positions no longer apply.
 */
#include "runs/RunsFilter.h"

#include <QTimeZone>

#include <unordered_set>

namespace Quenlark {

QString runsDateFilterTitle(RunsDateFilter filter) {
    switch (filter) {
    case RunsDateFilter::all: return QStringLiteral("All Time");
    case RunsDateFilter::today: return QStringLiteral("Today");
    case RunsDateFilter::week: return QStringLiteral("This Week");
    case RunsDateFilter::month: return QStringLiteral("This Month");
    }
    // Reached only for a value outside the enumerators; the switch has no default, so a compiler
    // can warn about an unhandled one.
    return QStringLiteral("All Time");
}

bool RunsFilterState::isActive() const {
    return status.has_value() || workflow.has_value() || date != RunsDateFilter::all || !searchText.isEmpty();
}

std::optional<QDateTime> runsDateFilterCutoff(RunsDateFilter filter, const QDateTime &now) {
    switch (filter) {
    case RunsDateFilter::all: return std::nullopt;
    // Midnight at the start of the day in the time zone of `now`, not in UTC.
    case RunsDateFilter::today: return QDateTime(now.date(), QTime(0, 0), now.timeZone());
    // Seven days back at the same time of day, not the start of a calendar week: Thursday 15:00
    // gives the previous Thursday 15:00.
    case RunsDateFilter::week: return now.addDays(-7);
    // Qt moves to the last day of a shorter month, so 31 March gives 28 or 29 February.
    case RunsDateFilter::month: return now.addMonths(-1);
    }
    return std::nullopt;
}

std::vector<RunSearchKeys> runSearchKeys(const std::vector<RunSummary> &runs) {
    std::vector<RunSearchKeys> keys;
    keys.reserve(runs.size());
    // The flag records whether a name was present, because a missing name and an empty one both
    // become an empty string here.
    for (const auto &run : runs)
        keys.push_back({run.workflowName ? QString::fromStdString(*run.workflowName) : QString(),
                        QString::fromStdString(run.runId), run.workflowName.has_value()});
    return keys;
}

// keys[i] must describe runs[i]. The index is not checked, so keys must be at least as long as
// runs.
std::vector<std::size_t> filterRuns(const std::vector<RunSummary> &runs, const std::vector<RunSearchKeys> &keys,
                                    const RunsFilterState &filter, const QDateTime &now) {
    const QString unnamed = QStringLiteral("Unnamed workflow");
    const bool byWorkflow = filter.workflow && !filter.workflow->isEmpty();
    const bool bySearch = !filter.searchText.isEmpty();
    std::optional<std::int64_t> cutoffMs;
    // If no valid cutoff comes back, cutoffMs stays unset and the date does not restrict the
    // result.
    if (filter.date != RunsDateFilter::all)
        if (const auto cutoff = runsDateFilterCutoff(filter.date, now); cutoff && cutoff->isValid())
            cutoffMs = cutoff->toMSecsSinceEpoch();

    std::vector<std::size_t> kept;
    kept.reserve(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const RunSummary &run = runs[i];
        const RunSearchKeys &key = keys[i];
        if (filter.status && run.status != *filter.status)
            continue;
        // A run without a workflow name has an empty key, so it fails any workflow filter that is
        // not empty.
        if (byWorkflow && !key.workflowName.contains(*filter.workflow, Qt::CaseInsensitive))
            continue;
        if (bySearch) {
            // A missing name is searched as "Unnamed workflow", so typing "unnamed" finds such
            // runs. The search text need match only the name or the run id.
            const QString &name = key.hasWorkflowName ? key.workflowName : unnamed;
            if (!name.contains(filter.searchText, Qt::CaseInsensitive) &&
                !key.runId.contains(filter.searchText, Qt::CaseInsensitive))
                continue;
        }
        // A run without a start time never passes a date filter.
        if (cutoffMs && (!run.startedAtMs || *run.startedAtMs < *cutoffMs))
            continue;
        // A start exactly at the cutoff is kept. Positions come out ascending, so the order of the
        // runs is preserved.
        kept.push_back(i);
    }
    return kept;
}

QStringList runsWorkflowOptions(const std::vector<RunSummary> &runs, const std::optional<QString> &workflowFilter) {
    return runsWorkflowOptions(runsWorkflowNames(runs), workflowFilter);
}

QStringList runsWorkflowNames(const std::vector<RunSummary> &runs) {
    QStringList options;
    std::unordered_set<QString> seen;
    for (const auto &run : runs) {
        if (!run.workflowName)
            continue;
        const QString name = QString::fromStdString(*run.workflowName).trimmed();
        if (name.isEmpty())
            continue;
        // Names that differ only in case count as one, and the first spelling stays: "Build"
        // followed by " build " gives just "Build".
        if (seen.insert(name.toLower()).second)
            options.append(name);
    }
    return options;
}

// Puts the current filter in front when no run bears that name, so the selected workflow remains
// among the options. The comparison ignores case, so "build" is not added beside "Build". The list
// is taken by value, leaving the caller's own unchanged.
QStringList runsWorkflowOptions(QStringList options, const std::optional<QString> &workflowFilter) {
    if (workflowFilter && !workflowFilter->isEmpty() && !options.contains(*workflowFilter, Qt::CaseInsensitive))
        options.prepend(*workflowFilter);
    return options;
}

RunsSection runsSectionOf(RunStatus status) {
    switch (status) {
    case RunStatus::running:
    case RunStatus::waitingApproval:
    case RunStatus::waitingEvent:
    // Waiting counts as active, so a run that pauses for an approval, event or timer stays in the
    // same section as the running ones.
    case RunStatus::waitingTimer: return RunsSection::active;
    case RunStatus::finished: return RunsSection::completed;
    case RunStatus::failed: return RunsSection::failed;
    case RunStatus::cancelled: return RunsSection::cancelled;
    case RunStatus::stale:
    case RunStatus::orphaned:
    case RunStatus::unknown: return RunsSection::other;
    }
    return RunsSection::other;
}

QString runsSectionTitle(RunsSection section) {
    switch (section) {
    case RunsSection::active: return QStringLiteral("ACTIVE");
    case RunsSection::completed: return QStringLiteral("COMPLETED");
    case RunsSection::failed: return QStringLiteral("FAILED");
    case RunsSection::cancelled: return QStringLiteral("CANCELLED");
    case RunsSection::other: return QStringLiteral("OTHER");
    }
    return QStringLiteral("OTHER");
}

QString runCountText(std::size_t count) {
    // Only 1 takes the singular: 0 gives "0 runs", 1 gives "1 run".
    return QString::number(count) + (count == 1 ? QStringLiteral(" run") : QStringLiteral(" runs"));
}

} // namespace Quenlark
