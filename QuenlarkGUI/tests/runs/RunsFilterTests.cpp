// The runs screen's filters, workflow options, date cut-offs (fixed clock and
// zone) and status sections.

#include "runs/RunsFilter.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

// A nullopt workflow is a run without a name, which the tests keep apart from a blank one such as
// "  ".
RunSummary run(const char *id, std::optional<std::string> workflow, RunStatus status = RunStatus::running,
               std::optional<std::int64_t> startedAtMs = std::nullopt) {
    RunSummary r;
    r.runId = id;
    r.workflowName = std::move(workflow);
    r.status = status;
    r.startedAtMs = startedAtMs;
    return r;
}

// The filter returns positions in the list, not runs. Joining the ids in the order returned lets
// one string check both which runs were kept and their order.
std::string ids(const std::vector<RunSummary> &runs, const std::vector<std::size_t> &kept) {
    std::string text;
    for (const auto index : kept)
        text += (text.empty() ? "" : " ") + runs[index].runId;
    return text;
}

// 2026-03-10 15:30 in Berlin (UTC+1).
const QTimeZone berlin("Europe/Berlin");
// Built from the zone above, which is safe to use here because objects in one file are initialised
// in the order they are declared.
const QDateTime now(QDate(2026, 3, 10), QTime(15, 30), berlin);

// The dates used in this file all fall before the change to summer time, so a day is 24 hours
// throughout.
std::int64_t at(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), berlin).toMSecsSinceEpoch();
}

} // namespace

TEST(RunsFilter, KeepsTheRunsEveryActiveFilterAllows) {
    const std::vector<RunSummary> runs = {
        run("run-AB12", std::string("deploy")),
        run("r2", std::string("Lab12 deploy"), RunStatus::finished),
        run("r3", std::nullopt, RunStatus::failed),
        run("r4", std::string("prebuild-check"), RunStatus::running),
        run("r 5", std::string("build"), RunStatus::finished),
    };
    // The keys are derived from this list and passed along with it, so a changed list needs new
    // keys.
    const auto keys = runSearchKeys(runs);
    struct Case {
        const char *name;
        RunsFilterState filter;
        const char *kept;
    };
    // The braces set status, workflow and search text in that order. The search is not trimmed: a
    // single space finds r2 by its name, r3 by the text shown for unnamed runs and "r 5" by its
    // id. It misses run-AB12, whose id and name hold no space. In the last case the status leaves
    // r2 and "r 5", and "deploy" then leaves r2.
    const Case cases[] = {
        {"nothing set", {}, "run-AB12 r2 r3 r4 r 5"},
        {"search in ids and names, any case", {std::nullopt, std::nullopt, QStringLiteral("ab12")}, "run-AB12 r2"},
        {"unnamed runs are found as such", {std::nullopt, std::nullopt, QStringLiteral("unnamed")}, "r3"},
        {"one space: names with a space, unnamed runs, ids with a space",
         {std::nullopt, std::nullopt, QStringLiteral(" ")},
         "r2 r3 r 5"},
        {"status", {RunStatus::finished, std::nullopt, {}}, "r2 r 5"},
        {"workflow contains, any case", {std::nullopt, QStringLiteral("BUILD"), {}}, "r4 r 5"},
        {"an empty workflow filter keeps all", {std::nullopt, QString(), {}}, "run-AB12 r2 r3 r4 r 5"},
        {"all together", {RunStatus::finished, QStringLiteral("deploy"), QStringLiteral("lab")}, "r2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(runs, filterRuns(runs, keys, c.filter, now)), c.kept);
    }
    // Active means that something is set, not that runs are dropped: the empty workflow on the
    // next line keeps every run and still counts. The extra parentheses stop the macro from
    // splitting its argument at the commas.
    EXPECT_TRUE((RunsFilterState{std::nullopt, std::nullopt, QStringLiteral(" ")}.isActive()));
    EXPECT_TRUE((RunsFilterState{std::nullopt, QString(), {}}.isActive()));
    EXPECT_FALSE(RunsFilterState{}.isActive());
}

TEST(RunsFilter, DateFiltersCutAtLocalMidnightAndRollingSpans) {
    // With now at 10 March 15:30, the week starts at 3 March 15:30, between the runs of 16:30 and
    // 14:30. The month goes back to the same day and time in February, 28 days earlier, and that
    // very minute is still included. A span of 30 days would wrongly keep "older".
    const std::vector<RunSummary> runs = {
        run("midnight", std::string("w"), RunStatus::running, at(2026, 3, 10, 0, 0)),
        run("before-midnight", std::string("w"), RunStatus::running, at(2026, 3, 9, 23, 59, 59)),
        run("6d23h", std::string("w"), RunStatus::running, at(2026, 3, 3, 16, 30)),
        run("7d1h", std::string("w"), RunStatus::running, at(2026, 3, 3, 14, 30)),
        run("month", std::string("w"), RunStatus::running, at(2026, 2, 10, 15, 30)),
        run("older", std::string("w"), RunStatus::running, at(2026, 2, 10, 15, 29)),
        run("no-start", std::string("w")),
    };
    const auto keys = runSearchKeys(runs);
    struct Case {
        RunsDateFilter filter;
        const char *kept;
    };
    // A run without a start time is listed only when no date filter is set.
    const Case cases[] = {
        {RunsDateFilter::all, "midnight before-midnight 6d23h 7d1h month older no-start"},
        {RunsDateFilter::today, "midnight"},
        {RunsDateFilter::week, "midnight before-midnight 6d23h"},
        {RunsDateFilter::month, "midnight before-midnight 6d23h 7d1h month"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(runsDateFilterTitle(c.filter).toStdString());
        RunsFilterState filter;
        filter.date = c.filter;
        EXPECT_EQ(ids(runs, filterRuns(runs, keys, filter, now)), c.kept);
    }
    EXPECT_FALSE(runsDateFilterCutoff(RunsDateFilter::all, now).has_value());
    // Midnight is taken in the zone of the time passed in, here 23:00 UTC on 9 March.
    EXPECT_EQ(runsDateFilterCutoff(RunsDateFilter::today, now)->toMSecsSinceEpoch(), at(2026, 3, 10, 0, 0));
}

TEST(RunsFilter, WorkflowOptionsFoldCaseAndKeepTheChosenOne) {
    const std::vector<RunSummary> runs = {
        run("1", std::string("Build")), run("2", std::string("build ")), run("3", std::string("BUILD")),
        run("4", std::string("  ")),    run("5", std::nullopt),          run("6", std::string("deploy")),
    };
    // Names that differ only in case or outer spaces become one option, spelled as in the first
    // run that has it; blank and missing names give none.
    EXPECT_EQ(runsWorkflowOptions(runs, std::nullopt), (QStringList{"Build", "deploy"}));
    EXPECT_EQ(runsWorkflowOptions(runs, QStringLiteral("build")), (QStringList{"Build", "deploy"}));
    // A chosen workflow that no listed run has is put first, so the current choice stays among the
    // options. On the line before, "build" already matches "Build" and is not added.
    EXPECT_EQ(runsWorkflowOptions(runs, QStringLiteral("gone")), (QStringList{"gone", "Build", "deploy"}));
    RunsFilterState filter;
    filter.workflow = QStringLiteral("Build");
    // The folded option still finds each spelling, "build " with its trailing space included.
    EXPECT_EQ(ids(runs, filterRuns(runs, runSearchKeys(runs), filter, now)), "1 2 3");
}

TEST(RunsFilter, EveryStatusHasASection) {
    // Written out by hand: a new status is covered only once it is added here.
    const std::pair<RunStatus, const char *> cases[] = {
        {RunStatus::running, "ACTIVE"},      {RunStatus::waitingApproval, "ACTIVE"},
        {RunStatus::waitingEvent, "ACTIVE"}, {RunStatus::waitingTimer, "ACTIVE"},
        {RunStatus::finished, "COMPLETED"},  {RunStatus::failed, "FAILED"},
        {RunStatus::cancelled, "CANCELLED"}, {RunStatus::stale, "OTHER"},
        {RunStatus::orphaned, "OTHER"},      {RunStatus::unknown, "OTHER"},
    };
    for (const auto &[status, title] : cases)
        EXPECT_EQ(runsSectionTitle(runsSectionOf(status)), QString::fromUtf8(title));
    EXPECT_EQ(runCountText(0), QStringLiteral("0 runs"));
    EXPECT_EQ(runCountText(1), QStringLiteral("1 run"));
    EXPECT_EQ(runCountText(12), QStringLiteral("12 runs"));
}
