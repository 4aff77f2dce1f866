/*
 * Reads and writes one history entry, handing the nested author object to PelloryAuthor's own
 * decode and encode. The first failing field, inside the author too, fails the whole change.
 */
#include "models/PelloryChange.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<PelloryChange, DecodingError> PelloryChange::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    PelloryChange value;
    QLK_TRY_ASSIGN(value.description, c.decodeStringIfPresent("description"));
    // The guard is needed because the result of find is dereferenced. The extended path lets an
    // error inside the author name its place in the outer record. The macro is the unbraced body
    // of this if, so it has to expand to a single statement.
    if (!c.isAbsentOrNull("author"))
        QLK_TRY_ASSIGN(value.author, PelloryAuthor::decode(*c.find("author"), c.pathFor("author")));
    QLK_TRY_ASSIGN(value.timestamp, c.decodeStringIfPresent("timestamp"));
    // Kept as an optional vector: an absent list and an empty one compare unequal.
    QLK_TRY_ASSIGN(value.bookmarks, decodeStringListIfPresent(c, "bookmarks"));
    QLK_TRY_ASSIGN(value.changeID, c.decodeString("change_id"));
    QLK_TRY_ASSIGN(value.commitID, c.decodeStringIfPresent("commit_id"));
    QLK_TRY_ASSIGN(value.isEmpty, c.decodeBoolIfPresent("is_empty"));
    QLK_TRY_ASSIGN(value.isWorkingCopy, c.decodeBoolIfPresent("is_working_copy"));
    return value;
}

nlohmann::json PelloryChange::encode() const {
    nlohmann::json out = nlohmann::json::object();
    putIfPresent(out, "description", description);
    if (author)
        out["author"] = author->encode();
    putIfPresent(out, "timestamp", timestamp);
    putIfPresent(out, "bookmarks", bookmarks);
    out["change_id"] = changeID;
    putIfPresent(out, "commit_id", commitID);
    putIfPresent(out, "is_empty", isEmpty);
    putIfPresent(out, "is_working_copy", isWorkingCopy);
    return out;
}

} // namespace Quenlark
