#pragma once
// One event of a run's dev-tools stream: a snapshot of the node tree at a
// frame, a delta from a known sequence number, or a gap-resync notice. Read in
// the nested form ({"kind": "delta", "delta": {...}}) or the flat form
// ({"type": "delta", ...payload fields}); always written nested.

#include "devtools/DevToolsDelta.h"
#include "devtools/RunStateView.h"

#include <variant>

namespace Quenlark {

struct DevToolsSnapshot {
    std::int64_t version = 1;
    std::string runId;
    std::int64_t frameNo = 0;
    std::int64_t seq = 0;
    DevToolsNodePtr root;
    std::optional<RunStateView> runState;

    static std::expected<DevToolsSnapshot, DecodingError> decode(const nlohmann::json &json,
                                                                 const CodingPath &path = {});
    nlohmann::json encode() const;
};

struct DevToolsGapResync {
    std::int64_t fromSeq = 0;
    std::int64_t toSeq = 0;

    static std::expected<DevToolsGapResync, DecodingError> decode(const nlohmann::json &json,
                                                                  const CodingPath &path = {});
    nlohmann::json encode() const;
    friend bool operator==(const DevToolsGapResync &, const DevToolsGapResync &) = default;
};

struct DevToolsEvent {
    std::variant<DevToolsSnapshot, DevToolsDelta, DevToolsGapResync> value;

    static std::expected<DevToolsEvent, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    // The sequence number the event brings the stream to: a snapshot's or a
    // delta's seq, a gap resync's toSeq.
    std::int64_t sequenceNumber() const;
    const DevToolsSnapshot *snapshot() const { return std::get_if<DevToolsSnapshot>(&value); }
    const DevToolsDelta *delta() const { return std::get_if<DevToolsDelta>(&value); }
    const DevToolsGapResync *gapResync() const { return std::get_if<DevToolsGapResync>(&value); }
};

} // namespace Quenlark
