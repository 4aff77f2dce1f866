/*
 * Checks how run replies become statuses, run summaries, tasks and whole inspections. Small JSON
 * texts go through the decoders, and the tests compare the decoded members, the encoded form or
 * the error. Much of it pins down key order: when several keys can supply a value, the tests show
 * which one wins, which contents pass on to the next key and which fail the decode. The inspection
 * tests build on the others, since an inspection holds a run and its tasks and can derive the
 * run's node counts from the task states.
 */
#include "models/RunInspection.h"
#include "models/RunStatus.h"
#include "models/RunSummary.h"
#include "models/RunTask.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

using namespace Quenlark;

using nlohmann::json;

namespace {

// For replies that should decode. The helper returns a value, so it cannot use ASSERT; a failed
// decode is reported and the test goes on with a default RunSummary. Malformed JSON text makes
// json::parse throw, which also fails the test.
RunSummary decodeRun(std::string_view text) {
    auto run = RunSummary::decode(json::parse(text));
    EXPECT_TRUE(run.has_value()) << (run ? "" : run.error().description());
    return run.value_or(RunSummary{});
}

// Milliseconds since the Unix epoch, the scale of startedAtMs, so that relative times can be
// compared with it.
std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

TEST(RunStatus, NormalizesWrittenForms) {
    // Case, surrounding blanks, and the choice of space, underscore or camel case make no
    // difference. Several words share one status: "PAUSED" and "blocked" both give
    // waitingApproval. Words without a mapping, dashes and absent text give unknown, so this
    // function has no failure result.
    const std::pair<std::optional<std::string_view>, RunStatus> cases[] = {
        {"WAITING APPROVAL", RunStatus::waitingApproval},
        {"Waiting_Approval", RunStatus::waitingApproval},
        {"PAUSED", RunStatus::waitingApproval},
        {"blocked", RunStatus::waitingApproval},
        {"waiting_timer", RunStatus::waitingTimer},
        {"waitingEvent", RunStatus::waitingEvent},
        {"Succeeded", RunStatus::finished},
        {"continued", RunStatus::finished},
        {"canceled", RunStatus::cancelled},
        {"recovering", RunStatus::running},
        {" in progress ", RunStatus::running},
        {"IN_PROGRESS", RunStatus::running},
        {"errored", RunStatus::failed},
        {"stale", RunStatus::stale},
        {"orphaned", RunStatus::orphaned},
        {"queued", RunStatus::unknown},
        {"pending", RunStatus::unknown},
        {"", RunStatus::unknown},
        {"-", RunStatus::unknown},
        {" \u2014 ", RunStatus::unknown},
        {std::nullopt, RunStatus::unknown},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(RunStatuses::normalizing(text), expected) << (text ? *text : "<absent>");
}

TEST(RunStatus, WireTextsLabelsAndExactConstruction) {
    // A new status has to be added to allCases and to this number; the loop below then covers its
    // wire text.
    ASSERT_EQ(RunStatuses::allCases.size(), 10u);
    for (RunStatus status : RunStatuses::allCases)
        EXPECT_EQ(RunStatuses::fromRawValue(RunStatuses::rawValue(status)), status);
    EXPECT_EQ(RunStatuses::rawValue(RunStatus::waitingApproval), "waiting-approval");
    // Labels are not unique names: the approval wait is shown as APPROVAL, the timer wait just as
    // WAITING.
    EXPECT_EQ(RunStatuses::label(RunStatus::waitingApproval), "APPROVAL");
    EXPECT_EQ(RunStatuses::label(RunStatus::waitingTimer), "WAITING");
    // fromRawValue takes the exact wire text, so a capital letter is enough to miss. decode on the
    // next line normalizes first, which is why "DONE" is accepted.
    EXPECT_EQ(RunStatuses::fromRawValue("Running"), std::nullopt);
    EXPECT_EQ(RunStatuses::decode(json("DONE")), RunStatus::finished);
    // Unknown words decode to unknown, but a value that is no text is an error. That includes
    // null, although normalizing accepts absent text.
    EXPECT_FALSE(RunStatuses::decode(json(3)).has_value());
    EXPECT_FALSE(RunStatuses::decode(json(nullptr)).has_value());
}

TEST(RunSummary, DecodesAlternateKeysAndEncodesPrimaryOnes) {
    const RunSummary run =
        decodeRun(R"({"id":"r1","workflow":"Build","status":"completed","started":"2024-01-02T03:04:05Z"})");
    EXPECT_EQ(run.runId, "r1");
    EXPECT_EQ(run.workflowName, "Build");
    EXPECT_EQ(run.status, RunStatus::finished);
    // 2024-01-02T03:04:05Z is 1704164645 seconds after the epoch, stored as milliseconds.
    EXPECT_EQ(run.startedAtMs, 1704164645000);
    // The reply used id, workflow and started, with the status "completed". Encoding writes the
    // primary keys and the normalized status, and leaves out absent members.
    EXPECT_EQ(run.encode(),
              json::parse(R"({"runId":"r1","workflowName":"Build","status":"finished","startedAtMs":1704164645000})"));

    const RunSummary bare = decodeRun(R"({"id":"r1"})");
    EXPECT_EQ(bare.status, RunStatus::unknown);
    EXPECT_FALSE(bare.startedAtMs || bare.finishedAtMs || bare.summary || bare.errorJson || bare.workflowName);
}

TEST(RunSummary, IdentifierRules) {
    // An empty runId counts as found, so the usable id after it is not tried and the decode fails.
    auto empty = RunSummary::decode(json::parse(R"({"runId":"","id":"r2"})"));
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().kind(), DecodingError::Kind::keyNotFound);
    EXPECT_EQ(empty.error().debugDescription(), "Expected run identifier");
    ASSERT_FALSE(empty.error().codingPath().empty());
    // The error path names runId, the primary key, so the message points to the expected member.
    EXPECT_EQ(empty.error().codingPath().back().stringValue, "runId");

    // Blanks are not empty: the identifier is kept untrimmed. A null, in the next check, does pass
    // on to id.
    EXPECT_EQ(decodeRun(R"({"runId":"  ","id":"r2"})").runId, "  ");
    EXPECT_EQ(decodeRun(R"({"runId":null,"id":"r2"})").runId, "r2");
    EXPECT_FALSE(RunSummary::decode(json::parse(R"({})")).has_value());
    EXPECT_FALSE(RunSummary::decode(json::parse(R"({"runId":7})")).has_value());
    EXPECT_FALSE(RunSummary::decode(json::parse(R"(["r1"])")).has_value());
}

TEST(RunSummary, TextKeysAreStrict) {
    // A key that is present with the wrong type fails the decode and is not skipped. In the last
    // case the null under finished is passed over, and the boolean under finishedAt then fails.
    const char *failing[] = {
        R"({"id":"r","status":3})",
        R"({"id":"r","startedAt":1700000000000})", // start texts are read before the integer keys
        R"({"id":"r","workflowName":["x"]})",
        R"({"id":"r","errorJson":{"a":1}})",
        R"({"id":"r","finished":null,"finishedAt":true})",
    };
    for (const char *text : failing)
        EXPECT_FALSE(RunSummary::decode(json::parse(text)).has_value()) << text;
    // A later start text is not read once an earlier one holds a text.
    EXPECT_TRUE(RunSummary::decode(json::parse(R"({"id":"r","started":"now","startedAt":5})")).has_value());
}

TEST(RunSummary, TimesFromIntegersTextsAndRelativeForms) {
    // Digits in a text are accepted as an integer, so both forms give the same start time.
    EXPECT_EQ(decodeRun(R"({"id":"r","startedAtMs":"1700000000000"})").startedAtMs, 1700000000000);
    EXPECT_EQ(decodeRun(R"({"id":"r","startedAtMs":1700000000000})").startedAtMs, 1700000000000);
    EXPECT_EQ(decodeRun(R"({"id":"r","startedAt":"2024-01-01T00:00:00Z"})").startedAtMs, 1704067200000);
    // A value unusable as integer passes to the next key.
    EXPECT_EQ(decodeRun(R"({"id":"r","startedAtMs":"  12","started_at_ms":5})").startedAtMs, 5);
    // 1.5 is not a whole number and is passed over. The text "7" under started_at is then read as
    // 7 milliseconds and not as a date.
    EXPECT_EQ(decodeRun(R"({"id":"r","startedAtMs":1.5,"started_at":"7"})").startedAtMs, 7);
    // The integer key is preferred to the text key, so the result is 9 and not 1.
    EXPECT_EQ(decodeRun(R"({"id":"r","finished_at_ms":9,"finished":"1"})").finishedAtMs, 9);

    // The clock is read on both sides of the decode, because "5 minutes ago" is resolved against
    // the current time at some point between them.
    const std::int64_t before = nowMs();
    const auto relative = decodeRun(R"({"id":"r","started":"5 minutes ago"})").startedAtMs;
    const std::int64_t after = nowMs();
    ASSERT_TRUE(relative.has_value());
    // Five minutes are 300000 ms; one more second on each side allows for rounding.
    EXPECT_GE(*relative, before - 300000 - 1000);
    EXPECT_LE(*relative, after - 300000 + 1000);
}

TEST(RunSummary, SummaryCountsAndProgress) {
    // In a summary made of texts, entries that are no integers, such as "n/a" and "", are dropped
    // and the others are kept.
    const RunSummary texts = decodeRun(R"({"id":"r","summary":{"total":"4","failed":"1","x":"n/a","y":""}})");
    EXPECT_EQ(texts.summary, (NodeCounts{{"total", 4}, {"failed", 1}}));
    // Failed nodes count as completed: none succeeded and 1 failed out of 4 gives 0.25, the same
    // as the failure ratio.
    EXPECT_DOUBLE_EQ(texts.progress(), 0.25);
    EXPECT_DOUBLE_EQ(texts.failureRatio(), 0.25);

    // A succeeded entry takes precedence even at zero, so the 3 under finished is ignored. The
    // next reply has no succeeded, and 3 finished plus 1 failed make 4.
    const RunSummary succeededWins = decodeRun(R"({"id":"r","summary":{"total":4,"succeeded":0,"finished":3}})");
    EXPECT_EQ(succeededWins.completedNodeCount(), 0);
    const RunSummary finished = decodeRun(R"({"id":"r","summary":{"total":4,"finished":3,"failed":1}})");
    EXPECT_EQ(finished.completedNodeCount(), 4);
    EXPECT_DOUBLE_EQ(finished.progress(), 1.0);

    // Fractions are cut toward zero: 2.9 becomes 2 and -1.5 becomes -1.
    EXPECT_EQ(decodeRun(R"({"id":"r","summary":{"total":2.9,"failed":-1.5}})").summary,
              (NodeCounts{{"total", 2}, {"failed", -1}}));
    // Numbers and texts may not be mixed; one text among numbers makes the whole summary absent,
    // though the run still decodes.
    EXPECT_EQ(decodeRun(R"({"id":"r","summary":{"total":4,"failed":"1"}})").summary, std::nullopt);
    // An empty object stays an empty summary, which differs from an absent one.
    EXPECT_EQ(decodeRun(R"({"id":"r","summary":{}})").summary, NodeCounts{});
    EXPECT_EQ(decodeRun(R"({"id":"r","summary":[1]})").summary, std::nullopt);

    // Without a total both ratios are 0, which avoids a division by zero.
    const RunSummary noTotal = decodeRun(R"({"id":"r","summary":{"failed":3}})");
    EXPECT_EQ(noTotal.progress(), 0);
    EXPECT_EQ(noTotal.failureRatio(), 0);

    RunSummary huge;
    huge.summary = NodeCounts{{"succeeded", INT64_MAX}, {"failed", 5}};
    // The sum stops at the largest integer, since INT64_MAX + 5 would overflow.
    EXPECT_EQ(huge.completedNodeCount(), INT64_MAX);
}

TEST(RunSummary, ErrorJson) {
    // Any error value is stored as JSON text with its keys in sorted order. A plain string
    // therefore keeps its quotes, as in the next check.
    EXPECT_EQ(decodeRun(R"({"id":"r","error":{"b":1,"a":"x"}})").errorJson, R"({"a":"x","b":1})");
    EXPECT_EQ(decodeRun(R"({"id":"r","error":"boom"})").errorJson, R"("boom")");
    // Slashes are written escaped, so comparisons with this text must expect \/ in paths.
    EXPECT_EQ(decodeRun(R"({"id":"r","error":{"path":"src/a.ts"}})").errorJson, R"({"path":"src\/a.ts"})");
    // A blank errorJson passes on to error. A non-blank one is taken as JSON text already and just
    // trimmed.
    EXPECT_EQ(decodeRun(R"({"id":"r","errorJson":"  ","error":"boom"})").errorJson, R"("boom")");
    EXPECT_EQ(decodeRun(R"({"id":"r","errorJson":" {\"x\":1} "})").errorJson, R"({"x":1})");
    EXPECT_EQ(decodeRun(R"({"id":"r","error":null})").errorJson, std::nullopt);
    // A dash stands for no name. It counts as found, so the name under workflow is not used in its
    // place.
    EXPECT_EQ(decodeRun(R"({"id":"r","workflowName":"\u2014","workflow":"W"})").workflowName, std::nullopt);
}

TEST(RunSummary, ElapsedLabel) {
    RunSummary run;
    // Without a start time there is nothing to measure and the label is empty.
    EXPECT_EQ(run.elapsedLabel(0), "");
    run.startedAtMs = 1000000;
    // 3725000 ms are 3725 s, or 1h 2m 5s, and the seconds are dropped once there are hours. Zero
    // seconds are left out after minutes, but zero minutes stay after hours. 999 ms round down to
    // 0s, and a finish before the start is also shown as 0s.
    const std::pair<std::int64_t, const char *> cases[] = {
        {3725000, "1h 2m"}, {59000, "59s"}, {120000, "2m"}, {303000, "5m 3s"},
        {7200000, "2h 0m"}, {-5000, "0s"},  {999, "0s"},
    };
    for (const auto &[elapsed, label] : cases) {
        run.finishedAtMs = *run.startedAtMs + elapsed;
        EXPECT_EQ(run.elapsedLabel(0), label) << elapsed;
    }
    run.finishedAtMs.reset();
    // The argument is the current time and matters here because the run has no finish; the
    // finished cases above pass 0 without effect.
    EXPECT_EQ(run.elapsedLabel(*run.startedAtMs + 42000), "42s");
    run.startedAtMs = INT64_MIN;
    run.finishedAtMs = INT64_MAX; // no overflow
    EXPECT_FALSE(run.elapsedLabel(0).empty());
}

TEST(RunTask, IdentifiersIterationsAndStates) {
    struct Case {
        const char *json;
        const char *nodeId;
        std::optional<std::int64_t> iteration;
        const char *state;
        const char *id;
    };
    // A numeric suffix after the last colon becomes the iteration, so "a:b:3" gives "a:b" and 3.
    // It is left in place when the reply has its own iteration or when either side of the colon is
    // empty. A missing state or a dash becomes pending, and id() joins node and iteration with a
    // hyphen.
    const Case cases[] = {
        {R"({"id":"review:2","state":"in_progress"})", "review", 2, "running", "review-2"},
        {R"({"nodeId":"review:2","iteration":5})", "review:2", 5, "pending", "review:2-5"},
        {R"({"nodeId":"review:"})", "review:", std::nullopt, "pending", "review:"},
        {R"({"nodeId":":3"})", ":3", std::nullopt, "pending", ":3"},
        {R"({"nodeId":"a:b:3","state":"In Progress"})", "a:b", 3, "running", "a:b-3"},
        {R"({"nodeId":"n","iteration":"4","state":"Skipped"})", "n", 4, "skipped", "n-4"},
        {R"({"nodeId":"n","state":"waiting event"})", "n", std::nullopt, "waiting-event", "n"},
        {R"({"nodeId":"n","state":"WaitingApproval"})", "n", std::nullopt, "waiting-approval", "n"},
        {R"({"nodeId":"n","state":"done"})", "n", std::nullopt, "finished", "n"},
        {R"({"nodeId":"n","state":"errored"})", "n", std::nullopt, "failed", "n"},
        {R"({"nodeId":"n","state":" - "})", "n", std::nullopt, "pending", "n"},
        {R"({"nodeId":null,"id":"x:1"})", "x", 1, "pending", "x-1"},
    };
    for (const Case &c : cases) {
        auto task = RunTask::decode(json::parse(c.json));
        ASSERT_TRUE(task.has_value()) << c.json;
        EXPECT_EQ(task->nodeId, c.nodeId) << c.json;
        EXPECT_EQ(task->iteration, c.iteration) << c.json;
        EXPECT_EQ(task->state, c.state) << c.json;
        EXPECT_EQ(task->id(), c.id) << c.json;
    }
}

TEST(RunTask, FailuresAndTimes) {
    // As with runs, an empty nodeId is found and fails without trying id.
    auto missing = RunTask::decode(json::parse(R"({"nodeId":"","id":"x"})"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().debugDescription(), "Expected inspect step id");
    EXPECT_FALSE(RunTask::decode(json::parse(R"({"nodeId":"n","label":1})")).has_value());
    // startedAt must hold text; an integer belongs under startedAtMs.
    EXPECT_FALSE(RunTask::decode(json::parse(R"({"nodeId":"n","startedAt":1})")).has_value());

    auto finished = RunTask::decode(json::parse(R"({"nodeId":"n","finishedAt":"2024-01-01T00:00:00.500Z"})"));
    ASSERT_TRUE(finished.has_value());
    // The half second survives as 500 ms. With no update time in the reply, the finish time takes
    // its place.
    EXPECT_EQ(finished->updatedAtMs, 1704067200500);
    // The dash under updatedAt is no time, so finishedAt gives 2 ahead of the start time 1. The
    // text "x" is no attempt number, so attempt supplies 3.
    auto ordered = RunTask::decode(json::parse(
        R"({"nodeId":"n","startedAtMs":1,"finishedAt":"2","updatedAt":"-","lastAttempt":"x","attempt":3})"));
    ASSERT_TRUE(ordered.has_value());
    EXPECT_EQ(ordered->updatedAtMs, 2);
    EXPECT_EQ(ordered->lastAttempt, 3);
    EXPECT_EQ(ordered->encode(), json::parse(R"({"nodeId":"n","state":"pending","lastAttempt":3,"updatedAtMs":2})"));
}

TEST(RunInspection, TasksStepsAndDerivedSummary) {
    auto fromSteps = RunInspection::decode(
        json::parse(R"({"run":{"id":"r"},"steps":[{"nodeId":"a","state":"done"},{"nodeId":"b"}]})"));
    ASSERT_TRUE(fromSteps.has_value());
    EXPECT_EQ(fromSteps->tasks.size(), 2u);
    // With no summary in the run, one is counted from the task states after normalizing: "done"
    // adds to finished, a missing state to pending, and total is the number of tasks.
    EXPECT_EQ(fromSteps->run.summary, (NodeCounts{{"total", 2}, {"finished", 1}, {"pending", 1}}));

    auto three = RunInspection::decode(json::parse(
        R"({"run":{"id":"r"},"tasks":[{"id":"a","state":"finished"},{"id":"b","state":"finished"},{"id":"c","state":"failed"}]})"));
    ASSERT_TRUE(three.has_value());
    EXPECT_EQ(three->run.summary, (NodeCounts{{"total", 3}, {"finished", 2}, {"failed", 1}}));

    // The run's own summary is kept over one counted from tasks. A null under tasks passes on to
    // steps.
    auto kept =
        RunInspection::decode(json::parse(R"({"run":{"id":"r","summary":{"total":9}},"tasks":null,"steps":[]})"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->run.summary, (NodeCounts{{"total", 9}}));
    EXPECT_TRUE(kept->tasks.empty());

    auto totalState = RunInspection::decode(json::parse(R"({"run":{"id":"r"},"tasks":[{"id":"a","state":"total"}]})"));
    ASSERT_TRUE(totalState.has_value());
    // An unknown state is counted under its own text. Here that text is "total", so the same entry
    // gets 1 for the task and 1 for the list length.
    EXPECT_EQ(totalState->run.summary, (NodeCounts{{"total", 2}}));

    EXPECT_FALSE(RunInspection::decode(json::parse(R"({"tasks":[]})")).has_value());
    // One task without an identifier fails the whole inspection; it is not skipped.
    EXPECT_FALSE(RunInspection::decode(json::parse(R"({"run":{"id":"r"},"tasks":[{"label":"x"}]})")).has_value());
    EXPECT_FALSE(RunInspection::decode(json::parse(R"({"run":{"id":"r"},"tasks":{"a":1}})")).has_value());

    auto failed = RunInspection::decode(json::parse(R"({"run":{"id":"r"},"tasks":[{"id":"a"},{"id":5}]})"));
    ASSERT_FALSE(failed.has_value());
    // The path begins at tasks, so the message leads to the list that holds the bad element.
    EXPECT_EQ(failed.error().pathText().find("tasks"), 0u) << failed.error().pathText();
}
