/*
 * Reads a run together with its tasks and completes the run's summary from them when it has none.
 * The run must be present, while the task list may be missing or come under either of two keys.
 */
#include "models/RunInspection.h"

#include "foundation/KeyedContainer.h"
#include "models/ModelList.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<RunInspection, DecodingError> RunInspection::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    RunInspection inspection;

    const nlohmann::json *run = c.find("run");
    if (!run)
        return std::unexpected(DecodingError::keyNotFound(c.pathFor("run")));
    if (run->is_null())
        return std::unexpected(DecodingError::valueNotFound(c.pathFor("run"), "RunSummary"));
    auto summary = RunSummary::decode(*run, c.pathFor("run"));
    if (!summary)
        return std::unexpected(summary.error());
    inspection.run = std::move(*summary);

    // The first key that is neither absent nor null wins, even with an empty list. A malformed
    // "tasks" fails the record; it does not fall back to "steps".
    for (std::string_view key : {"tasks", "steps"}) {
        if (c.isAbsentOrNull(key))
            continue;
        auto tasks = decodeModelList<RunTask>(*c.find(key), c.pathFor(key));
        if (!tasks)
            return std::unexpected(tasks.error());
        inspection.tasks = std::move(*tasks);
        break;
    }

    // Has to follow the loop, because the counts come from the decoded tasks. A summary that came
    // with the run is kept, even if the tasks would give other counts.
    if (!inspection.run.summary)
        inspection.run.summary = deriveNodeCounts(inspection.tasks);
    return inspection;
}

nlohmann::json RunInspection::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["run"] = run.encode();
    // Starts as an array so that a run without tasks is written as an empty list, not as null.
    nlohmann::json list = nlohmann::json::array();
    for (const RunTask &task : tasks)
        list.push_back(task.encode());
    out["tasks"] = std::move(list);
    return out;
}

} // namespace Quenlark
