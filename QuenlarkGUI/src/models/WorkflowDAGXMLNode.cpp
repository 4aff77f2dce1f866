/*
 * Reads a nested JSON tree into nodes held by value and writes it back. The public decode starts a
 * recursive helper at depth 1, and each child is decoded one level deeper with its own path, so an
 * error tells where in the tree it arose. The first failure anywhere abandons the whole tree;
 * props are the exception, since unusable ones are merely dropped.
 */
#include "models/WorkflowDAGXMLNode.h"

#include "foundation/KeyedContainer.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

std::expected<WorkflowDAGXMLNode, DecodingError> decodeAt(const nlohmann::json &json, const CodingPath &path,
                                                          int depth) {
    // Checked before anything is read, so recursion stays bounded by the limit: a chain of 256
    // nodes passes, and a 257th level fails.
    if (depth > WorkflowDAGXMLNode::maxDepth)
        return std::unexpected(DecodingError::dataCorrupted(path, "XML tree nested too deeply"));
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    WorkflowDAGXMLNode node;

    auto kind = c.decodeStringIfPresent("kind");
    if (!kind)
        return std::unexpected(kind.error());
    node.kind = kind->value_or(std::string());
    auto tag = c.decodeStringIfPresent("tag");
    if (!tag)
        return std::unexpected(tag.error());
    node.tag = std::move(*tag);

    // Props are kept only when every member is a string.
    if (const nlohmann::json *props = c.find("props"); props && props->is_object()) {
        for (auto it = props->begin(); it != props->end(); ++it) {
            if (!it.value().is_string()) {
                // Discards the members already copied: {"id": "a", "n": 1} gives no props at all,
                // not just "id".
                node.props.clear();
                break;
            }
            node.props.emplace(it.key(), it.value().get<std::string>());
        }
    }

    // A missing or null list leaves the node without children; any other value that is not an
    // array is an error. Past this test the find() result can be dereferenced.
    if (!c.isAbsentOrNull("children")) {
        const nlohmann::json &children = *c.find("children");
        const CodingPath childrenPath = c.pathFor("children");
        if (!children.is_array())
            return std::unexpected(DecodingError::typeMismatch(childrenPath, "Array", jsonTypeNameOf(children)));
        node.children.reserve(children.size());
        int position = 0;
        for (const nlohmann::json &child : children) {
            // The index goes into the error path, so a fault in the third child is reported at
            // index 2 under "children".
            auto decoded = decodeAt(child, appendingIndex(childrenPath, position++), depth + 1);
            if (!decoded)
                return std::unexpected(std::move(decoded.error()));
            node.children.push_back(std::move(*decoded));
        }
    }

    auto text = c.decodeStringIfPresent("text");
    if (!text)
        return std::unexpected(text.error());
    node.text = std::move(*text);
    return node;
}

} // namespace

std::expected<WorkflowDAGXMLNode, DecodingError> WorkflowDAGXMLNode::decode(const nlohmann::json &json,
                                                                            const CodingPath &path) {
    return decodeAt(json, path, 1);
}

nlohmann::json WorkflowDAGXMLNode::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["kind"] = kind;
    if (tag)
        out["tag"] = *tag;
    // Props and children are written even when empty, whereas tag and text appear only when set.
    out["props"] = props;
    nlohmann::json list = nlohmann::json::array();
    for (const WorkflowDAGXMLNode &child : children)
        list.push_back(child.encode());
    out["children"] = std::move(list);
    if (text)
        out["text"] = *text;
    return out;
}

} // namespace Quenlark
