#pragma once
// ElapsedTimeFormatter: a number of seconds as the header's clock text,
// "04:07" below an hour and "01:02:03" from an hour on (hours unbounded).

#include "liverun/LiveRunLog.h"

#include <QString>

#include <chrono>
#include <cstdint>

namespace Quenlark {

struct ElapsedTimeFormatter {
    // A negative count logs a warning and reads "00:00".
    static QString format(std::int64_t seconds, const LiveRunLogSink &log = {});
    // The clock text from `startedAt` to `now`: whole seconds, truncated, and
    // a start in the future as 00:00 (without a warning).
    static QString since(std::chrono::system_clock::time_point startedAt, std::chrono::system_clock::time_point now);
};

} // namespace Quenlark
