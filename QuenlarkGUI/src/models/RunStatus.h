#pragma once

// The state of a run. The wire text is what JSON holds and what equality and
// hashing go by; the label is the upper-case text of the status pills.
// Reading a status from engine JSON is never exact: see normalizing().

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <expected>
#include <optional>
#include <string_view>

namespace Quenlark {

enum class RunStatus {
    running,
    waitingApproval,
    waitingEvent,
    waitingTimer,
    finished,
    failed,
    cancelled,
    stale,
    orphaned,
    unknown,
};

namespace RunStatuses {

inline constexpr std::array<RunStatus, 10> allCases = {
    RunStatus::running,  RunStatus::waitingApproval, RunStatus::waitingEvent, RunStatus::waitingTimer,
    RunStatus::finished, RunStatus::failed,          RunStatus::cancelled,    RunStatus::stale,
    RunStatus::orphaned, RunStatus::unknown,
};

// The wire text ("waiting-approval").
std::string_view rawValue(RunStatus status);
// The display label ("APPROVAL").
std::string_view label(RunStatus status);
// Exact construction from a wire text; absent for any other text.
std::optional<RunStatus> fromRawValue(std::string_view text);
// The tolerant reading of any written form: trimmed ("-" and an em dash count
// as nothing), lower-cased, "_" and " " turned into "-", then looked up in the
// table of synonyms; anything else is `unknown`. Never fails.
RunStatus normalizing(const std::optional<std::string_view> &text);
// Reads one JSON string through normalizing(); any other JSON type (null
// included) is a type mismatch.
std::expected<RunStatus, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});

} // namespace RunStatuses

} // namespace Quenlark
