#pragma once
// The engine's view of a run as a whole, carried by snapshots: its state, why
// it is blocked or unhealthy, and the engine's and viewers' heartbeats. Read
// tolerantly (camelCase, then snake_case, then the older "ui" keys; heartbeat
// integers as numbers or numeric text), written with camelCase keys only.

#include "foundation/DecodingError.h"
#include "foundation/JSONValue.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct RunStateView {
    std::string runId;
    std::string state;
    std::optional<JSONValue> blocked;
    std::optional<JSONValue> unhealthy;
    std::string computedAt;
    std::optional<std::int64_t> engineHeartbeatAtMs;
    std::optional<std::int64_t> viewersHeartbeatAtMs;
    std::optional<std::int64_t> engineHeartbeatMs;
    std::optional<std::int64_t> viewersHeartbeatMs;
    std::optional<std::string> engineHeartbeatAtISO8601;
    std::optional<std::string> viewersHeartbeatAtISO8601;

    static std::expected<RunStateView, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    using Date = std::chrono::system_clock::time_point;
    // Milliseconds when given, else the ISO-8601 text (with or without
    // fractional seconds), else none.
    static std::optional<Date> heartbeatDate(std::optional<std::int64_t> ms, const std::optional<std::string> &iso);
    // "waiting-approval" -> "Waiting Approval".
    std::string stateLabel() const;
    // The label of a blocked or unhealthy reason ("Waiting approval (gate)").
    static std::optional<std::string> blockedLabel(const std::optional<JSONValue> &reason);

    friend bool operator==(const RunStateView &, const RunStateView &) = default;
};

} // namespace Quenlark
