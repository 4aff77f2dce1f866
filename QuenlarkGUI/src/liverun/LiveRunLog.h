#pragma once
// Where the live run pieces write their "ui" entries: a sink given by the
// host or the test, else the ui category logger.

#include "foundation/LogLevel.h"
#include "foundation/LogMetadata.h"

#include <functional>
#include <string_view>

namespace Quenlark {

using LiveRunLogSink = std::function<void(LogLevel, std::string_view, const LogMetadata &)>;

// Writes through `sink` when set, else to the ui category.
void liveRunLog(const LiveRunLogSink &sink, LogLevel level, std::string_view message, const LogMetadata &metadata);

} // namespace Quenlark
