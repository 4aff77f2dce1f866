#pragma once

// A saved snapshot of a cloud workspace. Both identifiers may arrive as texts
// or integers, are trimmed and must not be blank ("Workspace snapshot id is
// required", "Workspace snapshot workspaceId is required"). Identity: id.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct WorkspaceSnapshot {
    std::string id;
    std::string workspaceId;
    std::optional<std::string> name;
    std::optional<std::string> createdAt; // as the tool writes it

    static std::expected<WorkspaceSnapshot, DecodingError> decode(const nlohmann::json &json,
                                                                  const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const WorkspaceSnapshot &, const WorkspaceSnapshot &) = default;
};

} // namespace Quenlark
