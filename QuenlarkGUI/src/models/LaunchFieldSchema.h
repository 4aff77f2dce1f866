#pragma once

// Launch fields from a workflow's JSON input schema, and the small readers
// the launch-field decoder shares with it: canonical type names, yes/no
// flags, labels, and the merge of declared fields with schema fields.
// Nothing here fails; what cannot be read is absent.

#include "foundation/JSONValue.h"
#include "models/WorkflowLaunchField.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

// Canonical launch type of a schema type text ("Integer" -> "number"); the
// seven types include "null"; absent for an empty or unknown text.
std::optional<std::string> normalizedLaunchFieldType(const std::optional<std::string_view> &text);
// Launch type of a value's kind ("boolean", "number", "string", "array",
// "object"); absent for null.
std::optional<std::string> jsonTypeName(const JSONValue &value);
std::optional<std::string> jsonTypeName(const JSONValue *value);
// Yes/no of a schema value: booleans, non-zero numbers, and the words
// true/1/yes/on and false/0/no/off (trimmed, any case).
std::optional<bool> launchFieldFlag(const JSONValue *value);
// "required", else "isRequired", else the negation of "optional" of an object.
std::optional<bool> launchFieldRequired(const JSONValue *schema);
// The trimmed, non-empty strings of an array.
std::set<std::string> requiredKeySet(const JSONValue *value);
// The property's "title", "label" or "name" (non-blank string, trimmed), else the key.
std::string launchFieldLabel(std::string_view key, const JSONValue *schema);

// Launch type of a "type" member: a type text, or a list of them (one
// distinct non-null type gives it, several give "json").
std::optional<std::string> launchTypeOfTypeValue(const JSONValue &value);
// Launch type of a schema, by its "type", combinators, shape keywords,
// "const", "enum", nested "schema" or "default".
std::optional<std::string> schemaValueType(const JSONValue &value);
// The default of a schema: its "default" (null included), else the first
// default among "anyOf"/"oneOf"/"allOf", else that of its nested "schema".
std::optional<JSONValue> schemaDefaultValue(const JSONValue *value);
// A default as launch-field text: a string as it is, null as absent, any other
// value as compact JSON with sorted keys (the empty text if writing fails).
std::optional<std::string> launchDefaultText(const std::optional<JSONValue> &value);

// One field per property of the schema's "properties" (else "shape"), in key
// order; a schema without properties is searched under "inputSchema",
// "input_schema", "schema" and "input", at most three levels below `depth` 0.
std::optional<std::vector<WorkflowLaunchField>> launchFieldsFromSchema(const JSONValue *schema, int depth = 0);

// Declared fields first, merged by key with the schema fields, then the
// schema fields not declared; an empty list counts as absent, and so does an
// empty result.
std::optional<std::vector<WorkflowLaunchField>>
mergeLaunchFields(const std::optional<std::vector<WorkflowLaunchField>> &explicitFields,
                  const std::optional<std::vector<WorkflowLaunchField>> &schemaFields);

} // namespace Quenlark
