#pragma once

// One hit of a semantic recall query over the engine's memory. Strict:
// "score" a JSON number, "content" a text. Identity: the score's shortest
// round-trip text ("1.0" for 1), ":" and the first 20 characters of content.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct MemoryRecallResult {
    double score = 0;
    std::string content;
    std::optional<std::string> metadata;

    static std::expected<MemoryRecallResult, DecodingError> decode(const nlohmann::json &json,
                                                                   const CodingPath &path = {});
    nlohmann::json encode() const;
    std::string id() const;

    friend bool operator==(const MemoryRecallResult &, const MemoryRecallResult &) = default;
};

} // namespace Quenlark
