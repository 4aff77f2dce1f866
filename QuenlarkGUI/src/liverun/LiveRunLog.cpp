/*
 * Routes each log entry to exactly one place: a set sink replaces the ui category logger entirely.
 */
#include "liverun/LiveRunLog.h"

#include "foundation/CategoryLogger.h"

namespace Quenlark {

void liveRunLog(const LiveRunLogSink &sink, LogLevel level, std::string_view message, const LogMetadata &metadata) {
    if (sink)
        sink(level, message, metadata);
    else
        CategoryLogger::ui().log(level, message, metadata);
}

} // namespace Quenlark
