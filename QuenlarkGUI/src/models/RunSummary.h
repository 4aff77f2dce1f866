#pragma once

// One run as the engine lists it (also the result of forking or replaying a
// run). Identity: runId, never empty. Decoded tolerantly from many key forms;
// written back with the first-named key of each field only.

#include "foundation/DecodingError.h"
#include "models/RunStatus.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

namespace Quenlark {

using NodeCounts = std::map<std::string, std::int64_t>;

struct RunSummary {
    std::string runId;
    std::optional<std::string> workflowName;
    std::optional<std::string> workflowPath;
    RunStatus status = RunStatus::unknown;
    std::optional<std::int64_t> startedAtMs;
    std::optional<std::int64_t> finishedAtMs;
    // Node counts by state; "total" holds the node count.
    std::optional<NodeCounts> summary;
    std::optional<std::string> errorJson;

    static std::expected<RunSummary, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    // Time from start to finish (or to `nowMs` while running), as durationLabel
    // gives it; the empty text without a start.
    std::string elapsedLabel(std::int64_t nowMs) const;
    std::string elapsedLabel() const;
    // Finished plus failed nodes: the "succeeded" count when present (even 0),
    // else "finished", plus "failed". Saturates instead of overflowing.
    std::int64_t completedNodeCount() const;
    // completedNodeCount / "total"; 0 without a positive total.
    double progress() const;
    // "failed" / "total"; 0 without a positive total.
    double failureRatio() const;

    friend bool operator==(const RunSummary &, const RunSummary &) = default;
};

// Reads the run summary's node counts under `key`: an object of integers; else
// an object of texts, keeping the decimal integers; else an object of numbers,
// truncated toward zero (values outside the signed 64-bit range dropped).
// Absent when none of the three forms fits. Never fails.
std::optional<NodeCounts> decodeLenientCountMap(const nlohmann::json &object, std::string_view key);

} // namespace Quenlark
