/*
 * Turns one bookmark into its struct and back: decode reads four snake_case keys and gives up at
 * the first that fails, and encode writes the same keys.
 */
#include "models/PelloryBookmark.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<PelloryBookmark, DecodingError> PelloryBookmark::decode(const nlohmann::json &json,
                                                                      const CodingPath &path) {
    // A value that is not a JSON object ends here, before any key is read.
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    PelloryBookmark value;
    QLK_TRY_ASSIGN(value.name, c.decodeString("name"));
    QLK_TRY_ASSIGN(value.targetChangeID, c.decodeStringIfPresent("target_change_id"));
    QLK_TRY_ASSIGN(value.targetCommitID, c.decodeStringIfPresent("target_commit_id"));
    QLK_TRY_ASSIGN(value.isTrackingRemote, c.decodeBoolIfPresent("is_tracking_remote"));
    return value;
}

nlohmann::json PelloryBookmark::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["name"] = name;
    // An input null and a missing key both decode to an empty optional, so the difference between
    // them is lost on a round trip.
    putIfPresent(out, "target_change_id", targetChangeID);
    putIfPresent(out, "target_commit_id", targetCommitID);
    putIfPresent(out, "is_tracking_remote", isTrackingRemote);
    return out;
}

} // namespace Quenlark
