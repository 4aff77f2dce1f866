#pragma once

// One cron trigger of a workflow. Engine versions describe triggers with many
// key names, values nested in objects, numbers as text and times as text, so
// every read here is lenient and never fails; a trigger without an id of its
// own gets a stable "cron-<sha256>" id from its pattern and workflow path.
// The only content error is an id that resolves to the empty text (no id and
// a blank pattern and path). Identity: id.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

struct CronSchedule {
    std::string id;
    std::string pattern;
    std::string workflowPath;
    bool enabled = true;
    std::optional<std::int64_t> createdAtMs;
    std::optional<std::int64_t> lastRunAtMs;
    std::optional<std::int64_t> nextRunAtMs;
    std::optional<std::string> errorJson;

    static std::expected<CronSchedule, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    // "cron-" + SHA-256 hex of a versioned fingerprint of the trimmed pattern
    // and path; the empty text when both are blank.
    static std::string fallbackId(std::string_view pattern, std::string_view workflowPath);

    friend bool operator==(const CronSchedule &, const CronSchedule &) = default;
};

inline std::string cronFallbackId(std::string_view pattern, std::string_view workflowPath) {
    return CronSchedule::fallbackId(pattern, workflowPath);
}

} // namespace Quenlark
