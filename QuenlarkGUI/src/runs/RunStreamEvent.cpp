/*
 * Takes a stream message from text to event, from event to run status, and from status to a change
 * in the list of runs. Decoding checks types before reading and reports failure as an empty
 * optional instead of throwing. The list patch gets its status from runStatusForEvent() for the
 * run kinds and handles a node waiting for approval by itself. Kinds are compared in lower case,
 * so "RunStarted" and "runstarted" act alike.
 */
#include "runs/RunStreamEvent.h"

#include "foundation/GatewayJson.h"
#include "runkit/RunPresentation.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace Quenlark {

namespace {

using nlohmann::json;

// Strict reading: required keys present with their JSON types, optional ones
// absent, null or of their type.
template <typename T> bool readOptional(const json &object, const char *key, std::optional<T> &out) {
    // False means a value of the wrong type. An absent or null key is a success that leaves the
    // output untouched.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string())
            return false;
        out = it->get<std::string>();
    } else {
        // Fractional notation is refused even for whole values: 3 passes, while 3.0 is parsed as a
        // floating-point number and fails.
        if (!it->is_number_integer())
            return false;
        out = it->get<std::int64_t>();
    }
    return true;
}

// One optional field of the wrong type rejects the whole event. An empty run id is let through
// here, so callers must test for it.
std::optional<RunStreamEvent> readEvent(const json &object) {
    if (!object.is_object())
        return std::nullopt;
    const auto type = object.find("type");
    const auto runId = object.find("runId");
    if (type == object.end() || !type->is_string() || runId == object.end() || !runId->is_string())
        return std::nullopt;
    RunStreamEvent event;
    event.type = type->get<std::string>();
    event.runId = runId->get<std::string>();
    if (!readOptional(object, "nodeId", event.nodeId) || !readOptional(object, "iteration", event.iteration) ||
        !readOptional(object, "attempt", event.attempt) || !readOptional(object, "status", event.status) ||
        !readOptional(object, "timestampMs", event.timestampMs) || !readOptional(object, "seq", event.seq))
        return std::nullopt;
    return event;
}

// Plain comparisons work for bytes above 127 whatever the sign of char, and do not depend on the
// locale.
bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

} // namespace

std::string RunStreamEvent::kind() const { return asciiLowered(type); }

std::optional<RunStreamEvent> decodeRunStreamEvent(std::string_view data) {
    while (!data.empty() && isWhitespace(data.front()))
        data.remove_prefix(1);
    while (!data.empty() && isWhitespace(data.back()))
        data.remove_suffix(1);
    if (data.empty())
        return std::nullopt;
    // Depth-capped: a deeper document is not an event.
    bool tooDeep = false;
    // With exceptions off, malformed text yields a discarded value. A callback that returns false
    // drops values but does not fail the parse, so the flag stays raised once set and must be
    // tested afterwards.
    const json parsed = json::parse(
        data,
        [&](int depth, json::parse_event_t, json &) {
            tooDeep = tooDeep || depth > 256;
            return !tooDeep;
        },
        false);
    if (tooDeep || parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    // A bare event is tried first, so an object with its own valid type and run id wins even if it
    // also has an "event" key.
    if (auto event = readEvent(parsed); event && !event->runId.empty())
        return event;
    // An envelope: "event" wins over "data"; a bad value of either spoils it.
    std::optional<RunStreamEvent> inner[2];
    const char *keys[] = {"event", "data"};
    for (int i = 0; i < 2; ++i) {
        const auto it = parsed.find(keys[i]);
        if (it == parsed.end() || it->is_null())
            continue;
        // Both keys are checked even when the first one is good: a valid "event" beside "data": 5
        // yields nothing, while "data": null counts as absent.
        inner[i] = readEvent(*it);
        if (!inner[i])
            return std::nullopt;
    }
    // The choice is final: if "event" has an empty run id, "data" is not tried in its place.
    const auto &candidate = inner[0] ? inner[0] : inner[1];
    if (candidate && !candidate->runId.empty())
        return candidate;
    return std::nullopt;
}

std::optional<RunStatus> runStatusForEvent(const RunStreamEvent &event) {
    if (event.status) {
        const RunStatus parsed = RunStatuses::normalizing(std::string_view(*event.status));
        if (parsed != RunStatus::unknown)
            return parsed;
    }
    // A status that was not understood still lets the kind decide, so "runfailed" with such a
    // status gives failed, not unknown.
    const std::string kind = event.kind();
    if (kind == "runstarted")
        return RunStatus::running;
    if (kind == "runfinished")
        return RunStatus::finished;
    if (kind == "runfailed")
        return RunStatus::failed;
    if (kind == "runcancelled")
        return RunStatus::cancelled;
    if (event.status)
        return RunStatus::unknown;
    return std::nullopt;
}

std::optional<std::string> applyRunStreamEvent(std::vector<RunSummary> &runs, const RunStreamEvent &event) {
    if (event.runId.empty())
        return std::nullopt;
    const std::string kind = event.kind();
    const auto row =
        std::find_if(runs.begin(), runs.end(), [&](const RunSummary &r) { return r.runId == event.runId; });
    const auto ts = event.timestampMs;

    if (kind == "runstatuschanged" || kind == "runfinished" || kind == "runfailed" || kind == "runcancelled" ||
        kind == "runstarted") {
        // Empty only for "runstatuschanged" without a status; the other four kinds have a status
        // of their own.
        const auto status = runStatusForEvent(event);
        if (!status)
            return std::nullopt;
        const bool active = !isTerminalRunStatus(*status);
        if (row == runs.end()) {
            RunSummary inserted;
            inserted.runId = event.runId;
            inserted.status = *status;
            inserted.startedAtMs = ts;
            // The event carries a single time, so a run first seen at its end gets it twice:
            // "runfinished" at 5000 gives start 5000 and finish 5000.
            inserted.finishedAtMs = active ? std::nullopt : ts;
            // Inserting invalidates the row iterator, so nothing may use it after this.
            runs.insert(runs.begin(), std::move(inserted));
            return event.runId;
        }
        // A run that has ended is not brought back to life.
        if (!active || !isTerminalRunStatus(row->status)) {
            // One ended status may replace another: a failed row takes cancelled but keeps the
            // finish time it already had. An active status on an ended row never gets here.
            RunSummary updated = *row;
            updated.status = *status;
            if (!updated.startedAtMs)
                updated.startedAtMs = ts;
            if (active)
                updated.finishedAtMs.reset();
            else if (!updated.finishedAtMs)
                updated.finishedAtMs = ts;
            *row = std::move(updated);
        }
        return std::nullopt;
    }
    // Unlike the run kinds, this one adds no row for an unknown run and ignores the event's own
    // status.
    if (kind == "nodewaitingapproval" && row != runs.end() && !isTerminalRunStatus(row->status)) {
        RunSummary updated = *row;
        updated.status = RunStatus::waitingApproval;
        if (!updated.startedAtMs)
            updated.startedAtMs = ts;
        updated.finishedAtMs.reset();
        *row = std::move(updated);
    }
    return std::nullopt;
}

} // namespace Quenlark
