#pragma once
// The log call of the inspector's tab models: the category logger by default,
// a recording function in tests.

#include "foundation/LogCategory.h"
#include "foundation/LogLevel.h"
#include "foundation/LogMetadata.h"

#include <functional>
#include <string_view>

namespace Quenlark {

using InspectorLogSink = std::function<void(LogCategory, LogLevel, std::string_view, const LogMetadata &)>;

// Writes through CategoryLogger (ui and network; other categories go to ui).
void logToCategoryLogger(LogCategory category, LogLevel level, std::string_view message, const LogMetadata &metadata);

} // namespace Quenlark
