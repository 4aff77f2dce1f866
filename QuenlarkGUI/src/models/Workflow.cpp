/*
 * Reads a workflow whose fields may come under several key spellings, writes it back under one key
 * per field, and hashes it. The decode first collects the texts into an array that runs parallel
 * to kTextKeys, then two lambdas pick from it by key; id and status are read apart. Texts picked
 * this way are already trimmed, so normalizedRelativePath matters for a path that was set by other
 * means.
 */
#include "models/Workflow.h"

#include "foundation/KeyedContainer.h"
#include "foundation/LenientJSON.h"
#include "foundation/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <array>
#include <functional>

namespace Quenlark {

namespace {

// All keys a workflow reads as text, in key-set order (status is read apart).
constexpr std::array<std::string_view, 12> kTextKeys = {
    "id",          "workspaceId", "name", "relativePath", "updatedAt",     "workspace_id",
    "displayName", "entryFile",   "path", "workflowPath", "workflow_path", "updated_at",
};

// Mixes one value into the seed. The shifted seed makes the result depend on the order of the
// calls, so the same texts in swapped fields generally hash differently.
void hashCombine(std::size_t &seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void hashOptional(std::size_t &seed, const std::optional<std::string> &value) {
    // The presence mark goes in before the text, so an absent value and a present empty text feed
    // the seed differently.
    hashCombine(seed, value ? 1 : 0);
    if (value)
        hashCombine(seed, std::hash<std::string>{}(*value));
}

} // namespace

std::expected<Workflow, DecodingError> Workflow::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;

    // Every alternate is read before any is chosen: a wrongly typed value under
    // any of them fails the record even when an earlier key holds a good text.
    std::array<std::optional<std::string>, kTextKeys.size()> texts;
    for (size_t i = 0; i < kTextKeys.size(); ++i) {
        // The id is required and is read further down with decodeString, so its slot in texts
        // stays empty.
        if (kTextKeys[i] == "id")
            continue;
        auto text = c.decodeStringIfPresent(kTextKeys[i]);
        // There are two layers here: the outer one carries a read error, the inner optional tells
        // whether the key had a text.
        if (!text)
            return std::unexpected(text.error());
        texts[i] = std::move(*text);
    }
    auto textOf = [&](std::string_view key) -> const std::optional<std::string> & {
        for (size_t i = 0; i < kTextKeys.size(); ++i) {
            if (kTextKeys[i] == key)
                return texts[i];
        }
        // An unlisted key lands on the empty id slot and reads as absent. So "id" must stay first
        // in kTextKeys, and a key used in a group below must be listed there.
        return texts[0];
    };
    // The first present key of a group is chosen, then trimmed (blank gives none).
    auto firstPresentTrimmed = [&](std::initializer_list<std::string_view> keys) -> std::optional<std::string> {
        for (std::string_view key : keys) {
            // The search ends at the first present key, even a blank one: a "name" of spaces
            // beside a "displayName" of "Build" gives nothing, and the workflow is then named by
            // its id.
            if (const auto &text = textOf(key))
                return trimmedNonEmpty(std::string_view(*text));
        }
        return std::nullopt;
    };

    Workflow workflow;
    // Read after the other texts, so a wrongly typed name is reported before a missing id. The id
    // is not trimmed here.
    auto id = c.decodeString("id");
    if (!id)
        return std::unexpected(id.error());
    workflow.id = std::move(*id);
    workflow.workspaceId = firstPresentTrimmed({"workspaceId", "workspace_id"});
    workflow.name = firstPresentTrimmed({"name", "displayName"}).value_or(workflow.id);
    workflow.relativePath = firstPresentTrimmed({"relativePath", "entryFile", "path", "workflowPath", "workflow_path"});
    // This check also guards the dereference of find below. A status that is there but cannot be
    // decoded fails the whole record.
    if (!c.isAbsentOrNull("status")) {
        auto status = WorkflowStatuses::decode(*c.find("status"), c.pathFor("status"));
        if (!status)
            return std::unexpected(status.error());
        workflow.status = *status;
    }
    workflow.updatedAt = firstPresentTrimmed({"updatedAt", "updated_at"});
    return workflow;
}

nlohmann::json Workflow::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["id"] = id;
    if (workspaceId)
        out["workspaceId"] = *workspaceId;
    // Written without a condition, so a name that decode took from the id comes out as an explicit
    // name.
    out["name"] = name;
    if (relativePath)
        out["relativePath"] = *relativePath;
    if (status)
        out["status"] = std::string(WorkflowStatuses::rawValue(*status));
    if (updatedAt)
        out["updatedAt"] = *updatedAt;
    return out;
}

std::optional<std::string> Workflow::normalizedRelativePath() const {
    if (!relativePath)
        return std::nullopt;
    return trimmedNonEmpty(std::string_view(*relativePath));
}

// The result is for use within one run of the program: std::hash need not give the same values in
// another, so it should not be stored.
std::size_t Workflow::hashValue() const {
    std::size_t seed = 0;
    hashCombine(seed, std::hash<std::string>{}(id));
    hashOptional(seed, workspaceId);
    hashCombine(seed, std::hash<std::string>{}(name));
    hashOptional(seed, relativePath);
    // The status is hashed through its wire text, which lets it share hashOptional with the other
    // optional fields.
    hashOptional(seed, status ? std::optional<std::string>(WorkflowStatuses::rawValue(*status)) : std::nullopt);
    hashOptional(seed, updatedAt);
    return seed;
}

} // namespace Quenlark
