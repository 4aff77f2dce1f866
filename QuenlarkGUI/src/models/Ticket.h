#pragma once

// One ticket file of the project. Read with camelCase keys only and plain
// JSON types; "id" is required. Identity: id.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct Ticket {
    std::string id;
    std::optional<std::string> content;
    std::optional<std::string> status;
    std::optional<std::int64_t> createdAtMs;
    std::optional<std::int64_t> updatedAtMs;

    static std::expected<Ticket, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const Ticket &, const Ticket &) = default;
};

} // namespace Quenlark
