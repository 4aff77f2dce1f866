/*
 * Holds whether the jump succeeded along with optional details about it, and converts them from
 * and to JSON.
 */
#pragma once
// The result of rewinding a run to an earlier frame.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct DevToolsJumpResult {
    bool ok = false;
    // Empty means the reply did not give the number, which is not the same as 0; equality keeps
    // the two apart as well.
    std::optional<std::int64_t> newFrameNo;
    std::optional<std::int64_t> revertedSandboxes;
    std::optional<std::int64_t> deletedFrames;
    std::optional<std::int64_t> deletedAttempts;
    std::optional<std::int64_t> invalidatedDiffs;
    std::optional<std::int64_t> durationMs;
    std::optional<std::string> auditRowId;

    // Fails when "ok" is missing; the other fields may be absent.
    static std::expected<DevToolsJumpResult, DecodingError> decode(const nlohmann::json &json,
                                                                   const CodingPath &path = {});
    nlohmann::json encode() const;
    friend bool operator==(const DevToolsJumpResult &, const DevToolsJumpResult &) = default;
};

} // namespace Quenlark
