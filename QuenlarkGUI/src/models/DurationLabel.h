#pragma once

#include <cstdint>
#include <string>

namespace Quenlark {

// A whole number of seconds as the screens show it: "42s", "5m 3s", "5m",
// "2h 0m". Negative durations count as 0.
std::string durationLabel(int64_t seconds);

} // namespace Quenlark
