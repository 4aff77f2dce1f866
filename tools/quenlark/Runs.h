#pragma once
// The runs of the `quenlark` stand-in: the state file that holds them, and
// each run's tasks and summary computed from its stored times (a run moves on
// by itself, so no process stays behind), with the score rows and usage
// figures a finished run reports.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace standin {

inline constexpr const char *runStateFile = "quenlark-standin.json";

// How long the two working steps of a run take.
inline constexpr std::int64_t runPlanMs = 1500;
inline constexpr std::int64_t runImplementMs = 1500;
// The iterations of the forEach step, each an equal share of its time.
inline constexpr int runIterationCount = 3;

// The first state: no runs yet.
nlohmann::json seedRunState();

// A run's summary (the `ps` row) and tasks at time `now`.
struct RunView {
    nlohmann::json summary;
    nlohmann::json tasks;
};
// When a run stored with a "failingIteration" (a run whose implement step
// fails: its iteration of that number fails at its end, none after it runs)
// fails; none for other runs.
std::optional<std::int64_t> failingIterationEnd(const nlohmann::json &run, std::int64_t implementStart);

RunView viewRun(const nlohmann::json &run, std::int64_t now);

// The stored run with that id; Failure when there is none.
nlohmann::json &findRun(nlohmann::json &state, const std::string &runId);

// Records an approval decision ("approved" or "denied") on the run's node,
// which must be waiting for it; Failure otherwise.
void decideRun(nlohmann::json &run, const std::string &nodeId, const std::string &decision,
               const std::optional<std::string> &note);

// Cancels a run that has not ended; Failure otherwise.
void cancelRun(nlohmann::json &run);

// A fresh audit row id from the state's counter ("audit-000001", ...).
std::string nextAuditRowId(nlohmann::json &state);

// True for the states a run never leaves.
bool isTerminalStatus(const std::string &status);

// The score rows of a finished run's finished work steps (none otherwise).
nlohmann::json runScores(const nlohmann::json &run, const RunView &view);

// A stable number from a text (FNV-1a), for figures that must not change
// between calls.
std::uint64_t stableHash(const std::string &text);

// What a finished run used: tokens, cost and the latency of each work step.
struct RunUsage {
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t cacheReadTokens = 0;
    std::int64_t cacheWriteTokens = 0;
    std::vector<std::int64_t> stepLatenciesMs;
};
RunUsage runUsage(const nlohmann::json &run);

} // namespace standin
