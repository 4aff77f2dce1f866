#pragma once

// One input of a workflow's launch form. The type is reduced to the canonical
// launch types ("string", "number", "boolean", "object", "array", "json"); a
// default is kept as text (a text default as it is, any other as compact JSON).

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct WorkflowLaunchField {
    std::string name;                        // label shown for the input
    std::string key;                         // key in the launch inputs object; never empty
    std::optional<std::string> type;         // canonical type; absent when unknown
    std::optional<std::string> defaultValue; // written and read under "default"
    bool required = false;

    // Tolerant: the key falls back to the label keys, the type and default to
    // the field's own schema. Fails with key-not-found "Expected launch input
    // key" when no key can be found, and when a text key holds another type.
    static std::expected<WorkflowLaunchField, DecodingError> decode(const nlohmann::json &json,
                                                                    const CodingPath &path = {});
    // "name", "key", then "type" and "default" when present, then "required"
    // only when true.
    nlohmann::json encode() const;

    friend bool operator==(const WorkflowLaunchField &, const WorkflowLaunchField &) = default;
};

} // namespace Quenlark
