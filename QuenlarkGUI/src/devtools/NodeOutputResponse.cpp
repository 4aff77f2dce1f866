/*
 * Converts a node's output between JSON and its structs: status, row, partial row and table
 * schema. decode() reads the parts in turn and returns the first error with its coding path,
 * handing each schema field to decodeField(). Status and field type are strict, so a name outside
 * their tables fails the whole response. The name tables serve both directions, through rawEnum()
 * for reading and nameOf() for writing.
 */
#include "devtools/NodeOutputResponse.h"

#include "foundation/KeyedContainer.h"

#include <nlohmann/json.hpp>

#include <array>

namespace Quenlark {

namespace {

template <typename T> using Decoded = std::expected<T, DecodingError>;

constexpr std::array<std::pair<NodeOutputStatus, std::string_view>, 3> statusNames = {
    {{NodeOutputStatus::produced, "produced"},
     {NodeOutputStatus::pending, "pending"},
     {NodeOutputStatus::failed, "failed"}}};
constexpr std::array<std::pair<OutputSchemaFieldType, std::string_view>, 7> typeNames = {{
    {OutputSchemaFieldType::string, "string"},
    {OutputSchemaFieldType::number, "number"},
    {OutputSchemaFieldType::boolean, "boolean"},
    {OutputSchemaFieldType::object, "object"},
    {OutputSchemaFieldType::array, "array"},
    {OutputSchemaFieldType::null, "null"},
    {OutputSchemaFieldType::unknown, "unknown"},
}};

// Looks the text up in the table and fails when it isn't there. The enum's unknown case is no
// fallback: it results only from the literal text "unknown".
template <typename Enum, std::size_t N>
Decoded<Enum> rawEnum(const KeyedContainer &c, std::string_view key,
                      const std::array<std::pair<Enum, std::string_view>, N> &names, std::string_view typeName) {
    auto text = c.decodeString(key);
    if (!text)
        return std::unexpected(text.error());
    for (const auto &[value, name] : names) {
        if (name == *text)
            return value;
    }
    return std::unexpected(DecodingError::dataCorrupted(c.pathFor(key), "Cannot initialize " + std::string(typeName) +
                                                                            " from invalid String value " + *text));
}

// The reverse lookup. The final "unknown" is reached only by a value that has no entry in the
// table.
template <typename Enum, std::size_t N>
std::string_view nameOf(Enum value, const std::array<std::pair<Enum, std::string_view>, N> &names) {
    for (const auto &[candidate, name] : names) {
        if (candidate == value)
            return name;
    }
    return "unknown";
}

// "row" and "partial": an object, or absent for a missing key or null.
Decoded<std::optional<std::map<std::string, JSONValue>>> rowAt(const KeyedContainer &c, std::string_view key) {
    auto value = c.decodeJSONValueIfPresent(key);
    if (!value)
        return std::unexpected(value.error());
    // The outer layer says whether decoding worked, the inner one whether there is a value. A
    // missing key is therefore a success holding nothing, not an error.
    if (!*value)
        return std::nullopt;
    if (const auto *object = (*value)->asObject())
        return *object;
    return std::unexpected(DecodingError(DecodingError::Kind::typeMismatch, c.pathFor(key),
                                         std::string(key) + " must decode to a JSON object or null"));
}

// Keeps absent and empty apart: no row becomes null, a row without columns becomes {}.
nlohmann::json encodeRow(const std::optional<std::map<std::string, JSONValue>> &row) {
    if (!row)
        return nullptr;
    nlohmann::json out = nlohmann::json::object();
    for (const auto &[key, value] : *row)
        out[key] = value.encode();
    return out;
}

// Name, type and both flags are required; description and enum may be missing. Any failure rejects
// the field, and with it the response.
Decoded<OutputSchemaFieldDescriptor> decodeField(const nlohmann::json &json, const CodingPath &path) {
    auto c = KeyedContainer::make(json, path);
    if (!c)
        return std::unexpected(c.error());
    OutputSchemaFieldDescriptor field;
    auto name = c->decodeString("name");
    if (!name)
        return std::unexpected(name.error());
    field.name = std::move(*name);
    auto type = rawEnum(*c, "type", typeNames, "OutputSchemaFieldType");
    if (!type)
        return std::unexpected(type.error());
    field.type = *type;
    auto optional = c->decodeBool("optional");
    if (!optional)
        return std::unexpected(optional.error());
    field.optional = *optional;
    auto nullable = c->decodeBool("nullable");
    if (!nullable)
        return std::unexpected(nullable.error());
    field.nullable = *nullable;
    auto description = c->decodeStringIfPresent("description");
    if (!description)
        return std::unexpected(description.error());
    field.description = std::move(*description);
    auto values = c->decodeJSONValueIfPresent("enum");
    if (!values)
        return std::unexpected(values.error());
    // Skipped when the key is missing or null, leaving enumValues unset. An empty array does set
    // it, to an empty list.
    if (*values) {
        const auto *array = (*values)->asArray();
        // find() can be dereferenced in the error below because a value was just decoded from this
        // key.
        if (!array)
            return std::unexpected(
                DecodingError::typeMismatch(c->pathFor("enum"), "Array", jsonTypeNameOf(*c->find("enum"))));
        field.enumValues = *array;
    }
    return field;
}

} // namespace

Decoded<NodeOutputResponse> NodeOutputResponse::decode(const nlohmann::json &json, const CodingPath &path) {
    auto c = KeyedContainer::make(json, path);
    if (!c)
        return std::unexpected(c.error());
    NodeOutputResponse response;
    auto status = rawEnum(*c, "status", statusNames, "NodeOutputStatus");
    if (!status)
        return std::unexpected(status.error());
    response.status = *status;
    auto row = rowAt(*c, "row");
    if (!row)
        return std::unexpected(row.error());
    response.row = std::move(*row);
    // A null schema counts as no schema. Once an object is given, its "fields" key is required and
    // must be an array, though it may be empty.
    if (!c->isAbsentOrNull("schema")) {
        auto schema = KeyedContainer::make(*c->find("schema"), c->pathFor("schema"));
        if (!schema)
            return std::unexpected(schema.error());
        const nlohmann::json *fields = schema->find("fields");
        const CodingPath fieldsPath = schema->pathFor("fields");
        if (!fields)
            return std::unexpected(DecodingError::keyNotFound(fieldsPath));
        if (!fields->is_array())
            return std::unexpected(DecodingError::typeMismatch(fieldsPath, "Array", jsonTypeNameOf(*fields)));
        OutputSchemaDescriptor descriptor;
        int position = 0;
        for (const auto &element : *fields) {
            // The running index puts the field's position in the path, so an error in the second
            // field points at index 1 of "fields".
            auto field = decodeField(element, appendingIndex(fieldsPath, position++));
            if (!field)
                return std::unexpected(field.error());
            descriptor.fields.push_back(std::move(*field));
        }
        // Set only after all fields have decoded, so a present schema is a complete one.
        response.schema = std::move(descriptor);
    }
    auto partial = rowAt(*c, "partial");
    if (!partial)
        return std::unexpected(partial.error());
    response.partial = std::move(*partial);
    return response;
}

// The schema key is left out when there is none, while row and partial are written even when
// absent, as null. decode() reads a missing key and null alike, so both forms come back as absent.
nlohmann::json NodeOutputResponse::encode() const {
    nlohmann::json out = {{"status", std::string(nameOf(status, statusNames))}};
    if (schema) {
        nlohmann::json fields = nlohmann::json::array();
        for (const auto &field : schema->fields) {
            nlohmann::json item = {{"name", field.name},
                                   {"type", std::string(nameOf(field.type, typeNames))},
                                   {"optional", field.optional},
                                   {"nullable", field.nullable}};
            // Optional parts of a field are omitted rather than written as null.
            if (field.description)
                item["description"] = *field.description;
            if (field.enumValues) {
                nlohmann::json values = nlohmann::json::array();
                for (const auto &value : *field.enumValues)
                    values.push_back(value.encode());
                item["enum"] = std::move(values);
            }
            fields.push_back(std::move(item));
        }
        out["schema"] = {{"fields", std::move(fields)}};
    }
    out["row"] = encodeRow(row);
    out["partial"] = encodeRow(partial);
    return out;
}

} // namespace Quenlark
