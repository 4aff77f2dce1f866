#pragma once

// The hosted repository as the pellory tool reports it. Every field optional.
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

struct PelloryRepo {
    std::optional<std::int64_t> id;
    std::optional<std::string> name;
    std::optional<std::string> fullName;
    std::optional<std::string> owner;
    std::optional<std::string> description;
    std::optional<std::string> defaultBookmark;
    std::optional<bool> isPublic;
    std::optional<bool> isArchived;
    std::optional<std::int64_t> numIssues;
    std::optional<std::int64_t> numStars;
    std::optional<std::string> createdAt;
    std::optional<std::string> updatedAt;

    static std::expected<PelloryRepo, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const PelloryRepo &, const PelloryRepo &) = default;
};

} // namespace Quenlark
