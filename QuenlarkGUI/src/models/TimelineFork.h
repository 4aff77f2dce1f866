#pragma once

// One fork made from a run snapshot: the new run and its optional label and
// description. Strict; "runId" is required.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct TimelineFork {
    std::string runId;
    std::optional<std::string> branchLabel;
    std::optional<std::string> forkDescription;

    static std::expected<TimelineFork, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const TimelineFork &, const TimelineFork &) = default;
};

} // namespace Quenlark
