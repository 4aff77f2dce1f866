/*
 * Turns JSON values into text for node references, table names and edge endpoints. A scalar is
 * converted directly, while an object is searched for the first usable member in a given key
 * order; the three workflowDAG functions differ just in that order. flexibleFieldText works one
 * level higher: it picks a field of an object and leaves values that are neither text nor number
 * to the reader it is given.
 */
#include "models/DAGScalarText.h"

#include "foundation/NumberText.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace Quenlark {

std::optional<std::string> scalarTextOf(const nlohmann::json &value) {
    switch (value.type()) {
    case nlohmann::json::value_t::boolean: return value.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
        const auto unsignedValue = value.get<std::uint64_t>();
        // Larger values go through double, which holds 53 significant bits, so their last digits
        // may change.
        if (unsignedValue <= static_cast<std::uint64_t>(INT64_MAX))
            return std::to_string(unsignedValue);
        return numberText(static_cast<double>(unsignedValue));
    }
    case nlohmann::json::value_t::number_float: return numberText(value.get<double>());
    case nlohmann::json::value_t::string: return value.get<std::string>();
    // Null, arrays and objects have no scalar text.
    default: return std::nullopt;
    }
}

std::optional<std::string> scalarOrMemberText(const nlohmann::json &value,
                                              std::initializer_list<std::string_view> keys) {
    if (!value.is_object())
        return scalarTextOf(value);
    for (std::string_view key : keys) {
        auto it = value.find(key);
        // Null and nested members are skipped, so a null "nodeId" beside an "id" of 7 gives "7".
        // An empty string is not skipped and ends the search.
        if (it == value.end() || !it->is_primitive() || it->is_null())
            continue;
        return scalarTextOf(*it);
    }
    return std::nullopt;
}

std::optional<std::string> workflowDAGNodeRefText(const nlohmann::json &value) {
    return scalarOrMemberText(value, {"nodeId", "node_id", "id", "taskId", "task_id", "name", "key"});
}

std::optional<std::string> workflowDAGTableText(const nlohmann::json &value) {
    return scalarOrMemberText(value, {"name", "table", "tableName", "table_name", "id", "key"});
}

std::optional<std::string> workflowDAGEndpointText(const nlohmann::json &value) {
    // Positions come last, so a name or id wins over them: an object with just "index" 2 gives "2"
    // here but nothing in workflowDAGNodeRefText.
    return scalarOrMemberText(value,
                              {"nodeId", "node_id", "id", "taskId", "task_id", "name", "key", "index", "ordinal"});
}

std::optional<std::string> flexibleFieldText(const nlohmann::json &object, std::initializer_list<std::string_view> keys,
                                             std::optional<std::string> (*objectReader)(const nlohmann::json &)) {
    if (!object.is_object())
        return std::nullopt;
    for (std::string_view key : keys) {
        auto it = object.find(key);
        if (it == object.end())
            continue;
        if (it->is_string() || it->is_number())
            return scalarTextOf(*it);
        // Called without a check, so objectReader must point to a function. When it finds no text,
        // the search moves on to the next key.
        if (auto text = objectReader(*it))
            return text;
    }
    return std::nullopt;
}

} // namespace Quenlark
