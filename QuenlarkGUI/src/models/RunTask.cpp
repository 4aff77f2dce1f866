/*
 * Reads one task of a run from JSON, brings its id, iteration and state into a normal form, and
 * counts tasks by state. Decoding splits an iteration off the raw id and folds state synonyms
 * before storing them, so the counting can use the stored state directly as a map key. The counts
 * have the same shape as a run's own summary and can stand in for it.
 */
#include "models/RunTask.h"

#include "foundation/KeyedContainer.h"
#include "foundation/LenientJSON.h"
#include "foundation/UnicodeText.h"
#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Quenlark {

namespace {} // namespace

// Joined with "-", not the ":" of raw ids. Iteration 0 is still an iteration, so "review" then
// gives "review-0".
std::string RunTask::id() const {
    if (!iteration)
        return nodeId;
    return nodeId + "-" + std::to_string(*iteration);
}

std::pair<std::string, std::optional<std::int64_t>> splitNodeIdIteration(std::string rawId,
                                                                         std::optional<std::int64_t> iteration) {
    // An explicit iteration leaves the id whole: ("review:2", 5) stays "review:2" with iteration
    // 5.
    if (iteration)
        return {std::move(rawId), iteration};
    const size_t colon = rawId.rfind(':');
    // Text is needed on both sides of the last colon, so ":2" and "review:" stay whole and a split
    // never leaves an empty id.
    if (colon != std::string::npos && colon > 0 && colon + 1 < rawId.size()) {
        // Parsed before the resize because the view points into rawId.
        if (auto parsed = decimalIntegerText(std::string_view(rawId).substr(colon + 1))) {
            rawId.resize(colon);
            return {std::move(rawId), parsed};
        }
    }
    return {std::move(rawId), std::nullopt};
}

std::string normalizeTaskState(const std::optional<std::string_view> &state) {
    const auto cleaned = normalizedText(state);
    if (!cleaned)
        return "pending";
    std::string key = lowercased(*cleaned);
    std::replace(key.begin(), key.end(), '_', '-');
    std::replace(key.begin(), key.end(), ' ', '-');
    if (key == "in-progress" || key == "inprogress" || key == "started")
        return "running";
    if (key == "waitingapproval" || key == "waiting-approval")
        return "waiting-approval";
    if (key == "complete" || key == "completed" || key == "done" || key == "succeeded" || key == "success")
        return "finished";
    if (key == "error" || key == "errored")
        return "failed";
    // Other words pass through, unlike run statuses, which become unknown: "Blocked" gives
    // "blocked" and gets its own entry in deriveNodeCounts.
    return key;
}

// States finished, failed, finished give {"failed": 1, "finished": 2, "total": 3}. operator[]
// starts a new state at 0. Synonyms of success are stored as "finished", the key
// completedNodeCount falls back to when there is no "succeeded".
NodeCounts deriveNodeCounts(const std::vector<RunTask> &tasks) {
    NodeCounts counts;
    counts["total"] = static_cast<std::int64_t>(tasks.size());
    for (const RunTask &task : tasks)
        counts[task.state] += 1;
    return counts;
}

std::expected<RunTask, DecodingError> RunTask::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    RunTask task;

    // "id" is tried only when "nodeId" is absent. An empty "nodeId" does not fall back to it and
    // is reported as missing below.
    auto raw = c.decodeStringIfPresent("nodeId");
    if (raw && !*raw)
        raw = c.decodeStringIfPresent("id");
    if (!raw)
        return std::unexpected(raw.error());
    if (!*raw || (*raw)->empty())
        return std::unexpected(DecodingError::keyNotFound(c.pathFor("nodeId"), "Expected inspect step id"));

    auto [nodeId, iteration] = splitNodeIdIteration(std::move(**raw), decodeLenientInt(c, "iteration"));
    task.nodeId = std::move(nodeId);
    task.iteration = iteration;

    auto label = c.decodeStringIfPresent("label");
    if (!label)
        return std::unexpected(label.error());
    task.label = normalizedText(optionalView(*label));

    auto state = c.decodeStringIfPresent("state");
    if (!state)
        return std::unexpected(state.error());
    task.state = normalizeTaskState(optionalView(*state));

    task.lastAttempt = decodeLenientInt(c, "lastAttempt");
    if (!task.lastAttempt)
        task.lastAttempt = decodeLenientInt(c, "attempt");

    // All three texts are read before any is used, so an error in one fails the task even when
    // "updatedAtMs" alone would settle the time.
    auto updatedText = c.decodeStringIfPresent("updatedAt");
    if (!updatedText)
        return std::unexpected(updatedText.error());
    auto finishedText = c.decodeStringIfPresent("finishedAt");
    if (!finishedText)
        return std::unexpected(finishedText.error());
    auto startedText = c.decodeStringIfPresent("startedAt");
    if (!startedText)
        return std::unexpected(startedText.error());

    // The first value found wins, in the order updated, finished, started, with the millisecond
    // key before the text for each. A task with only a start time therefore reports that as its
    // update time.
    task.updatedAtMs = decodeLenientInt64(c, "updatedAtMs");
    if (!task.updatedAtMs)
        task.updatedAtMs = lenientTimestampMs(optionalView(*updatedText));
    if (!task.updatedAtMs)
        task.updatedAtMs = decodeLenientInt64(c, "finishedAtMs");
    if (!task.updatedAtMs)
        task.updatedAtMs = lenientTimestampMs(optionalView(*finishedText));
    if (!task.updatedAtMs)
        task.updatedAtMs = decodeLenientInt64(c, "startedAtMs");
    if (!task.updatedAtMs)
        task.updatedAtMs = lenientTimestampMs(optionalView(*startedText));
    return task;
}

// The iteration goes under its own key and is not joined back to the id, so decoding the output
// takes the id whole.
nlohmann::json RunTask::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["nodeId"] = nodeId;
    if (label)
        out["label"] = *label;
    if (iteration)
        out["iteration"] = *iteration;
    out["state"] = state;
    if (lastAttempt)
        out["lastAttempt"] = *lastAttempt;
    if (updatedAtMs)
        out["updatedAtMs"] = *updatedAtMs;
    return out;
}

} // namespace Quenlark
