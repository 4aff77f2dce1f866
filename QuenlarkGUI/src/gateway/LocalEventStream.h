#pragma once
// The local stream opener: locally no engine pushes events, so a stream only
// replays the events its request carries ("events" as a JSON array, or "sse"
// as event-stream text) and otherwise fails as unavailable.

#include "CallError.h"
#include "QuenlarkEvent.h"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

std::expected<std::shared_ptr<EventStream>, CallError> openLocalEventStream(std::string_view method,
                                                                            std::string_view argsJSON);

// Event-stream text ("event:" and "data:" lines, blank-line separated) as json
// events, followed by one end event.
std::vector<Event> parseSSEEvents(std::string_view text);

// The SSEEvent of a json event's payload; the stream's run id is the fallback.
SSEEvent makeSSEEvent(const std::string &payload, const std::optional<std::string> &streamRunId);

} // namespace Quenlark
