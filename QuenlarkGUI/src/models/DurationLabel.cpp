/*
 * Turns a second count into a short label by integer division, picking the format from the clamped
 * value: 3599 gives "59m 59s" and 3600 gives "1h 0m".
 */
#include "models/DurationLabel.h"

namespace Quenlark {

std::string durationLabel(int64_t seconds) {
    const int64_t s = seconds < 0 ? 0 : seconds;
    if (s < 60)
        return std::to_string(s) + "s";
    if (s >= 3600)
        return std::to_string(s / 3600) + "h " + std::to_string((s / 60) % 60) + "m";
    const int64_t minutes = s / 60;
    const int64_t rest = s % 60;
    if (rest > 0)
        return std::to_string(minutes) + "m " + std::to_string(rest) + "s";
    return std::to_string(minutes) + "m";
}

} // namespace Quenlark
