#pragma once

// One approval gate that waits for a decision. The decoder and encoder of
// this record live beside it (engine models II); this file holds its fields
// and the derived values the approvals screens show and filter by.

#include <cstdint>
#include <optional>
#include <string>

struct Approval {
    std::string id;
    std::string runId;
    std::string nodeId;
    std::optional<std::int64_t> iteration;
    std::optional<std::string> workflowPath;
    std::optional<std::string> gate;
    std::string status = "pending"; // as read: no trimming, no case change
    std::optional<std::string> payload;
    std::int64_t requestedAt = 0;   // milliseconds since 1970
    std::optional<std::int64_t> resolvedAt;
    std::optional<std::string> resolvedBy;
    std::optional<std::string> source;

    // How long the gate has waited at `nowMs`, as durationLabel gives it.
    std::string waitTimeLabel(std::int64_t nowMs) const;
    std::string waitTimeLabel() const;
    // source, trimmed and lower-cased, is "synthetic".
    bool isSynthetic() const;
    // status, trimmed, lower-cased, "_" and " " as "-", is empty or a waiting form.
    bool isPending() const;

    friend bool operator==(const Approval &, const Approval &) = default;
};
