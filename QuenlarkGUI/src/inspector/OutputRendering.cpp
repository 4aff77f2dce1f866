/*
 * Turns a node's output row and its optional schema into the field rows to display and the
 * diagnostics to report. outputContentKind picks the layout, and outputFieldRows then lists schema
 * fields in schema order, followed by leftover keys in sorted order. Field names are matched by
 * canonical equivalence, so differently composed spellings of one name count as the same field.
 * The resulting rows point into the output row, which must outlive them and stay unchanged.
 */
#include "inspector/OutputRendering.h"

#include "foundation/UnicodeText.h"

#include <algorithm>

namespace Quenlark {

namespace {

// An "é" stored as one code point matches an "e" followed by a combining accent.
bool namesField(const std::vector<OutputSchemaFieldDescriptor> &fields, const std::string &key) {
    return std::any_of(fields.begin(), fields.end(), [&](const OutputSchemaFieldDescriptor &field) {
        return canonicallyEquivalent(field.name, key);
    });
}

// The exact spelling wins; only if it is absent are the keys scanned for an equivalent one. Null
// means the field is absent, while a JSON null that is present still gives a pointer.
const JSONValue *entry(const OutputRow &row, const std::string &name) {
    const auto it = row.find(name);
    if (it != row.end())
        return &it->second;
    for (const auto &[key, value] : row) // a canonically equivalent spelling
        if (canonicallyEquivalent(key, name))
            return &value;
    return nullptr;
}

// Has three outcomes: none when the field lists no enum values, false when the value is absent or
// not listed, true when it equals one of them.
std::optional<bool> enumMatch(const OutputSchemaFieldDescriptor &field, const JSONValue *value) {
    if (!field.enumValues)
        return std::nullopt;
    if (!value)
        return false;
    return std::any_of(field.enumValues->begin(), field.enumValues->end(),
                       [&](const JSONValue &allowed) { return allowed == *value; });
}

} // namespace

// An empty row is not always empty content: if the schema has fields, the result is schemaOrdered,
// so that those fields can be shown as not produced.
OutputContentKind outputContentKind(const OutputRow &row, const std::optional<OutputSchemaDescriptor> &schema) {
    if (row.empty() && (!schema || schema->fields.empty()))
        return OutputContentKind::empty;
    return schema ? OutputContentKind::schemaOrdered : OutputContentKind::schemaMissing;
}

// Null fields mean there is no schema, so every key of the row is returned.
std::vector<std::string> outOfSchemaKeys(const OutputRow &row, const std::vector<OutputSchemaFieldDescriptor> *fields) {
    std::vector<std::string> keys;
    for (const auto &[key, value] : row)
        if (!fields || !namesField(*fields, key))
            keys.push_back(key);
    std::sort(keys.begin(), keys.end()); // UTF-8 byte order is code point order
    return keys;
}

std::string_view outputTypeLabel(OutputSchemaFieldType type) {
    switch (type) {
    case OutputSchemaFieldType::string: return "string";
    case OutputSchemaFieldType::number: return "number";
    case OutputSchemaFieldType::boolean: return "bool";
    case OutputSchemaFieldType::object: return "object";
    case OutputSchemaFieldType::array: return "array";
    case OutputSchemaFieldType::null: return "null";
    case OutputSchemaFieldType::unknown: return "unknown";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}

// ASCII letters, digits, "_" and "-" stay, and each other character becomes one hyphen: "user name
// é" gives "user-name--". Different names can share a slug, as "a b" and "a-b" do.
std::string outputFieldSlug(std::string_view name) {
    std::string slug;
    slug.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            const bool kept =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
            slug += kept ? static_cast<char>(c) : '-';
            ++i;
            continue;
        }
        // One hyphen per scalar: skip the continuation bytes.
        slug += '-';
        ++i;
        while (i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80)
            ++i;
    }
    return slug;
}

std::string OutputFieldRow::accessibilityLabel() const {
    return name + ", " + typeWord + (missing ? ", not produced" : "");
}

std::vector<OutputFieldRow> outputFieldRows(const OutputRow &row, const std::optional<OutputSchemaDescriptor> &schema) {
    std::vector<OutputFieldRow> rows;
    switch (outputContentKind(row, schema)) {
    case OutputContentKind::empty: break;
    case OutputContentKind::schemaOrdered:
        for (const auto &field : schema->fields) {
            OutputFieldRow out;
            out.name = field.name;
            out.typeWord = std::string(outputTypeLabel(field.type));
            if (field.description && !field.description->empty())
                out.description = field.description;
            out.value = entry(row, field.name);
            // An absent optional field is not missing, and neither is a required one whose value
            // is JSON null.
            out.missing = !field.optional && !out.value;
            out.enumMatches = enumMatch(field, out.value);
            rows.push_back(std::move(out));
        }
        // These keys were taken from the row itself, so the at() below cannot throw.
        for (const std::string &key : outOfSchemaKeys(row, &schema->fields))
            rows.push_back(
                {OutputFieldRow::Kind::outOfSchema, key, "unknown", std::nullopt, &row.at(key), false, std::nullopt});
        break;
    case OutputContentKind::schemaMissing:
        for (const auto &[key, value] : row) // a std::map: ascending code point order
            rows.push_back(
                {OutputFieldRow::Kind::schemaless, key, "unknown", std::nullopt, &value, false, std::nullopt});
        break;
    }
    return rows;
}

// Lists the out-of-schema keys first, then enum mismatches in schema order. Without a schema, each
// key of the row is reported as out of schema.
std::vector<OutputDiagnostic> outputDiagnostics(const OutputRow &row,
                                                const std::vector<OutputSchemaFieldDescriptor> *fields) {
    std::vector<OutputDiagnostic> out;
    for (const std::string &key : outOfSchemaKeys(row, fields))
        out.push_back({"Output row field out of schema", key});
    if (!fields || row.empty())
        return out;
    for (const auto &field : *fields) {
        const JSONValue *value = entry(row, field.name);
        // An absent value is no mismatch here, although enumMatch gives false for it. Testing
        // enumValues first also ensures that the dereferenced result holds a value.
        if (field.enumValues && value && !*enumMatch(field, value))
            out.push_back({"Output enum mismatch", field.name});
    }
    return out;
}

} // namespace Quenlark
