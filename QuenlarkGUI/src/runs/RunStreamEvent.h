#pragma once
// The events of the engine's all-runs stream and what each does to the runs
// list: decoding a message's data (a bare event, or one under "event" or
// "data" of an envelope), the status an event announces, and the patch of the
// list. Pure.

#include "models/RunSummary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

struct RunStreamEvent {
    std::string type;
    std::string runId;
    std::optional<std::string> nodeId;
    std::optional<std::int64_t> iteration;
    std::optional<std::int64_t> attempt;
    std::optional<std::string> status;
    std::optional<std::int64_t> timestampMs;
    std::optional<std::int64_t> seq;

    // The kind, lower-cased ("runstarted").
    std::string kind() const;
};

// The event of a message's data text; none for blank or undecodable text, an
// event with an empty run id, or an envelope whose event has one.
std::optional<RunStreamEvent> decodeRunStreamEvent(std::string_view data);

// The status the event announces: its "status" when understood, else the
// kind's own, else unknown for a status not understood; none otherwise.
std::optional<RunStatus> runStatusForEvent(const RunStreamEvent &event);

// Patches `runs` for the event (one write of the whole list when anything
// changes). Returns the run id when a new row was put at the front.
std::optional<std::string> applyRunStreamEvent(std::vector<RunSummary> &runs, const RunStreamEvent &event);

} // namespace Quenlark
