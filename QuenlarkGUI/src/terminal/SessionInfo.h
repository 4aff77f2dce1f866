#pragma once
// SessionInfo: one daemon session as the application sees it, read from the
// daemon's session-info object ("id" required; "state" "running" when absent;
// other members ignored; a member of the wrong type fails the whole value).

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace Quenlark {

struct SessionInfo {
    std::string id;
    std::optional<std::string> title;
    std::string state = "running";
    std::optional<std::int32_t> pid;
    std::optional<std::string> cwd;
    std::optional<std::uint16_t> rows;
    std::optional<std::uint16_t> cols;

    // The value, or why it does not fit.
    static std::optional<SessionInfo> decode(const nlohmann::json &json, std::string &error);
    nlohmann::json encode() const;

    friend bool operator==(const SessionInfo &, const SessionInfo &) = default;
};

} // namespace Quenlark
