/*
 * Works out what a run looks like at a given moment from the few facts stored about it: when it
 * was created, decided on and cancelled, and how it is meant to end. viewRun does this by walking
 * the steps in order, and the other functions build on its result. decideRun and cancelRun first
 * ask viewRun whether the change is allowed, then only stamp the run, so the next view shows the
 * effect. They change just the JSON they are given; keeping it is up to the caller. Scores and
 * usage come from a hash of ids and so stay the same between calls.
 */
#include "Runs.h"

#include "StandinSupport.h"

#include <algorithm>
#include <cstdio>
#include <optional>

using nlohmann::json;

namespace standin {

namespace {

constexpr std::int64_t planMs = runPlanMs;
constexpr std::int64_t implementMs = runImplementMs;

// The id is part of the hashed row id in runScores, so changing it changes the scores; the name is
// only shown.
struct Scorer {
    const char *id;
    const char *name;
};
constexpr Scorer scorers[] = {{"relevance", "Relevance"}, {"correctness", "Correctness"}, {"style", "Style"}};
// Picked by hash modulo the length of this list, so adding or removing an entry reassigns the
// reasons of existing rows.
constexpr const char *reasons[] = {
    "Covers every point of the request.",
    "Misses one edge case mentioned in the ticket.",
    "Clear structure; a few long sentences.",
    "Matches the repository's conventions.",
    "The summary repeats the plan instead of the outcome.",
};

} // namespace

// The audit counter is not seeded; nextAuditRowId starts it at 1 when it is absent.
json seedRunState() { return json{{"nextRun", 1}, {"runs", json::array()}}; }

// Scores, reasons and usage figures all hang on this result, so changing a constant or the order
// of the two steps changes them all. Reading bytes as unsigned gives the same number whether or
// not plain char is signed, and unsigned overflow simply wraps.
std::uint64_t stableHash(const std::string &text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::optional<std::int64_t> failingIterationEnd(const json &run, std::int64_t implementStart) {
    const auto failing = run.find("failingIteration");
    if (failing == run.end() || !failing->is_number_integer())
        return std::nullopt;
    // Clamping keeps the failure within the step. Each iteration takes 1500 / 3 = 500 ms, so
    // iteration 1 fails 1000 ms after the start, and iteration 7 is treated as 2 and fails at 1500
    // ms.
    const std::int64_t iteration = std::clamp<std::int64_t>(failing->get<std::int64_t>(), 0, runIterationCount - 1);
    return implementStart + (iteration + 1) * (runImplementMs / runIterationCount);
}

bool isTerminalStatus(const std::string &status) {
    return status == "finished" || status == "failed" || status == "cancelled";
}

// Tasks are appended in the order of the steps. `implementStart` stays empty until the step before
// it lets the run through, and the last step is worked out from it. The run itself is not changed.
RunView viewRun(const json &run, std::int64_t now) {
    const std::int64_t created = run["createdAtMs"];
    const bool hasGate = run.value("hasGate", false);
    const std::optional<std::int64_t> cancelled =
        run.contains("cancelledAtMs") ? std::optional(run["cancelledAtMs"].get<std::int64_t>()) : std::nullopt;
    const std::string decision = run.value("decision", "");
    // A flag and a plain value rather than an optional: GCC 12 cannot see that
    // the optional's value is only read when it is set.
    const bool decided = run.contains("decidedAtMs");
    const std::int64_t decidedAt = decided ? run["decidedAtMs"].get<std::int64_t>() : 0;
    // Time stops at the cancellation. With creation at 0, a cancellation at 1000 and `now` at
    // 5000, the plan is judged at 1000, before its end at 1500, and so shows as cancelled instead
    // of finished.
    const std::int64_t effectiveNow = cancelled ? std::min(now, *cancelled) : now;

    json tasks = json::array();
    // Cancellation is applied here for all tasks, so the branches below can name the state a task
    // would have without it. Tasks that had finished or failed keep their state.
    auto task = [&](const std::string &id, const std::string &label, std::string state, std::int64_t updated) {
        if (cancelled && state != "finished" && state != "failed")
            state = "cancelled";
        tasks.push_back(
            {{"nodeId", id}, {"label", label}, {"state", state}, {"lastAttempt", 1}, {"updatedAtMs", updated}});
    };

    std::string status = "running";
    std::optional<std::int64_t> finishedAt;
    std::optional<std::string> error;

    const std::int64_t planEnd = created + planMs;
    // The update time moves with the clock while the step runs and stays at its end afterwards.
    task("plan", "Plan", effectiveNow < planEnd ? "running" : "finished", std::min(effectiveNow, planEnd));
    std::optional<std::int64_t> implementStart;
    const std::string pinned = run.value("pinnedStatus", "");
    if (!pinned.empty()) {
        // A run held in one status for as long as nobody cancels it: a long
        // soak still running, a run waiting for its timer, one the engine
        // lost track of.
        status = pinned;
        if (pinned == "waiting-timer") {
            task("deploy-window", "Deploy window", "waiting-timer", planEnd);
            task("implement", "Implement", "pending", created);
        } else {
            // A pinned run lists its implement task here and leaves `implementStart` empty, so the
            // code further down adds no second one.
            task("implement", "Implement", pinned == "running" || pinned == "stale" ? "running" : "pending", planEnd);
        }
    } else if (hasGate) {
        if (effectiveNow < planEnd)
            task("review-gate", "Review gate", "pending", created);
        else if (decision == "approved" && decided) {
            task("review-gate", "Review gate", "finished", decidedAt);
            implementStart = decidedAt;
        } else if (decision == "denied" && decided) {
            task("review-gate", "Review gate", "failed", decidedAt);
            status = "failed";
            finishedAt = decidedAt;
            // The error is JSON kept as text, since the summary carries it as a string under
            // "errorJson".
            error = json{{"message", "Approval denied"}, {"note", run.value("note", "")}}.dump();
        } else {
            task("review-gate", "Review gate", "waiting-approval", planEnd);
            status = "waiting-approval";
        }
    } else if (effectiveNow >= planEnd) {
        implementStart = planEnd;
    }
    if (implementStart) {
        const std::int64_t end = *implementStart + implementMs;
        // The failure is tested before the normal end. It never lies after that end, so a failing
        // run cannot show as finished. Without a gate and created at 0, a run failing at iteration
        // 1 still runs at 2400 and has failed from 1500 + 1000 = 2500 on.
        if (const auto failsAt = failingIterationEnd(run, *implementStart); failsAt && effectiveNow >= *failsAt) {
            task("implement", "Implement", "failed", *failsAt);
            status = "failed";
            finishedAt = *failsAt;
            error = json{{"message", "Implement failed at iteration " +
                                         std::to_string(run["failingIteration"].get<std::int64_t>()) +
                                         ": 2 of 14 tests failed"}}
                        .dump();
        } else {
            task("implement", "Implement", effectiveNow < end ? "running" : "finished", std::min(effectiveNow, end));
            if (effectiveNow >= end) {
                status = "finished";
                finishedAt = end;
            }
        }
    } else if (pinned.empty()) {
        // After a denial this step will never run, so it shows as cancelled; otherwise it is still
        // to come.
        task("implement", "Implement", status == "failed" ? "cancelled" : "pending", created);
    }
    // Comes last so that a run which had ended by the cancellation keeps its own result. This is
    // also how a run pinned to a status that does not end gets out of it.
    if (cancelled && status != "finished" && status != "failed") {
        status = "cancelled";
        finishedAt = *cancelled;
    }

    // Only states that occur get a key. A run without a gate that is still planning gives total 2,
    // running 1, pending 1.
    json counts = {{"total", tasks.size()}};
    for (const auto &t : tasks)
        counts[t["state"].get<std::string>()] = counts.value(t["state"].get<std::string>(), 0) + 1;

    json summary = {{"runId", run["runId"]},
                    {"workflowName", run["workflowName"]},
                    {"workflowPath", run["workflowPath"]},
                    {"status", status},
                    {"startedAtMs", created},
                    {"summary", counts}};
    if (finishedAt)
        summary["finishedAtMs"] = *finishedAt;
    if (error)
        summary["errorJson"] = *error;
    return {summary, tasks};
}

// Fails before anything is written when the gate is not waiting, which covers a second decision, a
// cancelled run and a plan still running.
void decideRun(json &run, const std::string &nodeId, const std::string &decision,
               const std::optional<std::string> &note) {
    const RunView view = viewRun(run, nowMs());
    bool waiting = false;
    for (const auto &task : view.tasks)
        waiting = waiting || (task["nodeId"] == nodeId && task["state"] == "waiting-approval");
    if (!waiting)
        throw Failure{1,
                      "node " + nodeId + " of run " + run["runId"].get<std::string>() + " is not waiting for approval"};
    // viewRun needs both the decision and its time, and it matches only "approved" and "denied";
    // any other text would leave the gate waiting.
    run["decision"] = decision;
    run["decidedAtMs"] = nowMs();
    if (note)
        run["note"] = *note;
}

// A second cancellation fails because the first one already makes the status terminal. Waiting,
// pinned and stale runs can be cancelled as long as their status is not terminal.
void cancelRun(json &run) {
    const std::string status = viewRun(run, nowMs()).summary["status"];
    if (isTerminalStatus(status))
        throw Failure{1, "run " + run["runId"].get<std::string>() + " has already ended (" + status + ")"};
    run["cancelledAtMs"] = nowMs();
}

// The raised counter lives in `state`, so the caller has to keep it or the next call returns the
// same id. Numbers beyond six digits make the id longer and are not cut.
std::string nextAuditRowId(json &state) {
    const std::int64_t number = state.value("nextAudit", 1);
    state["nextAudit"] = number + 1;
    char id[32];
    std::snprintf(id, sizeof id, "audit-%06lld", static_cast<long long>(number));
    return id;
}

// The reference points into the array in `state`, so changes reach the stored run, but adding or
// removing runs can invalidate it.
json &findRun(json &state, const std::string &runId) {
    for (auto &run : state["runs"]) {
        if (run["runId"] == runId)
            return run;
    }
    throw Failure{1, "run not found: " + runId};
}

json runScores(const json &run, const RunView &view) {
    json rows = json::array();
    if (view.summary["status"] != "finished")
        return rows;
    const std::string runId = run["runId"];
    for (const auto &task : view.tasks) {
        const std::string nodeId = task["nodeId"];
        // The gate is a decision and not work, so it gets no scores; each other finished task gets
        // one row per scorer.
        if (task["state"] != "finished" || nodeId == "review-gate")
            continue;
        for (const auto &scorer : scorers) {
            const std::string id = runId + ":" + nodeId + ":" + scorer.id;
            // One hash feeds the score, reason and latency through different bits. The score lies
            // between 0.55 and 0.99: a remainder of 7 gives 62 / 100 = 0.62.
            const std::uint64_t hash = stableHash(id);
            // Two decimals, so every reader prints the same number.
            const double score = static_cast<double>(55 + hash % 45) / 100.0;
            rows.push_back({{"id", id},
                            {"runId", runId},
                            {"nodeId", nodeId},
                            {"iteration", 0},
                            {"attempt", 1},
                            {"scorerId", scorer.id},
                            {"scorerName", scorer.name},
                            {"source", "llm-judge"},
                            {"score", score},
                            {"reason", reasons[(hash >> 8) % std::size(reasons)]},
                            {"latencyMs", 300 + static_cast<std::int64_t>((hash >> 16) % 1400)},
                            {"scoredAtMs", task["updatedAtMs"].get<std::int64_t>() + 200}});
        }
    }
    return rows;
}

// Does not look at the status, so asking only for finished runs is up to the caller. The shifts
// take different parts of one hash, so the figures do not move together; input tokens, for
// example, range from 6000 to 14999.
RunUsage runUsage(const json &run) {
    const std::uint64_t hash = stableHash(run["runId"].get<std::string>());
    RunUsage usage;
    usage.inputTokens = 6000 + static_cast<std::int64_t>(hash % 9000);
    usage.outputTokens = 1200 + static_cast<std::int64_t>((hash >> 12) % 2600);
    usage.cacheReadTokens = static_cast<std::int64_t>((hash >> 24) % 5000);
    usage.cacheWriteTokens = static_cast<std::int64_t>((hash >> 36) % 1200);
    usage.stepLatenciesMs = {900 + static_cast<std::int64_t>((hash >> 5) % 2400),
                             1400 + static_cast<std::int64_t>((hash >> 17) % 5200)};
    return usage;
}

} // namespace standin
