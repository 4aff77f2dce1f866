#pragma once

// One agent command-line tool as the engine's agent listing reports it. Read
// strictly: every key but "version" and "authExpired" is required and must
// have the JSON type of its field; there are no alternates. Identity: id.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

struct QuenlarkAgent {
    std::string id;
    std::string name;
    std::string command;
    std::string binaryPath;
    std::string status;
    bool hasAuth = false;
    bool hasAPIKey = false;
    bool usable = false;
    std::vector<std::string> roles;
    std::optional<std::string> version;
    std::optional<bool> authExpired;

    static std::expected<QuenlarkAgent, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const QuenlarkAgent &, const QuenlarkAgent &) = default;
};

// The agent binary for an engine name used by run-hijack records: "claude-code"
// and "claude" give "claude"; every other text (exact match) is unchanged.
std::string normalizedAgentEngine(std::string_view engine);

} // namespace Quenlark
