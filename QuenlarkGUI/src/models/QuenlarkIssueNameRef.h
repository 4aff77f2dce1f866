#pragma once

// A person or label that an issue lists as an object rather than a text.
// Every key is an optional text; displayName() is the first of name, login
// and username that is not blank, trimmed.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct QuenlarkIssueNameRef {
    std::optional<std::string> name;
    std::optional<std::string> login;
    std::optional<std::string> username;

    static std::expected<QuenlarkIssueNameRef, DecodingError> decode(const nlohmann::json &json,
                                                                     const CodingPath &path = {});
    nlohmann::json encode() const;
    std::optional<std::string> displayName() const;

    friend bool operator==(const QuenlarkIssueNameRef &, const QuenlarkIssueNameRef &) = default;
};

} // namespace Quenlark
