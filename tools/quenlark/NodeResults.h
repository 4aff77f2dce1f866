#pragma once
// What `quenlark output` and `quenlark diff` answer for one node of a
// stand-in run: the node's output row (produced once the node finished, a
// partial row while it runs) with the schema of its output table, and the
// file changes the node made, as a bundle of per-file patches. Computed from
// the run's stored times like its node tree.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace standin {

// {"status", "row", "schema", "partial"} of the node at `now`. Throws Failure
// for a node the run does not have or an iteration it never reaches.
// Adds what a task node of the tree carries besides its state and times: its
// prompt, its tool calls, its duration, its output row and diff summary once
// finished, its error and stack once failed.
void addTaskProps(nlohmann::json &props, const nlohmann::json &task);

nlohmann::json nodeOutputAt(const nlohmann::json &run, const std::string &nodeId, std::optional<std::int64_t> iteration,
                            std::int64_t now);

// {"seq", "baseRef", "patches"} of the node at `now` (no patches before it
// finished); the same failures.
nlohmann::json nodeDiffAt(const nlohmann::json &run, const std::string &nodeId, std::optional<std::int64_t> iteration,
                          std::int64_t now);

} // namespace standin
