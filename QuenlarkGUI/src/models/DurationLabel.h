#pragma once
// durationLabel: the one text of an elapsed or waiting time every screen shows
// (run rows, approvals), so the same duration reads the same everywhere. Pure
// function, any thread.

#include <cstdint>
#include <string>

namespace Quenlark {

// A whole number of seconds as the screens show it: under a minute "42s";
// under an hour minutes with the rest of the seconds, dropped when zero
// ("5m 3s", "5m"); from an hour on hours and minutes, seconds dropped and the
// minutes always shown ("2h 0m", "26h 5m": no days). Negative durations (a
// clock that went back) count as 0.
std::string durationLabel(int64_t seconds);

} // namespace Quenlark
