#pragma once

// One node of the rendered XML tree of a workflow ("element" nodes carry a tag
// such as "quenlark:task" and props such as "id"). The tree is owned by its
// root; children are held by value. Decoding stops at the depth limit for
// outside JSON and fails there instead of recursing further.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

struct WorkflowDAGXMLNode {
    std::string kind; // "element" for an element; empty when absent
    std::optional<std::string> tag;
    std::map<std::string, std::string> props; // empty unless an object of strings
    std::vector<WorkflowDAGXMLNode> children; // document order
    std::optional<std::string> text;

    // Deepest tree the decoder accepts (the root counts as depth 1).
    static constexpr int maxDepth = 256;

    static std::expected<WorkflowDAGXMLNode, DecodingError> decode(const nlohmann::json &json,
                                                                   const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const WorkflowDAGXMLNode &, const WorkflowDAGXMLNode &) = default;
};

} // namespace Quenlark
