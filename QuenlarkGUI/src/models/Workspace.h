#pragma once

// A cloud workspace of the hosted repository. The id may arrive as a text or
// an integer and is trimmed; a missing or blank id fails with "Workspace id is
// required". Texts are trimmed and blank ones dropped; the name falls back to
// the id. Encoding writes the camelCase keys only. Identity: id.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct Workspace {
    std::string id;
    std::string name;
    std::optional<std::string> status;
    std::optional<std::string> createdAt; // as the tool writes it

    static std::expected<Workspace, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const Workspace &, const Workspace &) = default;
};

} // namespace Quenlark
