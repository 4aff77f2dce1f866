#pragma once
// The local stream opener: locally no engine pushes events, so a stream only
// replays the events its request carries ("events" as a JSON array, or "sse"
// as event-stream text) and otherwise fails as unavailable.

#include "gateway/CallError.h"
#include "gateway/QuenlarkEvent.h"

#include <nlohmann/json_fwd.hpp>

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

// The same reading for text that arrives in pieces: each event is handed
// over as soon as the blank line that ends it has arrived.
class SSEStreamParser {
public:
    // The events that the new bytes complete.
    std::vector<Event> feed(std::string_view bytes);
    // At the end of the text: the last line and the event it completes.
    std::vector<Event> finish();

private:
    void line(std::string_view text, std::vector<Event> &events);
    void flush(std::vector<Event> &events);

    std::string m_partialLine;
    std::optional<std::string> m_name;
    std::vector<std::string> m_dataLines;
};

// The run id of the stream that follows every run.
inline constexpr std::string_view allRunsStreamId = "all-runs";

// The SSEEvent of a json event's payload. Its run id: the payload's own, else
// the one its data names, else the stream's (never "all-runs").
SSEEvent makeSSEEvent(const std::string &payload, const std::optional<std::string> &streamRunId);

// The data text of an event read from event-stream text ({"event", "data"}
// and nothing else), or nullptr for any other payload.
const std::string *eventStreamData(const nlohmann::json &payload);

} // namespace Quenlark
