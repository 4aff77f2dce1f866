/*
 * Reads and writes one recall hit and builds its identity from the score and the start of its
 * content.
 */
#include "models/MemoryRecallResult.h"

#include "foundation/NumberText.h"
#include "foundation/UnicodeText.h"
#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<MemoryRecallResult, DecodingError> MemoryRecallResult::decode(const nlohmann::json &json,
                                                                            const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    MemoryRecallResult hit;
    QLK_TRY_ASSIGN(hit.score, c.decodeDouble("score"));
    QLK_TRY_ASSIGN(hit.content, c.decodeString("content"));
    QLK_TRY_ASSIGN(hit.metadata, c.decodeStringIfPresent("metadata"));
    return hit;
}

nlohmann::json MemoryRecallResult::encode() const {
    // Both inner lists are pairs that start with a string, so nlohmann::json builds an object here
    // and not an array.
    nlohmann::json out = {{"score", score}, {"content", content}};
    putIfPresent(out, "metadata", metadata);
    return out;
}

std::string MemoryRecallResult::id() const {
    // A score of 1 with the content "hello" gives "1.0:hello". Content after the 20th character
    // does not affect the identity.
    return shortestDoubleText(score) + ":" + std::string(graphemePrefix(content, 20).prefix);
}

} // namespace Quenlark
