#pragma once

// The author of a working-copy change: optional name and e-mail.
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

struct PelloryAuthor {
    std::optional<std::string> name;
    std::optional<std::string> email;

    static std::expected<PelloryAuthor, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const PelloryAuthor &, const PelloryAuthor &) = default;
};

} // namespace Quenlark
