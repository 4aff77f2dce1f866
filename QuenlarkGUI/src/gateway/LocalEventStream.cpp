#include "LocalEventStream.h"

#include "GatewayJson.h"
#include "JSONValue.h"
#include "LenientJSON.h"
#include "LocalCallArgs.h"

namespace Quenlark {

namespace {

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
    if (events != args->end() && events->is_array()) {
        std::vector<Event> list;
        for (const auto &element : *events) {
            auto value = JSONValue::decode(element);
            if (!value)
                return std::unexpected(CallError::json(value.error().description()));
            list.push_back({Event::Tag::json, value->prettyPrintedString().value_or("null")});
        }
        return std::make_shared<EventStream>(std::move(list));
    }
    if (auto sse = argString(*args, "sse"))
        return std::make_shared<EventStream>(parseSSEEvents(*sse));
    return std::unexpected(QuenlarkError::notAvailable("Local stream " + std::string(method) +
                                                       " is unavailable without the Quenlark runtime"));
}

std::vector<Event> parseSSEEvents(std::string_view text) {
    std::vector<Event> events;
    std::optional<std::string> name;
    std::vector<std::string> dataLines;
    auto flush = [&] {
        if (!name && dataLines.empty())
            return;
        std::string data;
        for (std::size_t i = 0; i < dataLines.size(); ++i) {
            if (i)
                data += '\n';
            data += dataLines[i];
        }
        nlohmann::json payload = {{"event", name ? nlohmann::json(*name) : nlohmann::json(nullptr)}, {"data", data}};
        events.push_back({Event::Tag::json, writeJson(payload)});
        name.reset();
        dataLines.clear();
    };
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto newline = text.find('\n', start);
        const auto end = newline == std::string_view::npos ? text.size() : newline;
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && line.front() == '\r')
            line.remove_prefix(1);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            flush();
        else if (line.starts_with("event:"))
            name = std::string(trimSpacesAndTabs(line.substr(6)));
        else if (line.starts_with("data:"))
            dataLines.emplace_back(trimSpacesAndTabs(line.substr(5)));
        if (newline == std::string_view::npos)
            break;
        start = newline + 1;
    }
    flush();
    events.push_back({Event::Tag::end, {}});
    return events;
}

SSEEvent makeSSEEvent(const std::string &payload, const std::optional<std::string> &streamRunId) {
    SSEEvent result;
    std::optional<std::string> candidate = streamRunId;
    bool readable = false;
    if (auto parsed = parseJson(payload); parsed && parsed->is_object()) {
        readable = true;
        std::optional<std::string> fields[3];
        const char *keys[3] = {"event", "data", "runId"};
        for (int i = 0; i < 3; ++i) {
            const auto it = parsed->find(keys[i]);
            if (it == parsed->end() || it->is_null())
                continue;
            if (!it->is_string()) {
                readable = false;
                break;
            }
            fields[i] = it->get<std::string>();
        }
        if (readable) {
            result.event = fields[0];
            result.data = fields[1] ? *fields[1] : payload;
            if (fields[2])
                candidate = fields[2];
        }
    }
    if (!readable) {
        result.event.reset();
        result.data = payload;
        candidate = streamRunId;
    }
    if (candidate) {
        if (auto loose = looseStringValue(nlohmann::json(*candidate)))
            result.runId = loose;
    }
    if (!result.runId)
        result.runId = extractRunIdFromJSONText(result.data);
    return result;
}

} // namespace Quenlark
