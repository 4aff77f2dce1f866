#pragma once
// One event of the engine's all-runs stream as the run monitor reads it. Plain
// C++ over the stream's JSON text, so the reader stands alone (its fuzz target
// compiles it without the monitor and the gateway).

#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

// One event of the stream: "type" and "runId" required, "status" optional,
// the keys exactly so. (Not the runs list's RunStreamEvent: every type of the
// application has a name of its own, or one area's inline code would run on
// the other's layout.)
struct RunNotificationEvent {
    std::string type;
    std::string runId;
    std::optional<std::string> status;
    friend bool operator==(const RunNotificationEvent &, const RunNotificationEvent &) = default;
};

// A bare event, else the "event" (or, without it, the "data") of an envelope;
// none for empty text, other shapes and an empty run id.
std::optional<RunNotificationEvent> parseRunStreamEvent(std::string_view text);

} // namespace Quenlark
