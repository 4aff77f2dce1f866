#pragma once

// One recorded frame of a run's timeline, with the forks made from it. Read
// with camelCase keys only and plain JSON types (a text "frameNo" fails).
// Without "id" the identity is "runId:frameNo", or runId alone when there is
// no frame number. Identity: id.

#include "foundation/DecodingError.h"
#include "models/TimelineFork.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

struct Snapshot {
    std::string id;
    std::string runId;
    std::optional<std::string> nodeId;
    std::optional<std::string> label;
    std::optional<std::string> kind;
    std::optional<std::string> parentId;
    std::int64_t createdAtMs = 0;
    std::optional<std::int64_t> frameNo;
    std::optional<std::string> contentHash;
    std::optional<std::vector<TimelineFork>> forks;
    std::optional<std::string> workflowPath;

    static std::expected<Snapshot, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const Snapshot &, const Snapshot &) = default;
};

} // namespace Quenlark
