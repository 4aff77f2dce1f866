#pragma once
// The values of a local event stream: one event (a tag and a payload text),
// the stream (a fixed list and a read position, or a live source that
// overrides next()) and the event value that the run-event and chat streams
// yield. A stream is read by one reader at a time.

#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

struct Event {
    // none: nothing yet (the reader waits, see EventStream); json: one event
    // object's JSON text; end: the stream is complete; error: the stream
    // failed, the payload is the message; unreachable: the stream's engine
    // could not be reached or was lost, the payload is the message;
    // tooLarge: a line or event passed the stream's bound, the payload is
    // the message (reading it again would fail the same way).
    enum class Tag { none, json, end, error, unreachable, tooLarge };
    Tag tag = Tag::none;
    std::string payload;

    friend bool operator==(const Event &, const Event &) = default;
};

class EventStream {
public:
    // A descriptor to wait on: for reading, or for writing when `write`.
    struct WakeDescriptor {
        int fd = -1;
        bool write = false;
        friend bool operator==(const WakeDescriptor &, const WakeDescriptor &) = default;
    };

    explicit EventStream(std::vector<Event> events) : m_events(std::move(events)) {}
    virtual ~EventStream() = default;
    EventStream(const EventStream &) = delete;
    EventStream &operator=(const EventStream &) = delete;

    const std::vector<Event> &events() const { return m_events; }
    std::size_t index() const { return m_index; }
    // The next event and the position advanced past it; absent at the end. A
    // live source answers at once: `none` while nothing new has arrived.
    virtual std::optional<Event> next() {
        if (m_index >= m_events.size())
            return std::nullopt;
        return m_events[m_index++];
    }
    // After a `none`: the descriptors whose readiness may bring the next
    // event, valid until next() is called again. Empty: look again after a
    // short pause (a fixed list, or a live source between its states).
    virtual std::vector<WakeDescriptor> wakeDescriptors() { return {}; }

private:
    std::vector<Event> m_events;
    std::size_t m_index = 0;
};

// One event of the run-event and chat streams.
struct SSEEvent {
    std::optional<std::string> event;
    std::string data;
    std::optional<std::string> runId;

    friend bool operator==(const SSEEvent &, const SSEEvent &) = default;
};

} // namespace Quenlark
