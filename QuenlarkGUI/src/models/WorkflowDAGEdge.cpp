/*
 * Reads one edge from a pair, an arrow text or an object with one of many key spellings, and
 * writes it back as "from" and "to". Whichever form is used, both endpoints must be non-empty
 * after trimming, or decoding fails.
 */
#include "models/WorkflowDAGEdge.h"

#include "foundation/JSONValue.h"
#include "foundation/LenientJSON.h"
#include "foundation/UnicodeText.h"
#include "models/DAGScalarText.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

constexpr std::string_view kMissingEndpoints = "Workflow DAG edge must include both source and target node IDs";

// Strings and numbers are converted directly; every other type, null and booleans included, goes
// to workflowDAGEndpointText.
std::optional<std::string> endpointText(const nlohmann::json &value) {
    if (value.is_string() || value.is_number())
        return scalarTextOf(value);
    return workflowDAGEndpointText(value);
}

std::optional<std::pair<std::string, std::string>> splitAt(std::string_view text, std::string_view arrow) {
    // Splits at the first arrow only: "a -> b -> c" gives "a" and "b -> c".
    const size_t at = text.find(arrow);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view from = trimmedWhitespaceAndNewlines(text.substr(0, at));
    const std::string_view to = trimmedWhitespaceAndNewlines(text.substr(at + arrow.size()));
    if (from.empty() || to.empty())
        return std::nullopt;
    return std::pair<std::string, std::string>(from, to);
}

} // namespace

std::optional<std::pair<std::string, std::string>> parseEdgeText(std::string_view text) {
    if (auto pair = splitAt(text, "->"))
        return pair;
    // Also tried when "->" occurs but has a blank side.
    return splitAt(text, "=>");
}

std::expected<WorkflowDAGEdge, DecodingError> WorkflowDAGEdge::decode(const nlohmann::json &json,
                                                                      const CodingPath &path) {
    if (json.is_array()) {
        // Elements after the second are ignored. A pair or text that cannot be read falls through
        // to the type mismatch below.
        if (json.size() >= 2) {
            auto from = nonEmptyTrimmed(endpointText(json[0]));
            auto to = nonEmptyTrimmed(endpointText(json[1]));
            if (from && to)
                return WorkflowDAGEdge{std::move(*from), std::move(*to)};
        }
    } else if (json.is_string()) {
        if (auto pair = parseEdgeText(json.get_ref<const std::string &>()))
            return WorkflowDAGEdge{std::move(pair->first), std::move(pair->second)};
    }
    if (!json.is_object())
        return std::unexpected(DecodingError::typeMismatch(path, "a keyed container (object)", jsonTypeNameOf(json)));

    // Values without a text are passed over, but the first text found ends the search; trimming
    // happens afterwards, so a blank one is not replaced by a later key.
    auto firstEndpoint = [&](std::initializer_list<std::string_view> keys) -> std::optional<std::string> {
        for (std::string_view key : keys) {
            auto it = json.find(key);
            if (it == json.end())
                continue;
            if (auto text = endpointText(*it))
                return text;
        }
        return std::nullopt;
    };
    // The two key lists are independent, so {"source": "a", "dst": "b"} is a valid edge.
    auto from = nonEmptyTrimmed(
        firstEndpoint({"from", "source", "sourceId", "fromId", "fromNode", "from_node", "fromNodeId", "from_node_id",
                       "fromTaskId", "from_task_id", "start", "parent", "src", "tail", "u"}));
    auto to =
        nonEmptyTrimmed(firstEndpoint({"to", "target", "targetId", "toId", "toNode", "to_node", "toNodeId",
                                       "to_node_id", "toTaskId", "to_task_id", "end", "child", "dst", "head", "v"}));
    if (!from || !to)
        return std::unexpected(DecodingError::dataCorrupted(path, std::string(kMissingEndpoints)));
    return WorkflowDAGEdge{std::move(*from), std::move(*to)};
}

nlohmann::json WorkflowDAGEdge::encode() const { return nlohmann::json{{"from", from}, {"to", to}}; }

} // namespace Quenlark
