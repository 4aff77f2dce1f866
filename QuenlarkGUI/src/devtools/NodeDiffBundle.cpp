/*
 * Converts a node's file diff between JSON and its structs. Decoding goes key by key and stops at
 * the first error, which carries the coding path of the offending value; the bundle passes each
 * patch an indexed path for this. Operation names go through one table in both directions.
 * Optional fields that are unset are left out when encoding.
 */
#include "devtools/NodeDiffBundle.h"

#include "foundation/KeyedContainer.h"

#include <nlohmann/json.hpp>

#include <array>

namespace Quenlark {

namespace {

// The wire names ("delete" is a keyword here, so the case is `remove`).
constexpr std::array<std::pair<NodeDiffPatch::Operation, std::string_view>, 5> operationNames = {{
    {NodeDiffPatch::Operation::add, "add"},
    {NodeDiffPatch::Operation::modify, "modify"},
    {NodeDiffPatch::Operation::remove, "delete"},
    {NodeDiffPatch::Operation::rename, "rename"},
    {NodeDiffPatch::Operation::unknown, "unknown"},
}};

} // namespace

// An old path that is empty or equal to the new one doesn't count as a rename. From "a.txt" to
// "b.txt" the id is "a.txt->b.txt".
std::string NodeDiffPatch::id() const {
    if (oldPath && !oldPath->empty() && *oldPath != path)
        return *oldPath + "->" + path;
    return path;
}

bool NodeDiffPatch::isBinary() const {
    // Without separate binary content, the diff text is searched for the markers git writes in
    // place of a textual patch.
    return binaryContent.has_value() || diff.find("GIT binary patch") != std::string::npos ||
           diff.find("Binary files ") != std::string::npos;
}

std::expected<NodeDiffPatch, DecodingError> NodeDiffPatch::decode(const nlohmann::json &json, const CodingPath &path) {
    auto c = KeyedContainer::make(json, path);
    if (!c)
        return std::unexpected(c.error());
    NodeDiffPatch patch;
    auto filePath = c->decodeString("path");
    if (!filePath)
        return std::unexpected(filePath.error());
    patch.path = std::move(*filePath);
    auto oldPath = c->decodeStringIfPresent("oldPath");
    if (!oldPath)
        return std::unexpected(oldPath.error());
    patch.oldPath = std::move(*oldPath);
    auto operation = c->decodeString("operation");
    if (!operation)
        return std::unexpected(operation.error());
    // An unlisted name isn't an error: the patch keeps its default, unknown. A later encode() then
    // writes "unknown", so the received word is not preserved.
    for (const auto &[value, name] : operationNames) {
        if (name == *operation)
            patch.operation = value;
    }
    auto diff = c->decodeString("diff");
    if (!diff)
        return std::unexpected(diff.error());
    patch.diff = std::move(*diff);
    auto binary = c->decodeStringIfPresent("binaryContent");
    if (!binary)
        return std::unexpected(binary.error());
    patch.binaryContent = std::move(*binary);
    return patch;
}

nlohmann::json NodeDiffPatch::encode() const {
    // Stands if the value matches no table entry, so the key is written with a name in any case.
    std::string_view name = "unknown";
    for (const auto &[value, text] : operationNames) {
        if (value == operation)
            name = text;
    }
    nlohmann::json out = {{"path", path}, {"operation", std::string(name)}, {"diff", diff}};
    if (oldPath)
        out["oldPath"] = *oldPath;
    if (binaryContent)
        out["binaryContent"] = *binaryContent;
    return out;
}

std::expected<NodeDiffBundle, DecodingError> NodeDiffBundle::decode(const nlohmann::json &json,
                                                                    const CodingPath &path) {
    auto c = KeyedContainer::make(json, path);
    if (!c)
        return std::unexpected(c.error());
    NodeDiffBundle bundle;
    auto seq = c->decodeInt64("seq");
    if (!seq)
        return std::unexpected(seq.error());
    bundle.seq = *seq;
    auto baseRef = c->decodeString("baseRef");
    if (!baseRef)
        return std::unexpected(baseRef.error());
    bundle.baseRef = std::move(*baseRef);
    const nlohmann::json *patches = c->find("patches");
    const CodingPath patchesPath = c->pathFor("patches");
    // The list is required: a missing key is an error, while an empty array decodes to a bundle
    // without patches.
    if (!patches)
        return std::unexpected(DecodingError::keyNotFound(patchesPath));
    if (!patches->is_array())
        return std::unexpected(DecodingError::typeMismatch(patchesPath, "Array", jsonTypeNameOf(*patches)));
    int position = 0;
    for (const auto &element : *patches) {
        // The index goes into the path, so a failure in the third patch is reported under index 2.
        // One bad patch fails the whole bundle.
        auto patch = NodeDiffPatch::decode(element, appendingIndex(patchesPath, position++));
        if (!patch)
            return std::unexpected(patch.error());
        bundle.patches.push_back(std::move(*patch));
    }
    return bundle;
}

nlohmann::json NodeDiffBundle::encode() const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto &patch : patches)
        list.push_back(patch.encode());
    return {{"seq", seq}, {"baseRef", baseRef}, {"patches", std::move(list)}};
}

} // namespace Quenlark
