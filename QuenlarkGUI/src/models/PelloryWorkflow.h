#pragma once

// A workflow defined in the hosted repository. "id", "name", "path" and
// "is_active" are required. Identity: id.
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

struct PelloryWorkflow {
    std::int64_t id = 0;
    std::optional<std::int64_t> repositoryID;
    std::string name;
    std::string path; // of the workflow file in the repository
    bool isActive = false;
    std::optional<std::string> createdAt;
    std::optional<std::string> updatedAt;

    static std::expected<PelloryWorkflow, DecodingError> decode(const nlohmann::json &json,
                                                                const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const PelloryWorkflow &, const PelloryWorkflow &) = default;
};

} // namespace Quenlark
