// Runtime methods of the run snapshots sheet and the reruns: a run's
// snapshots (one per recorded frame of its dev-tools view, named after the
// step that changed), forks and replays of a snapshot, and the rerun of a
// run. Each new run is a fresh stored run of the same workflow: a replay and
// a rerun start from the beginning, a fork starts at the snapshot's moment
// (its clock set back by the time the original had run by then, with none of
// the original's decisions).

#include "DevTools.h"
#include "Runs.h"
#include "Runtime.h"
#include "StandinSupport.h"

#include <algorithm>
#include <cstdio>
#include <optional>

using nlohmann::json;

namespace standin {

namespace {

json &storedRun(json &state, const std::string &runId) {
    for (auto &run : state["runs"])
        if (run["runId"] == runId)
            return run;
    throw Failure{1, "run not found: " + runId};
}

// "<runId>:<frameNo>" as listSnapshots names them.
std::pair<std::string, std::int64_t> snapshotParts(const std::string &snapshotId) {
    const auto colon = snapshotId.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == snapshotId.size())
        throw Failure{1, "snapshot not found: " + snapshotId};
    const std::string number = snapshotId.substr(colon + 1);
    if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9)
        throw Failure{1, "snapshot not found: " + snapshotId};
    return {snapshotId.substr(0, colon), std::stoll(number)};
}

// What changed at frame `frameNo`: the first task whose state differs from
// the frame before, as its node id and a label ("Plan finished").
std::pair<std::optional<std::string>, std::string>
frameChange(const json &run, const std::vector<std::int64_t> &instants, std::size_t frame) {
    if (frame == 0)
        return {std::nullopt, "Run started"};
    const json earlier = viewRun(run, instants[frame - 1]).tasks;
    const json after = viewRun(run, instants[frame]).tasks;
    for (const auto &task : after) {
        bool same = false;
        for (const auto &old : earlier)
            same = same || (old["nodeId"] == task["nodeId"] && old["state"] == task["state"]);
        if (!same)
            return {task["nodeId"].get<std::string>(),
                    task["label"].get<std::string>() + " " + task["state"].get<std::string>()};
    }
    return {std::nullopt, "Frame " + std::to_string(frame + 1)};
}

json listSnapshots(const json &args) {
    const std::string runId = requiredText(args, "runId");
    json state = withState(runStateFile, seedRunState, [](json &) {});
    const json &run = storedRun(state, runId);
    const auto instants = frameInstants(run, nowMs());
    json snapshots = json::array();
    for (std::size_t i = 0; i < instants.size(); ++i) {
        const auto [nodeId, label] = frameChange(run, instants, i);
        json snapshot = {{"id", runId + ":" + std::to_string(i + 1)},
                         {"runId", runId},
                         {"frameNo", i + 1},
                         {"label", label},
                         {"kind", "auto"},
                         {"createdAtMs", instants[i]},
                         {"workflowPath", run["workflowPath"]}};
        if (nodeId)
            snapshot["nodeId"] = *nodeId;
        if (i > 0)
            snapshot["parentId"] = runId + ":" + std::to_string(i);
        snapshots.push_back(std::move(snapshot));
    }
    // Newest first, as the engine lists them.
    std::reverse(snapshots.begin(), snapshots.end());
    return {{"snapshots", snapshots}};
}

// Stores a new run of `original`'s workflow that began at `createdAtMs`.
json &storeRunLike(json &state, const json &original, std::int64_t createdAtMs, const std::string &origin) {
    const int number = state.value("nextRun", 1);
    char id[32];
    std::snprintf(id, sizeof id, "run-%04d", number);
    state["nextRun"] = number + 1;
    state["runs"].push_back({{"runId", id},
                             {"workflowPath", original["workflowPath"]},
                             {"workflowName", original["workflowName"]},
                             {"createdAtMs", createdAtMs},
                             {"hasGate", original.value("hasGate", false)},
                             {"inputs", original.value("inputs", json::object())},
                             {"origin", origin}});
    return state["runs"].back();
}

json newRunFromSnapshot(const json &args, bool fork) {
    const auto [runId, frameNo] = snapshotParts(requiredText(args, "snapshotId"));
    json summary;
    withState(runStateFile, seedRunState, [&](json &state) {
        const json original = storedRun(state, runId);
        const auto now = nowMs();
        const auto instants = frameInstants(original, now);
        if (frameNo < 1 || frameNo > static_cast<std::int64_t>(instants.size()))
            throw Failure{1, "snapshot not found: " + runId + ":" + std::to_string(frameNo)};
        const std::int64_t ranFor =
            instants[static_cast<std::size_t>(frameNo - 1)] - original["createdAtMs"].get<std::int64_t>();
        const json &created = storeRunLike(state, original, fork ? now - ranFor : now,
                                           (fork ? "fork of " : "replay of ") + runId + ":" + std::to_string(frameNo));
        summary = viewRun(created, now).summary;
    });
    return {{"run", summary}};
}

json rerun(const json &args) {
    const std::string runId = requiredText(args, "runId");
    std::string newId;
    withState(runStateFile, seedRunState, [&](json &state) {
        const json original = storedRun(state, runId);
        newId = storeRunLike(state, original, nowMs(), "rerun of " + runId)["runId"];
    });
    return newId; // a text reply: the new run's id
}

} // namespace

bool runSnapshotMethod(const std::string &method, const json &args, json &reply) {
    if (method == "listSnapshots")
        reply = listSnapshots(args);
    else if (method == "forkRun")
        reply = newRunFromSnapshot(args, true);
    else if (method == "replayRun")
        reply = newRunFromSnapshot(args, false);
    else if (method == "rerunRun")
        reply = rerun(args);
    else
        return false;
    return true;
}

} // namespace standin
