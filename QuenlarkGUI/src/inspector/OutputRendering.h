#pragma once
// How the output tab lays out a produced output row: the schema's fields in
// the schema's order, then the row's keys the schema does not name; without
// a schema every key in ascending order. Each row's type word, slug,
// "not produced" and enumeration marks, and the warnings logged when the
// rows come on screen. Pure functions of the row and schema.

#include "devtools/NodeOutputResponse.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

using OutputRow = std::map<std::string, JSONValue>;

enum class OutputContentKind { empty, schemaOrdered, schemaMissing };
OutputContentKind outputContentKind(const OutputRow &row, const std::optional<OutputSchemaDescriptor> &schema);

// Keys of the row that no field names (names compare under canonical
// equivalence), in code point order.
std::vector<std::string> outOfSchemaKeys(const OutputRow &row, const std::vector<OutputSchemaFieldDescriptor> *fields);
std::string_view outputTypeLabel(OutputSchemaFieldType type);
// Every scalar other than an ASCII letter, digit, "_" or "-" as one "-".
std::string outputFieldSlug(std::string_view name);

struct OutputFieldRow {
    enum class Kind { schema, outOfSchema, schemaless };
    Kind kind = Kind::schema;
    std::string name;
    std::string typeWord;
    std::optional<std::string> description; // present and not empty
    const JSONValue *value = nullptr;       // none: not in the row
    bool missing = false;                   // a required field the row lacks
    std::optional<bool> enumMatches;        // a field with enumeration values

    std::string slug() const { return outputFieldSlug(name); }
    // "score, number" and ", not produced" for a missing field.
    std::string accessibilityLabel() const;
};
std::vector<OutputFieldRow> outputFieldRows(const OutputRow &row, const std::optional<OutputSchemaDescriptor> &schema);

struct OutputDiagnostic {
    std::string message; // "Output row field out of schema", "Output enum mismatch"
    std::string field;
    friend bool operator==(const OutputDiagnostic &, const OutputDiagnostic &) = default;
};
std::vector<OutputDiagnostic> outputDiagnostics(const OutputRow &row,
                                                const std::vector<OutputSchemaFieldDescriptor> *fields);

} // namespace Quenlark
