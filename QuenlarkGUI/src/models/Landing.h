#pragma once

// One landing request of the hosted repository. "title" is required; the
// author arrives as a text or as an object whose "login", "name" or "email"
// names it, and is written back as a text. Without "id" the identity is
// "landing-<number>", or the title when there is no number. Identity: id.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct Landing {
    std::string id;
    std::optional<std::int64_t> number;
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> state;
    std::optional<std::string> targetBranch;
    std::optional<std::string> author;
    std::optional<std::string> createdAt; // as the service writes it
    std::optional<std::string> reviewStatus;

    static std::expected<Landing, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const Landing &, const Landing &) = default;
};

} // namespace Quenlark
