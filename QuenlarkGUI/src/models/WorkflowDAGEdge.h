#pragma once

// One edge of a workflow graph: the node ids of its tail (`from`) and head
// (`to`). Identity: from + "->" + to.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Quenlark {

struct WorkflowDAGEdge {
    std::string from;
    std::string to;

    std::string id() const { return from + "->" + to; }

    // Three forms, tried in order: a pair [from, to]; a text "a -> b" (or
    // "a => b"); an object with one of fifteen source and fifteen target keys.
    // Endpoints are trimmed and must be non-empty.
    static std::expected<WorkflowDAGEdge, DecodingError> decode(const nlohmann::json &json,
                                                                const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const WorkflowDAGEdge &, const WorkflowDAGEdge &) = default;
};

// Splits "a -> b" at the first "->", else at the first "=>"; both sides trimmed
// and non-empty.
std::optional<std::pair<std::string, std::string>> parseEdgeText(std::string_view text);

} // namespace Quenlark
