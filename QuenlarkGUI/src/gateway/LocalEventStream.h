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

// How long a line and an event's data of one stream may grow.
struct SSEStreamBounds {
    std::size_t maxLineBytes = 4 * 1024 * 1024;
    std::size_t maxEventBytes = 8 * 1024 * 1024;
};

// The bounds of a stream method's family. A dev-tools stream sends a run's
// whole tree as one snapshot line (about 150 bytes a node), so its bound is
// the one of the largest replies, 64 MiB; every other stream keeps 4 MiB a
// line and 8 MiB an event.
SSEStreamBounds eventStreamBounds(std::string_view method);

// The same reading for text that arrives in pieces: each event is handed
// over as soon as the blank line that ends it has arrived. A line, or an
// event's data, longer than its bound ends the reading with one `tooLarge`
// event ("event stream line exceeds N bytes"); what was held is let go and
// any later bytes are ignored. An event's data lines are joined as they
// arrive, so what is held stays what was counted (an empty data line costs
// its one joining byte, not a string of its own).
class SSEStreamParser {
public:
    static constexpr std::size_t defaultMaxLineBytes = SSEStreamBounds{}.maxLineBytes;
    static constexpr std::size_t defaultMaxEventBytes = SSEStreamBounds{}.maxEventBytes;

    explicit SSEStreamParser(SSEStreamBounds bounds = {}) : m_bounds(bounds) {}
    SSEStreamParser(std::size_t maxLineBytes, std::size_t maxEventBytes) : m_bounds{maxLineBytes, maxEventBytes} {}

    // The events that the new bytes complete.
    std::vector<Event> feed(std::string_view bytes);
    // At the end of the text: the last line and the event it completes.
    std::vector<Event> finish();
    // True once a bound was passed.
    bool failed() const { return m_failed; }
    // The bytes the parser holds between events (its buffers' capacity).
    std::size_t heldBytes() const;

private:
    void line(std::string_view text, std::vector<Event> &events);
    void flush(std::vector<Event> &events);
    void fail(const std::string &message, std::vector<Event> &events);

    SSEStreamBounds m_bounds;
    std::string m_partialLine;
    std::optional<std::string> m_name;
    std::string m_data; // the data lines so far, joined by line feeds
    bool m_hasData = false;
    std::size_t m_eventBytes = 0;
    bool m_failed = false;
};

// Event-stream text ("event:" and "data:" lines, blank-line separated) as json
// events, followed by one end event.
std::vector<Event> parseSSEEvents(std::string_view text, SSEStreamBounds bounds = {});

// The run id of the stream that follows every run.
inline constexpr std::string_view allRunsStreamId = "all-runs";

// The SSEEvent of a json event's payload. Its run id: the payload's own, else
// the one its data names, else the stream's (never "all-runs").
SSEEvent makeSSEEvent(const std::string &payload, const std::optional<std::string> &streamRunId);

// The data text of an event read from event-stream text ({"event", "data"}
// and nothing else), or nullptr for any other payload.
const std::string *eventStreamData(const nlohmann::json &payload);

} // namespace Quenlark
