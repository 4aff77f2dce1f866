#pragma once

// One workflow of the project's catalogue. Decoding fills each field from its
// primary key or its alternates and trims texts, so a decoded workflow never
// carries a blank optional text; encoding writes the primary keys only.
// Equality and hashing cover all six fields.

#include "foundation/DecodingError.h"
#include "models/WorkflowStatus.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct Workflow {
    std::string id;
    std::optional<std::string> workspaceId;
    std::string name;
    std::optional<std::string> relativePath;
    std::optional<WorkflowStatus> status;
    std::optional<std::string> updatedAt; // as the engine sends it, kept as text

    static std::expected<Workflow, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    // relativePath trimmed; absent when absent or blank.
    std::optional<std::string> normalizedRelativePath() const;

    std::size_t hashValue() const;
    friend bool operator==(const Workflow &, const Workflow &) = default;
};

} // namespace Quenlark

template <> struct std::hash<Quenlark::Workflow> {
    std::size_t operator()(const Quenlark::Workflow &workflow) const noexcept { return workflow.hashValue(); }
};
