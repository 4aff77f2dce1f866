#pragma once

// A run together with its tasks, in the order received.

#include "foundation/DecodingError.h"
#include "models/RunSummary.h"
#include "models/RunTask.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <vector>

namespace Quenlark {

struct RunInspection {
    RunSummary run;
    std::vector<RunTask> tasks;

    // "run" is required; the tasks come from "tasks", else "steps", else none.
    // A run without a summary gets deriveNodeCounts of the tasks.
    static std::expected<RunInspection, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const RunInspection &, const RunInspection &) = default;
};

} // namespace Quenlark
