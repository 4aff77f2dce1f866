/*
 * Builds one launch input from loosely shaped JSON and writes the reduced form back. The schema is
 * read first because the default, the type and the required flag can all fall back to it, and the
 * default comes before the type because its own JSON type is the last hint for that. Malformed key
 * or label texts end decoding with an error, while the other reads simply yield nothing and let
 * the next source try.
 */
#include "models/WorkflowLaunchField.h"

#include "foundation/KeyedContainer.h"
#include "foundation/LenientJSON.h"
#include "models/LaunchFieldSchema.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

std::optional<std::string> trimmed(const std::optional<std::string> &text) {
    if (!text)
        return std::nullopt;
    return nonEmptyTrimmed(std::string_view(*text));
}

// A JSONValue read that never fails: null, a missing key and input deeper
// than the reader's limit all give absent.
std::optional<JSONValue> lenientValue(const KeyedContainer &c, std::string_view key) {
    auto value = c.decodeJSONValueIfPresent(key);
    if (!value)
        return std::nullopt;
    return std::move(*value);
}

} // namespace

std::expected<WorkflowLaunchField, DecodingError> WorkflowLaunchField::decode(const nlohmann::json &json,
                                                                              const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;

    std::optional<JSONValue> schema;
    for (std::string_view key : {"schema", "inputSchema", "jsonSchema"}) {
        // The assignment is intended: the loop stops at the first key that holds a value, and
        // later spellings are ignored.
        if ((schema = lenientValue(c, key)))
            break;
    }

    auto keyText = c.decodeStringIfPresent("key");
    // "id" is consulted only when "key" is absent. A blank "key" does not lead here, and a failed
    // read skips this step and is returned below.
    if (keyText && !*keyText)
        keyText = c.decodeStringIfPresent("id");
    if (!keyText)
        return std::unexpected(keyText.error());

    std::optional<std::string> labels[3];
    const std::string_view labelKeys[3] = {"name", "label", "title"};
    // All three labels are read up front, so a wrongly typed "title" fails the field even when
    // "name" would have been enough.
    for (int i = 0; i < 3; ++i) {
        auto text = c.decodeStringIfPresent(labelKeys[i]);
        if (!text)
            return std::unexpected(text.error());
        labels[i] = std::move(*text);
    }

    WorkflowLaunchField field;
    // Within each group the first present key is chosen before trimming.
    std::optional<std::string> key = trimmed(*keyText);
    if (!key) {
        for (const auto &label : labels) {
            if (label) {
                key = trimmed(label);
                // Stops at the first label present, blank or not: without a key, a blank "name"
                // beside the label "Branch" ends in the key-not-found error.
                break;
            }
        }
    }
    if (!key)
        return std::unexpected(DecodingError::keyNotFound(c.pathFor("key"), "Expected launch input key"));
    field.key = std::move(*key);

    field.name = field.key;
    // Unlike the key search above, this one passes over blank labels: with key "b", a blank "name"
    // and the label "Branch", the shown name is "Branch". If no label has text, the key stays as
    // the name.
    for (const auto &label : labels) {
        if (auto text = trimmed(label)) {
            field.name = std::move(*text);
            break;
        }
    }

    std::optional<JSONValue> defaultValue = lenientValue(c, "default");
    if (!defaultValue)
        defaultValue = schemaDefaultValue(schema ? &*schema : nullptr);
    field.defaultValue = launchDefaultText(defaultValue);

    // An explicit type goes first, then the schema's, then the type of the default. A type value
    // that yields no launch type does not block the later sources.
    if (auto typeValue = lenientValue(c, "type"))
        field.type = launchTypeOfTypeValue(*typeValue);
    if (!field.type && schema)
        field.type = schemaValueType(*schema);
    if (!field.type && defaultValue)
        field.type = jsonTypeName(*defaultValue);

    std::optional<bool> required = decodeLenientBool(c, "required");
    if (!required)
        required = decodeLenientBool(c, "isRequired");
    if (!required) {
        // "optional" has the opposite sense, so true here gives required false. It counts only
        // when neither direct flag could be read, and the schema is asked last.
        if (auto optional = decodeLenientBool(c, "optional"))
            required = !*optional;
    }
    if (!required)
        required = launchFieldRequired(schema ? &*schema : nullptr);
    field.required = required.value_or(false);
    return field;
}

// The schema itself is not kept; only what decode() drew from it is written.
nlohmann::json WorkflowLaunchField::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["name"] = name;
    out["key"] = key;
    if (type)
        out["type"] = *type;
    if (defaultValue)
        out["default"] = *defaultValue;
    if (required)
        out["required"] = true;
    return out;
}

} // namespace Quenlark
