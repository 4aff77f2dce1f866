#pragma once
// The diagnostics document the debug panel copies: the state snapshot's rows
// and the telemetry metrics as one JSON object, keys sorted at every level,
// indented, 64-bit numbers written exactly. Pure.

#include "diagnostics/DevTelemetryValues.h"
#include "diagnostics/DeveloperDebugSnapshot.h"

#include <optional>
#include <string>

namespace Quenlark {

// The document's text; none when it cannot be written (text that is not UTF-8).
std::optional<std::string> diagnosticsDocumentText(const DeveloperDebugSnapshot &snapshot,
                                                   const DevTelemetrySnapshot &telemetry);

} // namespace Quenlark
