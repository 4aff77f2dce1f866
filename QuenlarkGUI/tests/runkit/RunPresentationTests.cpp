// The texts, symbols and colours the run screens derive from runs and tasks,
// the identifier slug, the quoted command lines handed to terminals, and the
// clock's half beat.

#include "foundation/Redaction.h"
#include "models/HijackSession.h"
#include "process/ShellQuote.h"
#include "runkit/RunClock.h"
#include "runkit/RunPresentation.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

RunSummary runWith(RunStatus status, std::optional<NodeCounts> counts) {
    RunSummary run;
    run.runId = "run-1";
    run.status = status;
    run.summary = std::move(counts);
    return run;
}

} // namespace

TEST(RunPresentation, TaskStateSymbolsAndColours) {
    struct Case {
        const char *state;
        const char *inspectSymbol; // inspection screens and node sheet
        const char *listSymbol;    // node rows of the runs list
        const char *color;
    };
    const Case cases[] = {
        {"running", "circle.fill", "circle.fill", "accent"},
        {"finished", "checkmark.circle.fill", "checkmark.circle.fill", "success"},
        {"failed", "xmark.circle.fill", "xmark.circle.fill", "danger"},
        {"cancelled", "minus.circle.fill", "circle", "textTertiary"},
        {"skipped", "arrowshape.turn.up.right.circle.fill", "minus.circle.fill", "textTertiary"},
        {"blocked", "pause.circle.fill", "pause.circle.fill", "warning"},
        {"waiting-approval", "pause.circle.fill", "pause.circle.fill", "warning"},
        {"canceled", "circle", "circle", "textTertiary"},
        {"Running", "circle", "circle", "textTertiary"},
        {"waiting_approval", "circle", "circle", "textTertiary"},
        {"", "circle", "circle", "textTertiary"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        const QString state = QString::fromUtf8(c.state);
        EXPECT_EQ(runTaskStateSymbol(state), QString::fromUtf8(c.inspectSymbol));
        EXPECT_EQ(runsNodeStateSymbol(state), QString::fromUtf8(c.listSymbol));
        EXPECT_EQ(runTaskStateColorName(state), QString::fromUtf8(c.color));
    }
    EXPECT_EQ(taskStateText(QStringLiteral("waiting-approval")), QStringLiteral("WAITING APPROVAL"));
}

TEST(RunPresentation, StatusColoursAndLabels) {
    struct Case {
        RunStatus status;
        const char *label;
        const char *pill;     // rows, pills, inspection badge
        const char *menuPill; // the pill with the run menu
    };
    const Case cases[] = {
        {RunStatus::running, "RUNNING", "accent", "accent"},
        {RunStatus::waitingApproval, "APPROVAL", "warning", "warning"},
        {RunStatus::waitingEvent, "WAITING", "warning", "warning"},
        {RunStatus::waitingTimer, "WAITING", "warning", "warning"},
        {RunStatus::finished, "FINISHED", "success", "success"},
        {RunStatus::failed, "FAILED", "danger", "danger"},
        {RunStatus::cancelled, "CANCELLED", "textTertiary", "textTertiary"},
        {RunStatus::stale, "STALE", "warning", "warning"},
        {RunStatus::orphaned, "ORPHANED", "warning", "warning"},
        {RunStatus::unknown, "UNKNOWN", "textTertiary", "textSecondary"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(runStatusLabel(c.status), QString::fromUtf8(c.label));
        EXPECT_EQ(runStatusColorName(c.status), QString::fromUtf8(c.pill));
        EXPECT_EQ(runStatusMenuPillColorName(c.status), QString::fromUtf8(c.menuPill));
    }
}

TEST(RunPresentation, IdentifierSlugs) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("run_AB-12"), QStringLiteral("run_AB-12")},
        {QStringLiteral("build step:2"), QStringLiteral("build-step-2")},
        {QStringLiteral("a.b/c#d"), QStringLiteral("a-b-c-d")},
        {QStringLiteral("café-ß-日本"), QStringLiteral("café-ß-日本")},
        {QStringLiteral("e\u0301"), QStringLiteral("e\u0301")}, // a combining mark stays
        {QStringLiteral("ok🚀"), QStringLiteral("ok-")},         // one scalar, one dash
        {QStringLiteral("a  b"), QStringLiteral("a--b")},
        {QString(), QString()},
    };
    for (const auto &[input, slug] : cases)
        EXPECT_EQ(accessibilityIdentifierSlug(input), slug) << input.toStdString();
}

TEST(RunPresentation, ShortIdsAndPercentages) {
    EXPECT_EQ(shortRunId(std::string("run-0001-abcdef")), QStringLiteral("run-0001"));
    EXPECT_EQ(shortRunId(std::string("r-123")), QStringLiteral("r-123"));
    EXPECT_EQ(shortRunId(QStringLiteral("🚀🚀🚀🚀🚀🚀🚀🚀🚀")), QStringLiteral("🚀🚀🚀🚀🚀🚀🚀🚀"));
    const std::pair<double, const char *> percents[] = {
        {0.125, "13%"}, {0.5, "50%"}, {0.005, "1%"}, {0.004, "0%"}, {1.0, "100%"}, {0.0, "0%"}, {2.0 / 3.0, "67%"},
    };
    for (const auto &[progress, text] : percents)
        EXPECT_EQ(percentText(progress), QString::fromUtf8(text)) << progress;
}

TEST(RunPresentation, NewestFirstKeepsTiesAndPutsUndatedRunsLast) {
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, std::optional<std::int64_t>>> runs; // id, start
        std::vector<const char *> expected;
    };
    const std::vector<Case> cases{
        {"ties keep their order", {{"a", 5}, {"b", std::nullopt}, {"c", 9}, {"d", 5}}, {"c", "a", "d", "b"}},
        {"undated keep their order", {{"x", std::nullopt}, {"y", 1}, {"z", std::nullopt}}, {"y", "x", "z"}},
        {"empty", {}, {}},
    };
    for (const auto &c : cases) {
        std::vector<RunSummary> runs;
        for (const auto &[id, start] : c.runs) {
            RunSummary run;
            run.runId = id;
            run.startedAtMs = start;
            runs.push_back(run);
        }
        std::vector<std::string> ids;
        for (const auto &run : sortRunsNewestFirst(runs))
            ids.push_back(run.runId);
        EXPECT_EQ(ids, std::vector<std::string>(c.expected.begin(), c.expected.end())) << c.name;
    }
}

TEST(RunPresentation, NodeSummaryTextsAndUsableCounts) {
    struct Case {
        const char *name;
        std::optional<NodeCounts> counts;
        bool usable;
        const char *text;
    };
    const Case cases[] = {
        {"failures", NodeCounts{{"total", 12}, {"succeeded", 7}, {"failed", 2}}, true,
         "7 succeeded, 2 failed / 12 nodes"},
        {"finished stands in", NodeCounts{{"total", 5}, {"finished", 3}}, true, "3/5 nodes"},
        {"failures without succeeded", NodeCounts{{"total", 4}, {"finished", 1}, {"failed", 1}}, true,
         "1 succeeded, 1 failed / 4 nodes"},
        {"succeeded wins", NodeCounts{{"total", 10}, {"succeeded", 3}, {"finished", 9}}, true, "3/10 nodes"},
        {"no total", NodeCounts{{"finished", 3}}, false, "3/0 nodes"},
        {"zero total", NodeCounts{{"total", 0}}, false, "0/0 nodes"},
        {"no summary", std::nullopt, false, "0/0 nodes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RunSummary run = runWith(RunStatus::running, c.counts);
        EXPECT_EQ(hasUsableNodeCounts(run), c.usable);
        EXPECT_EQ(nodeSummaryText(run), QString::fromUtf8(c.text));
    }
    // The compact row shows the bar only for active runs with usable counts.
    const auto showsProgress = [](const RunSummary &run) { return runRowRole(run, RunRowShowsProgressRole).toBool(); };
    EXPECT_TRUE(showsProgress(runWith(RunStatus::waitingApproval, NodeCounts{{"total", 2}})));
    EXPECT_FALSE(showsProgress(runWith(RunStatus::waitingEvent, NodeCounts{{"total", 2}})));
    EXPECT_FALSE(showsProgress(runWith(RunStatus::finished, NodeCounts{{"total", 4}, {"succeeded", 4}})));
    EXPECT_EQ(runRowRole(runWith(RunStatus::finished, std::nullopt), RunRowTitleRole).toString(),
              QStringLiteral("run-1"));
    // Every role the run row declares reads a value; only absent times are invalid.
    RunSummary timed = runWith(RunStatus::finished, std::nullopt);
    timed.startedAtMs = 1000;
    timed.finishedAtMs = 2000;
    QStringList names;
    for (const auto &[role, name] : runRowRoleNames().asKeyValueRange()) {
        names << QString::fromLatin1(name);
        EXPECT_TRUE(runRowRole(timed, role).isValid()) << name.toStdString();
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"failureRatio", "finishedAtMs", "isActive", "nodeSummary", "progress",
                                  "showsProgress", "startedAtMs", "statusColor", "statusLabel", "title"}));
    EXPECT_FALSE(runRowRole(runWith(RunStatus::running, std::nullopt), RunRowFinishedAtMsRole).isValid());
}

TEST(RunPresentation, HijackCommandLines) {
    struct Case {
        const char *name;
        const char *session;
        const char *commandLine; // empty: no launch spec
        const char *cwd;
    };
    const Case cases[] = {
        {"codex with a directory", R"({"runId":"r","agentEngine":"codex","resumeToken":"T","cwd":"/w d"})",
         R"('codex' 'resume' 'T' '-C' '/w d')", "/w d"},
        {"amp", R"({"runId":"r","agentEngine":"amp","resumeToken":"T"})", R"('amp' 'threads' 'continue' 'T')",
         "/workspace"},
        {"claude-code", R"({"runId":"r","agentEngine":"claude-code","resumeToken":"it's"})",
         R"('claude' '--resume' 'it'"'"'s')", "/workspace"},
        {"blank launch command falls back to the engine's binary",
         R"({"runId":"r","agentEngine":"gemini","agentBinary":"custom","resumeToken":"T",
             "launch":{"command":"   ","args":["--x"]}})",
         R"('gemini' '--x')", "/workspace"},
        {"empty launch args fall back to the resume arguments",
         R"({"runId":"r","agentEngine":"pi","resumeToken":"T","launch":{"command":"pi","args":[]}})",
         R"('pi' '--session' 'T')", "/workspace"},
        {"empty args and no token", R"({"runId":"r","agentEngine":"pi","launch":{"command":"pi","args":[]}})", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto session = HijackSession::decode(nlohmann::json::parse(c.session));
        ASSERT_TRUE(session) << session.error().description();
        const auto spec = session->resumeLaunchSpec("/workspace");
        if (std::string(c.commandLine).empty()) {
            EXPECT_FALSE(spec.has_value());
            continue;
        }
        ASSERT_TRUE(spec.has_value());
        std::vector<std::string> words{spec->command};
        words.insert(words.end(), spec->arguments.begin(), spec->arguments.end());
        const auto line = shellCommandLine(words);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->toStdString(), c.commandLine);
        EXPECT_EQ(spec->workingDirectory, c.cwd);
    }
    EXPECT_EQ(shellQuote(QStringLiteral("a'b")).toStdString(), R"('a'"'"'b')");
    EXPECT_FALSE(shellCommandLine({std::string("ok"), std::string("a\0b", 3)}).has_value());
}

TEST(RunPresentation, BearerLikeValuesLeaveNoTraceInLogText) {
    const std::pair<const char *, const char *> cases[] = {
        {"HTTP 401: Authorization: Bearer eyJhbGciOi.abc-def_1", "HTTP 401: Authorization: Bearer [redacted]"},
        {"bearer abc123, retry", "bearer [redacted], retry"},
        {"key sk-live_ABC123xyz refused", "key sk-[redacted] refused"},
        {"no secrets here", "no secrets here"},
    };
    for (const auto &[input, output] : cases)
        EXPECT_EQ(redactBearerLikeValues(input), output);
}

// A listener of the half beat hears it between each two ticks.
TEST(RunClock, HalfTicksComeBetweenTicks) {
    RunClock clock;
    std::string beats;
    QObject::connect(&clock, &RunClock::ticked, [&] { beats.push_back('t'); });
    QObject::connect(&clock, &RunClock::halfTicked, [&] { beats.push_back('h'); });
    QElapsedTimer wait;
    wait.start();
    while (beats.size() < 5 && wait.elapsed() < 6000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_GE(beats.size(), 5u);
    for (std::size_t i = 0; i < beats.size(); ++i)
        EXPECT_EQ(beats[i], i % 2 == 0 ? 't' : 'h') << beats;
}
