/*
 * Derives launch fields from a JSON schema and joins them with declared ones.
 * launchFieldsFromSchema finds the object that holds the properties and turns each property into a
 * field through the label, default, type and required readers. Type inference and the default
 * search are recursive walks that carry a depth, and their public forms start it at 0.
 * mergeLaunchFields then combines a declared list with a schema list by key. The functions work on
 * their arguments alone, apart from one constant table of type names.
 */
#include "models/LaunchFieldSchema.h"

#include "foundation/LenientJSON.h"
#include "foundation/UnicodeText.h"

#include <algorithm>
#include <array>
#include <map>

namespace Quenlark {

namespace {

// Recursion guard for schema walks; decoded JSON values are never deeper.
constexpr int kMaxSchemaDepth = JSONValue::maxDepth;

// The distinct types other than "null" decide: one gives it, several "json".
std::optional<std::string> decideTypes(const std::vector<std::string> &names) {
    // Stays absent for an empty list or one of "null" alone. {"string", "null"} gives "string", so
    // a nullable type keeps its base type, while {"string", "number"} gives "json".
    std::optional<std::string> single;
    for (const std::string &name : names) {
        if (name == "null")
            continue;
        if (!single)
            single = name;
        else if (*single != name)
            return "json";
    }
    return single;
}

bool isNonEmptyObject(const JSONValue *value) { return value && value->asObject() && !value->asObject()->empty(); }

// Declared ahead because memberTypeName and schemaValueTypeAt call each other.
std::optional<std::string> schemaValueTypeAt(const JSONValue &value, int depth);

// One type name per enum member, "type" list element or combinator element.
std::optional<std::string> memberTypeName(const JSONValue &member, bool normalizeStrings, int depth) {
    switch (member.kind()) {
    case JSONValue::Kind::Bool: return "boolean";
    case JSONValue::Kind::Number: return "number";
    case JSONValue::Kind::String:
        // In a "type" list a string is a type name, so "integer" becomes "number" and an unknown
        // name is left out of the decision. In an "enum" the same text is a plain value and counts
        // as "string".
        if (normalizeStrings)
            return normalizedLaunchFieldType(std::string_view(*member.asString()));
        return "string";
    case JSONValue::Kind::Array: return "array";
    // An object member is read as a schema of its own, one level deeper. One that yields no type,
    // such as {}, still counts as "object".
    case JSONValue::Kind::Object: return schemaValueTypeAt(member, depth + 1).value_or("object");
    case JSONValue::Kind::Null: return "null";
    }
    return std::nullopt;
}

std::optional<std::string> decideMembers(const JSONValue::Array &members, bool normalizeStrings, int depth) {
    std::vector<std::string> names;
    for (const JSONValue &member : members) {
        if (auto name = memberTypeName(member, normalizeStrings, depth))
            names.push_back(std::move(*name));
    }
    return decideTypes(names);
}

std::optional<std::string> launchTypeOfTypeValueAt(const JSONValue &value, int depth) {
    if (const std::string *text = value.asString()) {
        auto type = normalizedLaunchFieldType(std::string_view(*text));
        // The type "null" says nothing about what to enter, so it is reported as absent, and
        // schemaValueTypeAt goes on to the other keywords.
        if (type == "null")
            return std::nullopt;
        return type;
    }
    if (const JSONValue::Array *list = value.asArray())
        return decideMembers(*list, true, depth);
    return std::nullopt;
}

std::optional<std::string> schemaValueTypeAt(const JSONValue &value, int depth) {
    // Past the limit a schema simply has no type. launchTypeOfTypeValueAt receives the depth
    // unchanged, because it descends only through memberTypeName, which adds one.
    if (depth > kMaxSchemaDepth)
        return std::nullopt;
    switch (value.kind()) {
    case JSONValue::Kind::Bool: return "boolean";
    case JSONValue::Kind::Number: return "number";
    // A bare string in the place of a schema is taken as a type name, so a property written as
    // "age": "integer" gives "number".
    case JSONValue::Kind::String: return launchTypeOfTypeValueAt(value, depth);
    case JSONValue::Kind::Null: return std::nullopt;
    // A list is decided by its elements: ["string", 5] has "string" and "number" and becomes
    // "json".
    case JSONValue::Kind::Array: {
        std::vector<std::string> names;
        for (const JSONValue &element : *value.asArray()) {
            if (auto name = schemaValueTypeAt(element, depth + 1))
                names.push_back(std::move(*name));
        }
        return decideTypes(names);
    }
    case JSONValue::Kind::Object: break;
    }
    // The other kinds have returned above, so asObject() is not null here.
    const JSONValue::Object &object = *value.asObject();
    if (object.empty())
        return std::nullopt;
    // From here on the order of the checks is their precedence. A "type" that cannot be read does
    // not end the search: {"type": "date", "enum": ["a", "b"]} passes this step and gets "string"
    // from the enum.
    if (const JSONValue *type = value.find("type")) {
        if (auto result = launchTypeOfTypeValueAt(*type, depth))
            return result;
    }
    // Each combinator is decided alone and the first one with a result wins. For [{"type":
    // "integer"}, {"type": "null"}] the second member yields nothing, so the result is "number".
    for (std::string_view combinator : {"anyOf", "oneOf", "allOf"}) {
        const JSONValue *members = value.find(combinator);
        if (!members || !members->asArray())
            continue;
        std::vector<std::string> names;
        for (const JSONValue &member : *members->asArray()) {
            if (auto name = schemaValueTypeAt(member, depth + 1))
                names.push_back(std::move(*name));
        }
        if (auto result = decideTypes(names))
            return result;
    }
    if (const JSONValue *properties = value.find("properties"); properties && properties->asObject())
        return "object";
    // The mere presence of the key is enough, whatever its value, whereas "properties" above must
    // be an object.
    if (value.find("additionalProperties"))
        return "object";
    if (value.find("items") || value.find("prefixItems"))
        return "array";
    if (const JSONValue *constant = value.find("const")) {
        // A null constant ends the search.
        return jsonTypeName(*constant);
    }
    // Enum members are values, hence false for normalizeStrings: ["a", null] gives "string", ["a",
    // 1] gives "json", and a list of nulls leaves the decision to the steps below.
    if (const JSONValue *members = value.find("enum"); members && members->asArray()) {
        if (auto result = decideMembers(*members->asArray(), false, depth))
            return result;
    }
    if (const JSONValue *nested = value.find("schema")) {
        if (auto result = schemaValueTypeAt(*nested, depth + 1))
            return result;
    }
    if (const JSONValue *defaultValue = value.find("default"))
        return jsonTypeName(*defaultValue);
    return std::nullopt;
}

std::optional<JSONValue> schemaDefaultValueAt(const JSONValue *value, int depth) {
    if (depth > kMaxSchemaDepth || !isNonEmptyObject(value))
        return std::nullopt;
    // A null default is returned as a value and ends the search, so no default from a combinator
    // can take its place. launchDefaultText later turns it into an absent text.
    if (const JSONValue *defaultValue = value->find("default"))
        return *defaultValue;
    for (std::string_view combinator : {"anyOf", "oneOf", "allOf"}) {
        const JSONValue *members = value->find(combinator);
        if (!members || !members->asArray())
            continue;
        // The search is depth first: a default nested deep in the first member is found before one
        // directly on the second.
        for (const JSONValue &member : *members->asArray()) {
            if (auto found = schemaDefaultValueAt(&member, depth + 1))
                return found;
        }
    }
    if (const JSONValue *nested = value->find("schema"))
        return schemaDefaultValueAt(nested, depth + 1);
    return std::nullopt;
}

WorkflowLaunchField fieldFromProperty(const std::string &key, const JSONValue &property,
                                      const std::set<std::string> &requiredKeys) {
    WorkflowLaunchField field;
    field.key = key;
    field.name = launchFieldLabel(key, &property);
    const std::optional<JSONValue> defaultValue = schemaDefaultValue(&property);
    field.type = schemaValueType(property);
    // The default can supply a type that schemaValueType did not. {"const": null, "default": 5}
    // stops there at the null constant without a type, and becomes "number" here.
    if (!field.type && defaultValue)
        field.type = jsonTypeName(*defaultValue);
    field.defaultValue = launchDefaultText(defaultValue);
    // Either source is enough. A property that says "required": false is still required when the
    // enclosing schema lists its key.
    field.required = launchFieldRequired(&property).value_or(false) || requiredKeys.contains(key);
    return field;
}

} // namespace

std::optional<std::string> normalizedLaunchFieldType(const std::optional<std::string_view> &text) {
    if (!text)
        return std::nullopt;
    const std::string key = lowercased(trimmedWhitespaceAndNewlines(*text));
    // Built once, on the first call. The views refer to string literals, which last as long as the
    // program, and the keys must be lower case because the looked-up text is lowercased first.
    static const std::map<std::string_view, std::string_view> kTypes = {
        {"string", "string"}, {"str", "string"},    {"text", "string"},   {"number", "number"},  {"integer", "number"},
        {"int", "number"},    {"float", "number"},  {"double", "number"}, {"decimal", "number"}, {"boolean", "boolean"},
        {"bool", "boolean"},  {"object", "object"}, {"record", "object"}, {"map", "object"},     {"array", "array"},
        {"list", "array"},    {"tuple", "array"},   {"set", "array"},     {"json", "json"},      {"any", "json"},
        {"unknown", "json"},  {"mixed", "json"},    {"null", "null"},     {"nil", "null"},
    };
    auto it = kTypes.find(key);
    if (it == kTypes.end())
        return std::nullopt;
    return std::string(it->second);
}

std::optional<std::string> jsonTypeName(const JSONValue &value) {
    switch (value.kind()) {
    case JSONValue::Kind::Bool: return "boolean";
    case JSONValue::Kind::Number: return "number";
    case JSONValue::Kind::String: return "string";
    case JSONValue::Kind::Array: return "array";
    case JSONValue::Kind::Object: return "object";
    case JSONValue::Kind::Null: break;
    }
    return std::nullopt;
}

std::optional<std::string> jsonTypeName(const JSONValue *value) { return value ? jsonTypeName(*value) : std::nullopt; }

std::optional<bool> launchFieldFlag(const JSONValue *value) {
    if (!value)
        return std::nullopt;
    if (const bool *flag = value->asBool())
        return *flag;
    // Negative and fractional numbers count as true as well. Among texts only "1" and "0" are read
    // as numbers, so "2" falls through to absent.
    if (const double *number = value->asNumber())
        return *number != 0;
    if (const std::string *text = value->asString()) {
        const std::string word = lowercased(trimmedWhitespaceAndNewlines(*text));
        if (word == "true" || word == "1" || word == "yes" || word == "on")
            return true;
        if (word == "false" || word == "0" || word == "no" || word == "off")
            return false;
    }
    // An unreadable value is absent and not false, which lets launchFieldRequired try its next
    // key.
    return std::nullopt;
}

std::optional<bool> launchFieldRequired(const JSONValue *schema) {
    if (!schema || !schema->asObject())
        return std::nullopt;
    // An object property may carry a "required" list for its own members. A list is not a flag, so
    // it is passed over and the next spelling is tried.
    if (auto required = launchFieldFlag(schema->find("required")))
        return required;
    if (auto required = launchFieldFlag(schema->find("isRequired")))
        return required;
    if (auto optional = launchFieldFlag(schema->find("optional")))
        return !*optional;
    return std::nullopt;
}

std::set<std::string> requiredKeySet(const JSONValue *value) {
    std::set<std::string> keys;
    if (!value || !value->asArray())
        return keys;
    for (const JSONValue &element : *value->asArray()) {
        if (const std::string *text = element.asString()) {
            const std::string_view trimmed = trimmedWhitespaceAndNewlines(*text);
            if (!trimmed.empty())
                keys.emplace(trimmed);
        }
    }
    return keys;
}

std::string launchFieldLabel(std::string_view key, const JSONValue *schema) {
    if (schema && schema->asObject()) {
        // A blank or non-text member does not stop the search: with "title" of spaces and "label"
        // of "Age" the result is "Age".
        for (std::string_view member : {"title", "label", "name"}) {
            const JSONValue *value = schema->find(member);
            if (!value || !value->asString())
                continue;
            const std::string_view trimmed = trimmedWhitespaceAndNewlines(*value->asString());
            if (!trimmed.empty())
                return std::string(trimmed);
        }
    }
    return std::string(key);
}

std::optional<std::string> launchTypeOfTypeValue(const JSONValue &value) { return launchTypeOfTypeValueAt(value, 0); }

std::optional<std::string> schemaValueType(const JSONValue &value) { return schemaValueTypeAt(value, 0); }

std::optional<JSONValue> schemaDefaultValue(const JSONValue *value) { return schemaDefaultValueAt(value, 0); }

std::optional<std::string> launchDefaultText(const std::optional<JSONValue> &value) {
    if (!value || value->isNull())
        return std::nullopt;
    if (const std::string *text = value->asString())
        return *text;
    return value->prettyPrintedString().value_or(std::string());
}

std::optional<std::vector<WorkflowLaunchField>> launchFieldsFromSchema(const JSONValue *schema, int depth) {
    // The depths 0 to 3 are searched, so nested references cannot lead the recursion further down.
    if (depth > 3 || !isNonEmptyObject(schema))
        return std::nullopt;
    const JSONValue *properties = schema->find("properties");
    // "shape" also steps in when "properties" exists but is not an object.
    if (!properties || !properties->asObject())
        properties = schema->find("shape");
    if (properties && properties->asObject()) {
        const std::set<std::string> requiredKeys = requiredKeySet(schema->find("required"));
        std::vector<WorkflowLaunchField> fields;
        // The sorted keys make the field order repeatable, and at() finds each key because the
        // keys come from the same object.
        for (const std::string &key : sortedKeys(*properties->asObject()))
            fields.push_back(fieldFromProperty(key, properties->asObject()->at(key), requiredKeys));
        // An empty "properties" ends the search here, so the nested members below are not tried.
        if (fields.empty())
            return std::nullopt;
        return fields;
    }
    for (std::string_view member : {"inputSchema", "input_schema", "schema", "input"}) {
        const JSONValue *nested = schema->find(member);
        if (!nested)
            continue;
        auto fields = launchFieldsFromSchema(nested, depth + 1);
        if (fields && !fields->empty())
            return fields;
    }
    return std::nullopt;
}

std::optional<std::vector<WorkflowLaunchField>>
mergeLaunchFields(const std::optional<std::vector<WorkflowLaunchField>> &explicitFields,
                  const std::optional<std::vector<WorkflowLaunchField>> &schemaFields) {
    const bool hasExplicit = explicitFields && !explicitFields->empty();
    const bool hasSchema = schemaFields && !schemaFields->empty();
    // With fields on one side only, that list is returned unchanged, repeated keys included.
    // Merging and removal of repeats happen only when both sides have fields.
    if (!hasExplicit)
        return hasSchema ? schemaFields : std::nullopt;
    if (!hasSchema)
        return explicitFields;

    // The map points into schemaFields, which outlives it and is not changed here. try_emplace
    // keeps the first field of a repeated key.
    std::map<std::string, const WorkflowLaunchField *> schemaByKey;
    for (const WorkflowLaunchField &field : *schemaFields)
        schemaByKey.try_emplace(field.key, &field);

    std::vector<WorkflowLaunchField> result;
    std::set<std::string> produced;
    for (const WorkflowLaunchField &declared : *explicitFields) {
        // insert() reports whether the key is new, so the first declared field of a key wins and
        // later ones are skipped.
        if (!produced.insert(declared.key).second)
            continue;
        auto it = schemaByKey.find(declared.key);
        if (it == schemaByKey.end()) {
            result.push_back(declared);
            continue;
        }
        const WorkflowLaunchField &derived = *it->second;
        WorkflowLaunchField merged = declared;
        // A name equal to the key is taken to mean that no label was given. A field "n" named "n"
        // takes the schema's "Count", but one named "Number" keeps its name.
        if (declared.name == declared.key && derived.name != derived.key)
            merged.name = derived.name;
        // The schema only fills gaps: a declared type or default is kept even where the schema
        // differs.
        if (!merged.type)
            merged.type = derived.type;
        if (!merged.defaultValue)
            merged.defaultValue = derived.defaultValue;
        merged.required = declared.required || derived.required;
        result.push_back(std::move(merged));
    }
    // The same set filters out the keys already written. Declared b, a with schema fields a, b, c
    // give b, a, c.
    for (const WorkflowLaunchField &derived : *schemaFields) {
        if (produced.insert(derived.key).second)
            result.push_back(derived);
    }
    if (result.empty())
        return std::nullopt;
    return result;
}

} // namespace Quenlark
