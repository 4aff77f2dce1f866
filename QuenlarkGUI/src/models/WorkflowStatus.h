#pragma once

// The lifecycle state of a workflow. Equality and hashing go by the raw text.
// Building from a raw text is exact; decoding engine JSON is tolerant.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <string_view>

namespace Quenlark {

enum class WorkflowStatus { draft, active, hot, archived, unknown };

namespace WorkflowStatuses {

std::string_view rawValue(WorkflowStatus status);
// Exact, case-sensitive match of the five raw texts.
std::optional<WorkflowStatus> fromRawValue(std::string_view text);
// One JSON string, trimmed and lower-cased, matched against the raw texts;
// any other text is `unknown`. A value that is not a string fails.
std::expected<WorkflowStatus, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});

} // namespace WorkflowStatuses

} // namespace Quenlark
