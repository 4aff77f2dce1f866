#include "workflows/WorkflowLaunchForm.h"

#include "foundation/GatewayJson.h"
#include "foundation/NumberText.h"

#include <algorithm>
#include <cmath>

namespace Quenlark {

namespace {

// The text as typed, else the default; absent when neither exists.
std::optional<std::string> rawText(const WorkflowLaunchField &field, const LaunchInputs &inputs) {
    if (const auto it = inputs.find(field.key); it != inputs.end())
        return it->second;
    return field.defaultValue;
}

std::optional<double> finiteNumber(const std::string &text) {
    const auto value = parseDoubleText(text);
    if (!value || !parsesAsDouble(text) || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::expected<JSONValue, WorkflowLaunchInputError>
parseJSONLaunchInput(const std::string &text, const WorkflowLaunchField &field, LaunchFieldKind kind) {
    const std::string expected = kind == LaunchFieldKind::object  ? "a JSON object"
                                 : kind == LaunchFieldKind::array ? "a JSON array"
                                                                  : "valid JSON";
    const WorkflowLaunchInputError error{WorkflowLaunchInputError::Case::invalidJSON, field.name, expected};
    auto value = JSONValue::parse(text);
    if (!value)
        return std::unexpected(error);
    if (kind == LaunchFieldKind::object && !value->asObject())
        return std::unexpected(error);
    if (kind == LaunchFieldKind::array && !value->asArray())
        return std::unexpected(error);
    return *value;
}

} // namespace

LaunchFieldKind launchFieldKind(const std::optional<std::string> &type) {
    if (!type)
        return LaunchFieldKind::string;
    const std::string name = asciiLowered(asciiTrimmed(*type));
    if (name == "number" || name == "integer" || name == "int" || name == "float" || name == "double")
        return LaunchFieldKind::number;
    if (name == "boolean" || name == "bool")
        return LaunchFieldKind::boolean;
    if (name == "object")
        return LaunchFieldKind::object;
    if (name == "array" || name == "list")
        return LaunchFieldKind::array;
    if (name == "json")
        return LaunchFieldKind::json;
    return LaunchFieldKind::string;
}

std::string launchFieldKindBadge(LaunchFieldKind kind) {
    switch (kind) {
    case LaunchFieldKind::string: return "string";
    case LaunchFieldKind::number: return "number";
    case LaunchFieldKind::boolean: return "boolean";
    case LaunchFieldKind::object: return "object";
    case LaunchFieldKind::array: return "array";
    case LaunchFieldKind::json: return "json";
    }
    return "string";
}

std::string WorkflowLaunchInputError::message() const {
    switch (kind) {
    case Case::missingRequired: return field + " is required.";
    case Case::invalidNumber: return field + " must be a number. \"" + detail + "\" is not valid.";
    case Case::invalidJSON: return field + " must be " + detail + ".";
    }
    return {};
}

std::optional<WorkflowLaunchInputError> validateLaunchInput(const WorkflowLaunchField &field,
                                                            const LaunchInputs &inputs) {
    const std::string raw = rawText(field, inputs).value_or(std::string());
    const std::string text = asciiTrimmed(raw);
    const LaunchFieldKind kind = launchFieldKind(field.type);
    if (field.required && kind != LaunchFieldKind::boolean && text.empty())
        return WorkflowLaunchInputError{WorkflowLaunchInputError::Case::missingRequired, field.name, {}};
    if (text.empty())
        return std::nullopt;
    switch (kind) {
    case LaunchFieldKind::object:
    case LaunchFieldKind::array:
    case LaunchFieldKind::json: {
        auto value = parseJSONLaunchInput(text, field, kind);
        if (!value)
            return value.error();
        return std::nullopt;
    }
    case LaunchFieldKind::number:
        if (finiteNumber(text))
            return std::nullopt;
        return WorkflowLaunchInputError{WorkflowLaunchInputError::Case::invalidNumber, field.name, raw};
    case LaunchFieldKind::string:
    case LaunchFieldKind::boolean: return std::nullopt;
    }
    return std::nullopt;
}

LaunchErrors validateLaunchInputs(const std::vector<WorkflowLaunchField> &fields, const LaunchInputs &inputs) {
    LaunchErrors errors;
    for (const auto &field : fields)
        if (auto error = validateLaunchInput(field, inputs))
            errors[field.key] = error->message();
    return errors;
}

std::expected<std::map<std::string, JSONValue>, WorkflowLaunchInputError>
buildLaunchInputs(const std::vector<WorkflowLaunchField> &fields, const LaunchInputs &inputs) {
    std::map<std::string, JSONValue> out;
    const auto missing = [](const WorkflowLaunchField &field) {
        return WorkflowLaunchInputError{WorkflowLaunchInputError::Case::missingRequired, field.name, {}};
    };
    for (const auto &field : fields) {
        const LaunchFieldKind kind = launchFieldKind(field.type);
        const auto raw = rawText(field, inputs);
        const std::string text = raw ? asciiTrimmed(*raw) : std::string();
        if (kind == LaunchFieldKind::boolean) {
            if (raw)
                out[field.key] = JSONValue::boolean(launchBooleanValue(field, inputs));
            else if (field.required)
                out[field.key] = JSONValue::boolean(false);
            continue;
        }
        if (!raw || text.empty()) {
            if (field.required)
                return std::unexpected(missing(field));
            // An optional text typed into and cleared is sent empty.
            if (raw && kind == LaunchFieldKind::string)
                out[field.key] = JSONValue::string(*raw);
            continue;
        }
        switch (kind) {
        case LaunchFieldKind::string: out[field.key] = JSONValue::string(*raw); break;
        case LaunchFieldKind::number: {
            const auto value = finiteNumber(text);
            if (!value)
                return std::unexpected(
                    WorkflowLaunchInputError{WorkflowLaunchInputError::Case::invalidNumber, field.name, *raw});
            out[field.key] = JSONValue::number(*value);
            break;
        }
        default: {
            auto value = parseJSONLaunchInput(text, field, kind);
            if (!value)
                return std::unexpected(value.error());
            out[field.key] = std::move(*value);
        }
        }
    }
    return out;
}

void applyLaunchDefaults(const std::vector<WorkflowLaunchField> &fields, LaunchInputs &inputs, bool overwrite) {
    for (const auto &field : fields) {
        if (!field.defaultValue)
            continue;
        const auto it = inputs.find(field.key);
        if (overwrite || it == inputs.end() || it->second.empty())
            inputs[field.key] = *field.defaultValue;
    }
}

bool launchBooleanValue(const WorkflowLaunchField &field, const LaunchInputs &inputs) {
    const auto raw = rawText(field, inputs);
    if (!raw)
        return false;
    const std::string text = asciiLowered(asciiTrimmed(*raw));
    return text == "true" || text == "1" || text == "yes" || text == "on";
}

std::string launchFieldPlaceholder(const WorkflowLaunchField &field) {
    switch (launchFieldKind(field.type)) {
    case LaunchFieldKind::object: return "{}";
    case LaunchFieldKind::array: return "[]";
    case LaunchFieldKind::json: return "JSON value";
    default: return field.defaultValue.value_or("Enter " + field.name + "...");
    }
}

} // namespace Quenlark
