/*
 * Converts one fork to and from JSON, serving as the item type of the forks list in Snapshot.
 */
#include "models/TimelineFork.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<TimelineFork, DecodingError> TimelineFork::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    TimelineFork fork;
    // Read first, so a bad run id is the error reported even when the optional texts are wrong
    // too.
    QLK_TRY_ASSIGN(fork.runId, c.decodeString("runId"));
    QLK_TRY_ASSIGN(fork.branchLabel, c.decodeStringIfPresent("branchLabel"));
    QLK_TRY_ASSIGN(fork.forkDescription, c.decodeStringIfPresent("forkDescription"));
    return fork;
}

nlohmann::json TimelineFork::encode() const {
    // The run id goes in without a condition, because decode refuses a fork that lacks it.
    nlohmann::json out = {{"runId", runId}};
    putIfPresent(out, "branchLabel", branchLabel);
    putIfPresent(out, "forkDescription", forkDescription);
    return out;
}

} // namespace Quenlark
