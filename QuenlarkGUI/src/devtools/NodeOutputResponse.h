#pragma once
// The output of one node: its status, its output row, the partial row the
// engine reports while it works, and the schema of its output table. Also the
// provider interface through which the node inspector fetches it.

#include "foundation/DecodingError.h"
#include "foundation/JSONValue.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

enum class NodeOutputStatus { produced, pending, failed };
enum class OutputSchemaFieldType { string, number, boolean, object, array, null, unknown };

struct OutputSchemaFieldDescriptor {
    std::string name;
    OutputSchemaFieldType type = OutputSchemaFieldType::unknown;
    bool optional = false;
    bool nullable = false;
    std::optional<std::string> description;
    std::optional<std::vector<JSONValue>> enumValues;

    friend bool operator==(const OutputSchemaFieldDescriptor &, const OutputSchemaFieldDescriptor &) = default;
};

struct OutputSchemaDescriptor {
    std::vector<OutputSchemaFieldDescriptor> fields;
    friend bool operator==(const OutputSchemaDescriptor &, const OutputSchemaDescriptor &) = default;
};

struct NodeOutputResponse {
    NodeOutputStatus status = NodeOutputStatus::pending;
    std::optional<std::map<std::string, JSONValue>> row;
    std::optional<OutputSchemaDescriptor> schema;
    std::optional<std::map<std::string, JSONValue>> partial;

    static std::expected<NodeOutputResponse, DecodingError> decode(const nlohmann::json &json,
                                                                   const CodingPath &path = {});
    nlohmann::json encode() const;
    friend bool operator==(const NodeOutputResponse &, const NodeOutputResponse &) = default;
};

} // namespace Quenlark
