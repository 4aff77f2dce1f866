/*
 * Turns the events a request carries into an event list, reads event-stream text piece by piece,
 * and interprets the resulting payloads. Text passes from feed(), which cuts it at line feeds, to
 * line(), which gathers one event's name and data, to flush(), which emits them as a JSON payload
 * at a blank line. The parser keeps unfinished lines and events between calls, so finish() has to
 * follow the last piece or a final event without its blank line is lost. Passing a bound is final
 * for that parser.
 */
#include "gateway/LocalEventStream.h"

#include "foundation/GatewayJson.h"
#include "foundation/JSONValue.h"
#include "foundation/LenientJSON.h"
#include "gateway/LocalCallArgs.h"

namespace Quenlark {

namespace {

// The result is a view into the caller's text and lives no longer than it.
std::string_view trimSpacesAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::expected<std::shared_ptr<EventStream>, CallError> openLocalEventStream(std::string_view method,
                                                                            std::string_view argsJSON) {
    auto args = parseLocalCallArgs(argsJSON);
    if (!args)
        return std::unexpected(args.error());
    const auto events = args->find("events");
    // An "events" array takes precedence over "sse"; an "events" value of another type is passed
    // over.
    if (events != args->end() && events->is_array()) {
        std::vector<Event> list;
        for (const auto &element : *events) {
            auto value = JSONValue::decode(element);
            // One element that cannot be decoded fails the whole opening, and the events listed
            // before it are dropped.
            if (!value)
                return std::unexpected(CallError::json(value.error().description()));
            list.push_back({Event::Tag::json, value->prettyPrintedString().value_or("null")});
        }
        // No end event is added, since the reading loop also finishes when next() gives nothing.
        return std::make_shared<EventStream>(std::move(list));
    }
    if (auto sse = argString(*args, "sse"))
        return std::make_shared<EventStream>(parseSSEEvents(*sse, eventStreamBounds(method)));
    return std::unexpected(QuenlarkError::notAvailable("Local stream " + std::string(method) +
                                                       " is unavailable without the Quenlark runtime"));
}

std::vector<Event> parseSSEEvents(std::string_view text, SSEStreamBounds bounds) {
    SSEStreamParser parser(bounds);
    std::vector<Event> events = parser.feed(text);
    for (auto &event : parser.finish())
        events.push_back(std::move(event));
    // Added after a `tooLarge` event too; the reading loop has already stopped by then.
    events.push_back({Event::Tag::end, {}});
    return events;
}

namespace {

// A buffer that held a large line or event is let go once it is done with,
// not kept at its largest for the rest of the stream.
constexpr std::size_t keptBufferBytes = 1024 * 1024;

void releaseLargeBuffer(std::string &buffer) {
    // clear() keeps the capacity, so only the swap with an empty string gives the memory back.
    if (buffer.capacity() > keptBufferBytes)
        std::string().swap(buffer);
    else
        buffer.clear();
}

} // namespace

SSEStreamBounds eventStreamBounds(std::string_view method) {
    if (method == "streamDevTools")
        return {64 * 1024 * 1024, 64 * 1024 * 1024};
    return {};
}

std::vector<Event> SSEStreamParser::feed(std::string_view bytes) {
    std::vector<Event> events;
    while (!bytes.empty() && !m_failed) {
        const auto newline = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, newline);
        // Without a line feed `piece` is all the remaining bytes, so an unfinished line is
        // measured too and cannot pile up over many calls. With a bound of 10 and 8 bytes held, a
        // piece of 2 passes and a piece of 3 fails.
        if (m_partialLine.size() + piece.size() > m_bounds.maxLineBytes) {
            fail("event stream line exceeds " + std::to_string(m_bounds.maxLineBytes) + " bytes", events);
            break;
        }
        bytes.remove_prefix(newline == std::string_view::npos ? bytes.size() : newline + 1);
        if (newline == std::string_view::npos) {
            m_partialLine.append(piece);
            break;
        }
        // A line that arrived whole is read where it lies.
        if (m_partialLine.empty()) {
            line(piece, events);
            continue;
        }
        m_partialLine.append(piece);
        line(m_partialLine, events);
        // Only after line() has returned, because it reads through a view of this buffer.
        releaseLargeBuffer(m_partialLine);
    }
    return events;
}

// Drops the half-read line and event. Events completed earlier in the same feed() stay in the
// list, ahead of the `tooLarge` one.
void SSEStreamParser::fail(const std::string &message, std::vector<Event> &events) {
    m_failed = true;
    std::string().swap(m_partialLine);
    std::string().swap(m_data);
    m_hasData = false;
    m_name.reset();
    m_eventBytes = 0;
    events.push_back({Event::Tag::tooLarge, message});
}

std::size_t SSEStreamParser::heldBytes() const {
    return m_partialLine.capacity() + m_data.capacity() + (m_name ? m_name->capacity() : 0);
}

std::vector<Event> SSEStreamParser::finish() {
    std::vector<Event> events;
    if (m_failed)
        return events;
    // With nothing held this acts as a blank line and emits the pending event, and the flush below
    // then finds nothing. With "data: x" held, this line only stores the data and the flush emits
    // it. If the line passes the bound, fail() has cleared the state and the flush adds nothing.
    line(m_partialLine, events);
    releaseLargeBuffer(m_partialLine);
    flush(events);
    return events;
}

void SSEStreamParser::line(std::string_view text, std::vector<Event> &events) {
    // Removing carriage returns lets CRLF text work: a line holding only "\r" counts as blank and
    // ends the event.
    while (!text.empty() && text.front() == '\r')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    // A later "event:" line replaces the earlier name, and lines with other prefixes are ignored.
    if (text.empty())
        flush(events);
    else if (text.starts_with("event:"))
        m_name = std::string(trimSpacesAndTabs(text.substr(6)));
    else if (text.starts_with("data:")) {
        const std::string_view data = trimSpacesAndTabs(text.substr(5));
        // The extra byte stands for the joining line feed: "data: ab" and "data: c" count 3 + 2 =
        // 5, while "ab\nc" takes 4.
        m_eventBytes += data.size() + 1;
        if (m_eventBytes > m_bounds.maxEventBytes) {
            fail("event stream event exceeds " + std::to_string(m_bounds.maxEventBytes) + " bytes", events);
            // fail() may have freed the buffer that `text` and `data` look into, so neither may be
            // read after it.
            return;
        }
        // Tested by the flag and not by an empty m_data, so an empty first data line still counts:
        // "data:" then "data: x" gives "\nx".
        if (m_hasData)
            m_data += '\n';
        m_data.append(data);
        m_hasData = true;
    }
}

void SSEStreamParser::flush(std::vector<Event> &events) {
    // Several blank lines in a row emit nothing. A name alone is enough for an event, with empty
    // data; data alone gives a null "event".
    if (!m_name && !m_hasData)
        return;
    nlohmann::json payload = {{"event", m_name ? nlohmann::json(*m_name) : nlohmann::json(nullptr)},
                              {"data", std::move(m_data)}};
    events.push_back({Event::Tag::json, writeJson(payload)});
    m_name.reset();
    // The string was moved into the payload, so it is set anew before the next event appends to
    // it.
    m_data = std::string();
    m_hasData = false;
    m_eventBytes = 0;
}

SSEEvent makeSSEEvent(const std::string &payload, const std::optional<std::string> &streamRunId) {
    SSEEvent result;
    std::optional<std::string> candidate;
    bool ownRunId = false;
    bool readable = false;
    if (auto parsed = parseJson(payload); parsed && parsed->is_object()) {
        readable = true;
        std::optional<std::string> fields[3];
        const char *keys[3] = {"event", "data", "runId"};
        for (int i = 0; i < 3; ++i) {
            const auto it = parsed->find(keys[i]);
            if (it == parsed->end() || it->is_null())
                continue;
            // One field of the wrong type makes the whole payload plain data:
            // {"event":"x","data":5} gives no event name and the full JSON text as data.
            if (!it->is_string()) {
                readable = false;
                break;
            }
            fields[i] = it->get<std::string>();
        }
        if (readable) {
            result.event = fields[0];
            // An object without "data" passes its whole text on, so the run id search below can
            // still look through it.
            result.data = fields[1] ? *fields[1] : payload;
            candidate = fields[2];
            ownRunId = fields[2].has_value();
        }
    }
    if (!readable) {
        result.event.reset();
        result.data = payload;
    }
    if (candidate) {
        if (auto loose = looseStringValue(nlohmann::json(*candidate)))
            result.runId = loose;
    }
    // The event's own data names its run before the stream does: a stream of
    // every run ("all-runs") is opened under no run of its own.
    if (!result.runId)
        result.runId = extractRunIdFromJSONText(result.data);
    // A payload that carried a "runId" of its own never takes the stream's id, even when no value
    // could be read from it.
    if (!result.runId && !ownRunId && streamRunId && *streamRunId != allRunsStreamId) {
        if (auto loose = looseStringValue(nlohmann::json(*streamRunId)))
            result.runId = loose;
    }
    return result;
}

// The pointer leads into `payload` and holds only while that lives unchanged.
// {"event":null,"data":"x"} gives "x"; a further key such as "runId" gives nullptr.
const std::string *eventStreamData(const nlohmann::json &payload) {
    if (!payload.is_object() || payload.contains("kind") || payload.contains("type"))
        return nullptr;
    const auto data = payload.find("data");
    if (data == payload.end() || !data->is_string())
        return nullptr;
    for (const auto &[key, value] : payload.items()) {
        if (key != "event" && key != "data")
            return nullptr;
    }
    return &data->get_ref<const std::string &>();
}

} // namespace Quenlark
