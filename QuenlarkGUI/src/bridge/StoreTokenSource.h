#pragma once
// StoreTokenSource: the sign-in side's current OAuth token as the core needs
// it. Called on the core's worker threads: answer at once from state the
// source keeps itself, never by waiting for the main thread.

#include <chrono>
#include <optional>
#include <string>

namespace Quenlark {

class StoreTokenSource {
public:
    virtual ~StoreTokenSource() = default;
    virtual std::optional<std::string> currentBearer() = 0;
    virtual std::optional<std::chrono::system_clock::time_point> currentExpiry() = 0;
};

} // namespace Quenlark
