#pragma once
// The fake of the core's observability calls: each call takes the next
// scripted reply (a text, or a null buffer), records its arguments, and every
// buffer it hands out is tracked until freed, so a test sees a double free,
// a leak or a free of a foreign pointer.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace fakeobs {

struct RecordedEvent {
    std::int32_t level;
    std::string subsystem;
    std::string name;
    std::int64_t durationMs;
    std::optional<std::string> fields; // none: a null pointer
};

struct State {
    std::deque<std::optional<std::string>> drainReplies;   // none: a null buffer
    std::deque<std::optional<std::string>> metricsReplies; // none: a null buffer
    std::vector<std::uint64_t> drainCursors;
    std::vector<RecordedEvent> events;
    std::vector<std::pair<std::string, std::uint64_t>> counterAdds;
    std::vector<std::int32_t> minLevels;
    std::vector<char *> outstanding; // handed out, not freed
    int handedOut = 0;
    int freed = 0;
    std::vector<std::string> faults; // double or foreign frees, wrong lengths
};

State &state();
void reset();

} // namespace fakeobs
