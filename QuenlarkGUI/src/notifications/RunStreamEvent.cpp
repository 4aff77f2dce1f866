#include "notifications/RunStreamEvent.h"

#include "foundation/GatewayJson.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

using nlohmann::json;

// Decodes {"type", "runId", "status"?} with the exact keys; none when a
// required key is missing or a value has the wrong type.
std::optional<RunNotificationEvent> decodeEvent(const json &value) {
    if (!value.is_object())
        return std::nullopt;
    const auto type = value.find("type");
    const auto runId = value.find("runId");
    if (type == value.end() || runId == value.end() || !type->is_string() || !runId->is_string())
        return std::nullopt;
    RunNotificationEvent event{type->get<std::string>(), runId->get<std::string>(), std::nullopt};
    if (const auto status = value.find("status"); status != value.end() && !status->is_null()) {
        if (!status->is_string())
            return std::nullopt;
        event.status = status->get<std::string>();
    }
    return event;
}

} // namespace

std::optional<RunNotificationEvent> parseRunStreamEvent(std::string_view text) {
    const std::string trimmed = asciiTrimmed(text);
    if (trimmed.empty())
        return std::nullopt;
    const json value = json::parse(trimmed, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    if (auto event = decodeEvent(value); event && !event->runId.empty())
        return event;
    if (!value.is_object())
        return std::nullopt;
    // An envelope: its "event", else its "data"; a member that is present
    // but not an event fails the envelope.
    std::optional<RunNotificationEvent> chosen;
    for (const char *key : {"event", "data"}) {
        const auto member = value.find(key);
        if (member == value.end() || member->is_null())
            continue;
        auto event = decodeEvent(*member);
        if (!event)
            return std::nullopt;
        if (!chosen)
            chosen = std::move(event);
    }
    if (!chosen || chosen->runId.empty())
        return std::nullopt;
    return chosen;
}

} // namespace Quenlark
