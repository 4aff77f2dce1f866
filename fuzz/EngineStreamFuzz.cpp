// The engine's event streams: event-stream text fed to the SSE parser in
// pieces (the first byte gives the piece size), each event's payload made
// into an SSEEvent, and its data read as a run-notification event.
#include "gateway/LocalEventStream.h"
#include "notifications/RunStreamEvent.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace Quenlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const std::size_t step = std::size_t(data[0]) + 1;
    const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
    SSEStreamParser parser;
    std::vector<Event> events;
    for (std::size_t at = 0; at < text.size(); at += step) {
        auto more = parser.feed(text.substr(at, std::min(step, text.size() - at)));
        events.insert(events.end(), more.begin(), more.end());
    }
    auto last = parser.finish();
    events.insert(events.end(), last.begin(), last.end());
    for (const Event &event : events) {
        if (event.tag != Event::Tag::json)
            continue;
        (void)makeSSEEvent(event.payload, std::string("run-1"));
        const auto payload = nlohmann::json::parse(event.payload, nullptr, false);
        if (const std::string *eventData = eventStreamData(payload))
            (void)parseRunStreamEvent(*eventData);
    }
    (void)parseRunStreamEvent(text);
    return 0;
}
