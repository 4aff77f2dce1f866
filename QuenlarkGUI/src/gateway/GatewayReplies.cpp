#include "gateway/GatewayReplies.h"

#include "gateway/LocalCallArgs.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

std::optional<std::string> runIdMember(const nlohmann::json &object) {
    for (const char *key : {"runId", "run_id", "id"}) {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null())
            continue;
        if (it->is_string())
            return it->get<std::string>();
        if (it->is_number_integer() || it->is_number_unsigned())
            return Quenlark::jsonNumberText(*it);
    }
    return std::nullopt;
}

std::expected<std::string, DecodingError> requiredString(const nlohmann::json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end())
        return std::unexpected(DecodingError::keyNotFound({CodingKey::key(key)}));
    if (it->is_null())
        return std::unexpected(DecodingError::valueNotFound({CodingKey::key(key)}, "String"));
    if (!it->is_string())
        return std::unexpected(DecodingError::typeMismatch({CodingKey::key(key)}, "String", jsonTypeNameOf(*it)));
    return it->get<std::string>();
}

} // namespace

std::expected<LaunchResult, DecodingError> LaunchResult::decode(const nlohmann::json &json) {
    if (!json.is_object())
        return std::unexpected(DecodingError::typeMismatch({}, "Dictionary", jsonTypeNameOf(json)));
    if (auto id = runIdMember(json))
        return LaunchResult{*id};
    if (const auto data = json.find("data"); data != json.end() && data->is_object()) {
        if (auto id = runIdMember(*data))
            return LaunchResult{*id};
    }
    return std::unexpected(DecodingError::keyNotFound({CodingKey::key("runId")}, "Expected run identifier"));
}

std::expected<QuickLaunchResponse, DecodingError> QuickLaunchResponse::decode(const nlohmann::json &json) {
    if (!json.is_object())
        return std::unexpected(DecodingError::typeMismatch({}, "Dictionary", jsonTypeNameOf(json)));
    QuickLaunchResponse response;
    const auto inputs = json.find("inputs");
    if (inputs == json.end() || !inputs->is_object())
        return std::unexpected(DecodingError::keyNotFound({CodingKey::key("inputs")}));
    for (const auto &[key, value] : inputs->items()) {
        auto decoded = JSONValue::decode(value, {CodingKey::key("inputs"), CodingKey::key(key)});
        if (!decoded)
            return std::unexpected(decoded.error());
        response.inputs.emplace(key, std::move(*decoded));
    }
    auto notes = requiredString(json, "notes");
    if (!notes)
        return std::unexpected(notes.error());
    auto parseRunId = requiredString(json, "parseRunId");
    if (!parseRunId)
        return std::unexpected(parseRunId.error());
    response.notes = std::move(*notes);
    response.parseRunId = std::move(*parseRunId);
    return response;
}

std::expected<WorkflowImports, DecodingError> WorkflowImports::decode(const nlohmann::json &json) {
    if (!json.is_object())
        return std::unexpected(DecodingError::typeMismatch({}, "Dictionary", jsonTypeNameOf(json)));
    WorkflowImports imports;
    for (auto [key, target] : {std::pair{"components", &imports.components}, std::pair{"prompts", &imports.prompts}}) {
        const auto list = json.find(key);
        if (list == json.end() || !list->is_array())
            return std::unexpected(DecodingError::keyNotFound({CodingKey::key(key)}));
        for (const auto &entry : *list) {
            if (!entry.is_object())
                return std::unexpected(
                    DecodingError::typeMismatch({CodingKey::key(key)}, "Dictionary", jsonTypeNameOf(entry)));
            auto name = requiredString(entry, "name");
            auto path = requiredString(entry, "path");
            if (!name)
                return std::unexpected(name.error());
            if (!path)
                return std::unexpected(path.error());
            target->push_back({std::move(*name), std::move(*path)});
        }
    }
    return imports;
}

} // namespace Quenlark
