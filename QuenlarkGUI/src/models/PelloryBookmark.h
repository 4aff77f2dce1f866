#pragma once

// One bookmark of the working copy. "name" is required. Identity: name.
// The hosted-repository tool's snake_case keys only, each read once with its
// declared JSON type: a missing optional key or null is absent; a value of
// another type (a text id, a number name) fails the record.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

struct PelloryBookmark {
    std::string name;
    std::optional<std::string> targetChangeID;
    std::optional<std::string> targetCommitID;
    std::optional<bool> isTrackingRemote;

    static std::expected<PelloryBookmark, DecodingError> decode(const nlohmann::json &json,
                                                                const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const PelloryBookmark &, const PelloryBookmark &) = default;
};

} // namespace Quenlark
