#pragma once
// The dev-tools view of a stand-in run: its node tree (a workflow root over a
// sequence of a parallel pair of tasks, the approval gate when the workflow
// has one, and a forEach whose iterations appear as they start), whose states
// follow the run's progress. Every moment at which some node changes is one
// recorded frame, numbered from 1; a frame's sequence number is its number.
// Everything is computed from the run's stored times, like the run itself.
//
// Also the run's chat transcript: per-node blocks (assistant messages in
// fragments, tool calls and results, standard-error noise) that become due as
// the nodes run.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// The moments (Unix ms) of the run's frames up to `now`, oldest first; frame
// n is element n - 1. Never empty: the run's start is frame 1.
std::vector<std::int64_t> frameInstants(const nlohmann::json &run, std::int64_t now);

// The run's node tree at time `at`.
nlohmann::json treeAt(const nlohmann::json &run, std::int64_t at);

// The run-state record at time `at` (heartbeats stamped `now`).
nlohmann::json runStateAt(const nlohmann::json &run, std::int64_t at, std::int64_t now);

// The snapshot object of frame `frameNo` (1-based, within `instants`).
nlohmann::json snapshotOfFrame(const nlohmann::json &run, const std::vector<std::int64_t> &instants,
                               std::int64_t frameNo, std::int64_t now);

// The delta operations that turn tree `from` into tree `to` (nodes matched by
// id), node by node in tree order: its changed props and task, the removal of
// children that left, then its children (new ones added whole).
nlohmann::json treeDiff(const nlohmann::json &from, const nlohmann::json &to);

// Moves the run back to the moment `at` and lets it run on from there: its
// clock restarts at `at`, decisions and a cancellation made later are dropped.
void rewindRunTo(nlohmann::json &run, std::int64_t at, std::int64_t now);

// The run's transcript blocks due by `now`, oldest first (chat-block objects).
nlohmann::json transcriptAt(const nlohmann::json &run, std::int64_t now);

// True when nothing in the run changes after `now` any more.
bool runHasSettled(const nlohmann::json &run, std::int64_t now);

} // namespace standin
