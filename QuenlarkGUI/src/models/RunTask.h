#pragma once

// One task node of a run, as the inspection of a run lists it. Identity:
// id() ("review" or, with an iteration, "review-2").

#include "foundation/DecodingError.h"
#include "models/RunSummary.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Quenlark {

struct RunTask {
    std::string nodeId; // never empty
    std::optional<std::string> label;
    std::optional<std::int64_t> iteration;
    std::string state = "pending"; // normalised, never empty
    std::optional<std::int64_t> lastAttempt;
    std::optional<std::int64_t> updatedAtMs;

    std::string id() const;

    static std::expected<RunTask, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const RunTask &, const RunTask &) = default;
};

// Splits a trailing ":<decimal integer>" off a raw node id when no iteration
// was given ("review:2" gives ("review", 2); "a:b:3" gives ("a:b", 3)).
std::pair<std::string, std::optional<std::int64_t>> splitNodeIdIteration(std::string rawId,
                                                                         std::optional<std::int64_t> iteration);

// A task state in its normal form: trimmed, lower-cased, "_" and " " as "-",
// synonyms of running, waiting-approval, finished and failed folded; "pending"
// when absent or empty.
std::string normalizeTaskState(const std::optional<std::string_view> &state);

// "total" = number of tasks, plus one count per task under its state.
NodeCounts deriveNodeCounts(const std::vector<RunTask> &tasks);

} // namespace Quenlark
