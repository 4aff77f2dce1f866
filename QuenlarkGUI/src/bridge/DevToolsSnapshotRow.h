#pragma once
// DevToolsSnapshotRow: one row of devtools_snapshots, read leniently: each
// field tries a list of member names, numbers stand in for texts, unreadable
// members are skipped and fields that find nothing take a default. Only a
// value that is not an object fails.

#include "bridge/JSONBlob.h"
#include "bridge/StoreDate.h"
#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct DevToolsSnapshotRow {
    std::optional<std::string> snapshotId;
    std::string sessionId;
    std::string repositoryId;
    std::optional<StoreDate> timestamp;
    std::string kind = "unknown";
    JSONBlob payload;
    std::optional<std::string> workspaceId;
    std::optional<std::string> summary;

    // snapshotId when present and not empty, else "<session>:<kind>:<ms>"
    // with the timestamp in whole milliseconds ("0" without one).
    std::string id() const;
    static std::expected<DevToolsSnapshotRow, DecodingError> decode(const nlohmann::json &json,
                                                                    const CodingPath &path = {});
    friend bool operator==(const DevToolsSnapshotRow &, const DevToolsSnapshotRow &) = default;
    std::size_t hashValue() const;
};

} // namespace Quenlark
