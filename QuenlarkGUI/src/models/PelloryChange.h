#pragma once

// One change of the working copy's history. "change_id" is required; the
// author is a nested object. Identity: changeID.
// The hosted-repository tool's snake_case keys only, each read once with its
// declared JSON type: a missing optional key or null is absent; a value of
// another type (a text id, a number name) fails the record.

#include "foundation/DecodingError.h"
#include "models/PelloryAuthor.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

struct PelloryChange {
    std::string changeID;
    std::optional<std::string> commitID;
    std::optional<std::string> description;
    std::optional<PelloryAuthor> author;
    std::optional<std::string> timestamp;
    std::optional<bool> isEmpty;
    std::optional<bool> isWorkingCopy;
    std::optional<std::vector<std::string>> bookmarks;

    static std::expected<PelloryChange, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const PelloryChange &, const PelloryChange &) = default;
};

} // namespace Quenlark
