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
// over as soon as the blank line that ends it has arrived. A line, or an
// event's data, longer than its cap ends the reading with one error event
// ("event stream line exceeds N bytes"); what was held is let go and any
// later bytes are ignored.
class SSEStreamParser {
public:
    static constexpr std::size_t defaultMaxLineBytes = 4 * 1024 * 1024;
    static constexpr std::size_t defaultMaxEventBytes = 8 * 1024 * 1024;

    explicit SSEStreamParser(std::size_t maxLineBytes = defaultMaxLineBytes,
                             std::size_t maxEventBytes = defaultMaxEventBytes)
        : m_maxLineBytes(maxLineBytes), m_maxEventBytes(maxEventBytes) {}

    // The events that the new bytes complete.
    std::vector<Event> feed(std::string_view bytes);
    // At the end of the text: the last line and the event it completes.
    std::vector<Event> finish();
    // True once a cap was passed.
    bool failed() const { return m_failed; }

private:
    void line(std::string_view text, std::vector<Event> &events);
    void flush(std::vector<Event> &events);
    void fail(const std::string &message, std::vector<Event> &events);

    std::size_t m_maxLineBytes;
    std::size_t m_maxEventBytes;
    std::string m_partialLine;
    std::optional<std::string> m_name;
    std::vector<std::string> m_dataLines;
    std::size_t m_eventBytes = 0;
    bool m_failed = false;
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
