#pragma once
// QuenlarkCredentials: what the credentials provider answers when the core asks
// for a bearer token.

#include <chrono>
#include <optional>
#include <string>

namespace Quenlark {

struct QuenlarkCredentials {
    std::string bearer;
    // When the token expires; absent when unknown.
    std::optional<std::chrono::system_clock::time_point> expiresAt;
    std::optional<std::string> refreshToken;
};

} // namespace Quenlark
