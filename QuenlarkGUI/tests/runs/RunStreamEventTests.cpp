// The all-runs stream: which message texts decode to an event, and what each
// event does to the list of runs.

#include "runs/RunStreamEvent.h"

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

// Each run made here carries the workflow name "wf", which no event text in this file mentions, so
// an event that wiped the name of a listed run would fail the comparison.
RunSummary streamedRun(const char *id, RunStatus status, std::optional<std::int64_t> started = std::nullopt,
                       std::optional<std::int64_t> finished = std::nullopt) {
    RunSummary r;
    r.runId = id;
    r.workflowName = "wf";
    r.status = status;
    r.startedAtMs = started;
    r.finishedAtMs = finished;
    return r;
}

} // namespace

TEST(RunStreamEvent, DecodesBareEventsAndEnvelopes) {
    struct Case {
        const char *name;
        const char *data;
        const char *runId; // empty: nothing decodes
    };
    // Both "type" and a non-empty "runId" are needed. Of the two envelope keys "event" is looked
    // at first, and there is no second try: with an empty id under "event", the good id "d" under
    // "data" is not used. A timestampMs given as text spoils the whole event instead of being
    // skipped, and JSON packed inside a string is not unpacked.
    const Case cases[] = {
        {"bare", R"({"type":"RunStarted","runId":"r1","timestampMs":1000})", "r1"},
        {"padded", "  \n{\"type\":\"x\",\"runId\":\"r1\"}\n ", "r1"},
        {"under event", R"({"event":{"type":"RunStarted","runId":"r2"}})", "r2"},
        {"under data", R"({"data":{"type":"RunStarted","runId":"r3"}})", "r3"},
        {"event wins over data", R"({"event":{"type":"a","runId":"e"},"data":{"type":"a","runId":"d"}})", "e"},
        {"empty event id spoils the envelope", R"({"event":{"type":"a","runId":""},"data":{"type":"a","runId":"d"}})",
         ""},
        {"empty run id", R"({"type":"RunStarted","runId":""})", ""},
        {"missing type", R"({"runId":"r1"})", ""},
        {"wrong type of an optional key", R"({"type":"a","runId":"r1","timestampMs":"1000"})", ""},
        {"data that is text", R"({"data":"{\"type\":\"a\",\"runId\":\"r\"}"})", ""},
        {"white space", " \t\n", ""},
        {"not JSON", "event: ping", ""},
        {"an array", "[1,2]", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto event = decodeRunStreamEvent(c.data);
        if (std::string(c.runId).empty())
            EXPECT_FALSE(event.has_value());
        else {
            // ASSERT leaves the test function on failure, which keeps the next line from reading
            // an empty optional; the cases after it are then not run.
            ASSERT_TRUE(event.has_value());
            EXPECT_EQ(event->runId, c.runId);
        }
    }
    // The 300 brackets are never closed, so the text is both deeply nested and invalid. The
    // decoder has to answer with nothing; an exception would fail the test.
    std::string deep(300, '[');
    EXPECT_FALSE(decodeRunStreamEvent(R"({"data":)" + deep + "}").has_value());
}

TEST(RunStreamEvent, AppliesEventsToTheList) {
    struct Case {
        const char *name;
        std::vector<RunSummary> before;
        const char *event;
        // The whole list is compared, so the order of the runs and the fields an event should
        // leave alone are checked too.
        std::vector<RunSummary> after;
        bool inserted;
    };
    // Kinds match in any letter case, as "RUNSTARTED" and "runcancelled" show. Times only fill
    // gaps: the finish at 9 joins the start at 5, the approval wait at 3 becomes the missing
    // start, and a cancel at 70 leaves an existing finish of 6 alone though the status changes. A
    // "status" field counts only for kinds that concern the run itself, so NodeStarted with
    // "failed" changes nothing.
    const Case cases[] = {
        {"a new run goes to the top",
         {streamedRun("old", RunStatus::finished, 1, 2)},
         R"({"type":"RUNSTARTED","runId":"new","timestampMs":1000})",
         {[] {
              // Built by hand because streamedRun would set a workflow name, and a run first heard
              // of through this event has none.
              RunSummary r;
              r.runId = "new";
              r.status = RunStatus::running;
              r.startedAtMs = 1000;
              return r;
          }(),
          streamedRun("old", RunStatus::finished, 1, 2)},
         true},
        {"the status field wins over the kind",
         {streamedRun("r", RunStatus::running, 5)},
         R"({"type":"RunFinished","runId":"r","status":"failed","timestampMs":9})",
         {streamedRun("r", RunStatus::failed, 5, 9)},
         false},
        {"status change without status",
         {streamedRun("r", RunStatus::running, 5)},
         R"({"type":"RunStatusChanged","runId":"r"})",
         {streamedRun("r", RunStatus::running, 5)},
         false},
        {"status not understood",
         {streamedRun("r", RunStatus::running, 5)},
         R"({"type":"RunStatusChanged","runId":"r","status":"zzz"})",
         {streamedRun("r", RunStatus::unknown, 5)},
         false},
        {"an ended run stays ended",
         {streamedRun("r", RunStatus::finished, 5, 6)},
         R"({"type":"RunStarted","runId":"r"})",
         {streamedRun("r", RunStatus::finished, 5, 6)},
         false},
        {"cancel takes the event's time",
         {streamedRun("r", RunStatus::running, 5)},
         R"({"type":"runcancelled","runId":"r","timestampMs":70})",
         {streamedRun("r", RunStatus::cancelled, 5, 70)},
         false},
        {"a finish time is kept",
         {streamedRun("r", RunStatus::failed, 5, 6)},
         R"({"type":"RunCancelled","runId":"r","timestampMs":70})",
         {streamedRun("r", RunStatus::cancelled, 5, 6)},
         false},
        {"waiting for approval",
         {streamedRun("r", RunStatus::running)},
         R"({"type":"NodeWaitingApproval","runId":"r","timestampMs":3})",
         {streamedRun("r", RunStatus::waitingApproval, 3)},
         false},
        {"no approval wait for a cancelled run",
         {streamedRun("r", RunStatus::cancelled, 1, 2)},
         R"({"type":"NodeWaitingApproval","runId":"r"})",
         {streamedRun("r", RunStatus::cancelled, 1, 2)},
         false},
        {"no row for an unknown run waiting", {}, R"({"type":"NodeWaitingApproval","runId":"r"})", {}, false},
        {"an unknown run without status", {}, R"({"type":"RunStatusChanged","runId":"r"})", {}, false},
        {"another kind",
         {streamedRun("r", RunStatus::running)},
         R"({"type":"NodeStarted","runId":"r","status":"failed"})",
         {streamedRun("r", RunStatus::running)},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The event is applied to the list in place, so it works on a copy of the constant case.
        auto runs = c.before;
        const auto event = decodeRunStreamEvent(c.event);
        ASSERT_TRUE(event.has_value());
        const auto inserted = applyRunStreamEvent(runs, *event);
        // Only the presence of a result is compared: it is set when the event added a run and
        // empty when it changed a listed run or nothing.
        EXPECT_EQ(inserted.has_value(), c.inserted);
        EXPECT_EQ(runs, c.after);
    }
}
