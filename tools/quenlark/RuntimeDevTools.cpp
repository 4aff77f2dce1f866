// Runtime methods of the live-run screens: the dev-tools stream of a run, its
// snapshot at any kept frame, the jump (rewind) to a frame, the chat stream,
// and the run-control names with their audit row ids. Engine failures are
// answered as {"ok": false, "error": "<message> (error.<Code>)"}; the scenario
// faults busy and unsupported answer a jump that way, network breaks a jump,
// a snapshot or a stream as a lost connection would: the error text and the
// exit status of an engine that could not be reached (69, EX_UNAVAILABLE).
//
// QUENLARK_STANDIN_DEVTOOLS_SCALE ("nodes=10000,rate=1000,deltas=5000,ops=3")
// turns every dev-tools stream into a synthetic one for benchmarks: a snapshot
// of that many nodes, then that many deltas per second, each updating 1 to
// `ops` task nodes and stamped with the monotonic clock ("emittedAtNs").

#include "DevTools.h"
#include "Runs.h"
#include "Runtime.h"
#include "StandinSupport.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

using nlohmann::json;

namespace standin {

namespace {

constexpr auto pollInterval = std::chrono::milliseconds(50);
// The exit status the application reads as a lost connection to the engine.
constexpr int engineUnreachableStatus = 69;

// A failure the engine reports with one of its error codes.
struct EngineError {
    std::string code;
    std::string message;
};

json state() {
    return withState(runStateFile, seedRunState, [](json &) {});
}

json &engineRun(json &all, const std::string &runId) {
    for (auto &run : all["runs"]) {
        if (run["runId"] == runId)
            return run;
    }
    throw EngineError{"RunNotFound", "no run " + runId};
}

void networkFault() {
    if (activeScenario() == "network")
        throw Failure{engineUnreachableStatus, "connection to the engine was reset by peer"};
}

void printDevToolsEvent(const char *name, const json &data) {
    std::cout << "event: " << name << "\ndata: " << data.dump(-1, ' ', false, json::error_handler_t::replace) << "\n\n"
              << std::flush;
    if (!std::cout)
        throw Failure{1, "standard output closed"};
}

json event(const char *kind, json payload) { return {{"version", 1}, {"kind", kind}, {kind, std::move(payload)}}; }

std::int64_t frameArgument(const json &args) {
    const auto it = args.find("frameNo");
    if (it == args.end() || !it->is_number_integer())
        throw EngineError{"InvalidFrameNo", ""};
    return it->get<std::int64_t>();
}

json snapshot(const json &args) {
    networkFault();
    json all = state();
    const json &run = engineRun(all, requiredText(args, "runId"));
    const auto now = nowMs();
    const auto instants = frameInstants(run, now);
    const auto latest = static_cast<std::int64_t>(instants.size());
    std::int64_t frame = latest;
    if (const auto it = args.find("frameNo"); it != args.end() && !it->is_null()) {
        frame = frameArgument(args);
        // Frame 0 is the run's start, the first kept frame.
        if (frame < 0 || frame > latest)
            throw EngineError{"FrameOutOfRange", std::to_string(frame)};
        frame = std::max<std::int64_t>(frame, 1);
    }
    return snapshotOfFrame(run, instants, frame, now);
}

json jump(const json &args) {
    const std::string scenario = activeScenario();
    networkFault();
    if (scenario == "busy")
        throw EngineError{"Busy", "another rewind of this run is in progress"};
    if (scenario == "unsupported")
        throw EngineError{"UnsupportedSandbox", "the run's sandbox cannot be rewound in place"};
    const auto started = std::chrono::steady_clock::now();
    const std::string runId = requiredText(args, "runId");
    const std::int64_t frame = frameArgument(args);
    const auto confirm = args.find("confirm");
    if (confirm == args.end() || !confirm->is_boolean() || !confirm->get<bool>())
        throw EngineError{"ConfirmationRequired", "a rewind deletes later frames and must be confirmed"};
    json result;
    withState(runStateFile, seedRunState, [&](json &all) {
        json &run = engineRun(all, runId);
        const auto now = nowMs();
        if (runHasSettled(run, now))
            throw EngineError{"RewindFailed", "run " + runId + " has ended; it can no longer be rewound"};
        const auto instants = frameInstants(run, now);
        const auto latest = static_cast<std::int64_t>(instants.size());
        if (frame < 1 || frame > latest)
            throw EngineError{"FrameOutOfRange", std::to_string(frame)};
        const auto at = instants[static_cast<std::size_t>(frame - 1)];
        // Attempts (transcript lines stand for them) made after the frame go.
        std::int64_t attempts = 0;
        for (const auto &block : transcriptAt(run, now))
            attempts += block["timestampMs"].get<std::int64_t>() > at && block["role"] == "tool_call";
        rewindRunTo(run, at, now);
        result = {
            {"ok", true},
            {"newFrameNo", frame},
            {"revertedSandboxes", 1},
            {"deletedFrames", latest - frame},
            {"deletedAttempts", attempts},
            {"invalidatedDiffs", attempts},
            {"durationMs",
             std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()},
            {"auditRowId", nextAuditRowId(all)}};
    });
    return result;
}

// A run-control name: the change under the state's lock, answered with the
// audit row id under one of the containers replies use.
json control(const std::string &method, const json &args) {
    const std::string runId = requiredText(args, "runId");
    json reply;
    withState(runStateFile, seedRunState, [&](json &all) {
        json &run = engineRun(all, runId);
        try {
            if (method == "runs.approve" || method == "runs.deny")
                decideRun(run, requiredText(args, "nodeId"), method == "runs.approve" ? "approved" : "denied",
                          std::nullopt);
            else if (method == "runs.cancel")
                cancelRun(run);
            else if (runHasSettled(run, nowMs()))
                throw Failure{1, "run " + runId + " has ended; there is nothing to resume"};
        } catch (const Failure &failure) {
            throw EngineError{"InvalidState", failure.message};
        }
        const std::string audit = nextAuditRowId(all);
        if (method == "runs.cancel")
            reply = {{"ok", true}, {"data", {{"runId", runId}, {"auditRowId", audit}}}};
        else if (method == "workflowRuns.resume")
            reply = {{"ok", true}, {"mutation", {{"runId", runId}, {"audit_row_id", audit}}}};
        else
            reply = {{"ok", true}, {"result", {{"runId", runId}, {"auditRowId", audit}}}};
    });
    return reply;
}

// --- Streams --------------------------------------------------------------------

// The synthetic stream of the scale scenario.
void scaleStream(const std::string &runId, const std::string &spec) {
    std::map<std::string, std::int64_t> settings = {{"nodes", 10000}, {"rate", 1000}, {"deltas", 5000}, {"ops", 3}};
    std::istringstream in(spec);
    for (std::string pair; std::getline(in, pair, ',');) {
        const auto equals = pair.find('=');
        if (equals == std::string::npos || !settings.contains(pair.substr(0, equals)))
            throw Failure{2, "QUENLARK_STANDIN_DEVTOOLS_SCALE: unknown setting " + pair};
        settings[pair.substr(0, equals)] = std::max<std::int64_t>(1, std::atoll(pair.c_str() + equals + 1));
    }
    json root = {{"id", 1},
                 {"type", "workflow"},
                 {"name", "scale"},
                 {"props", {{"state", "running"}}},
                 {"children", json::array()},
                 {"depth", 0}};
    std::vector<std::int64_t> tasks;
    std::int64_t nextId = 2;
    while (nextId <= settings["nodes"]) {
        json group = {{"id", nextId++},          {"type", "sequence"},        {"name", "Group"},
                      {"props", json::object()}, {"children", json::array()}, {"depth", 1}};
        for (int i = 0; i < 99 && nextId <= settings["nodes"]; ++i) {
            const std::int64_t id = nextId++;
            group["children"].push_back({{"id", id},
                                         {"type", "task"},
                                         {"name", "Task " + std::to_string(id)},
                                         {"props", {{"state", "pending"}}},
                                         {"task", {{"nodeId", "task-" + std::to_string(id)}, {"kind", "agent"}}},
                                         {"children", json::array()},
                                         {"depth", 2}});
            tasks.push_back(id);
        }
        root["children"].push_back(std::move(group));
    }
    printDevToolsEvent(
        "devtools", event("snapshot", {{"version", 1}, {"runId", runId}, {"frameNo", 1}, {"seq", 1}, {"root", root}}));
    if (tasks.empty())
        return;
    std::uint64_t random = 88172645463325252ull;
    auto nextRandom = [&] {
        random ^= random << 13;
        random ^= random >> 7;
        random ^= random << 17;
        return random;
    };
    const auto start = std::chrono::steady_clock::now();
    const auto period = std::chrono::nanoseconds(1'000'000'000 / settings["rate"]);
    for (std::int64_t i = 0; i < settings["deltas"]; ++i) {
        std::this_thread::sleep_until(start + period * i);
        json ops = json::array();
        const auto count = 1 + static_cast<std::int64_t>(nextRandom() % static_cast<std::uint64_t>(settings["ops"]));
        const auto stamp =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        for (std::int64_t op = 0; op < count; ++op) {
            const auto id = tasks[nextRandom() % tasks.size()];
            ops.push_back({{"op", "updateProps"},
                           {"id", id},
                           {"props", {{"state", nextRandom() % 2 ? "running" : "finished"}, {"emittedAtNs", stamp}}}});
        }
        printDevToolsEvent("devtools", event("delta", {{"baseSeq", i + 1}, {"seq", i + 2}, {"ops", ops}}));
    }
}

// A snapshot first (whatever after-seq was asked for), then one delta per new
// frame until the run has ended. A rewind seen on the way is announced as a
// gap, followed by a snapshot of the frame the run stands at.
void devToolsStream(const json &args) {
    const std::string runId = requiredText(args, "runId");
    if (const char *scale = std::getenv("QUENLARK_STANDIN_DEVTOOLS_SCALE"); scale && *scale)
        return scaleStream(runId, scale);
    std::int64_t sent = 0;
    std::int64_t rewinds = 0;
    json tree;
    for (;;) {
        json all = state();
        json run;
        try {
            run = engineRun(all, runId);
        } catch (const EngineError &error) {
            throw Failure{1, error.message + " (error." + error.code + ")"};
        }
        const auto now = nowMs();
        const auto instants = frameInstants(run, now);
        const auto latest = static_cast<std::int64_t>(instants.size());
        if (sent > 0 && run.value("rewinds", 0) != rewinds) {
            printDevToolsEvent("devtools", event("gapResync", {{"fromSeq", std::min(latest, sent)}, {"toSeq", sent}}));
            sent = 0;
        }
        if (sent == 0) {
            const json first = snapshotOfFrame(run, instants, latest, now);
            printDevToolsEvent("devtools", event("snapshot", first));
            tree = first["root"];
            sent = latest;
            rewinds = run.value("rewinds", 0);
            networkFault();
        }
        for (; sent < latest; ++sent) {
            json next = treeAt(run, instants[static_cast<std::size_t>(sent)]);
            printDevToolsEvent(
                "devtools",
                event("delta", {{"version", 1}, {"baseSeq", sent}, {"seq", sent + 1}, {"ops", treeDiff(tree, next)}}));
            tree = std::move(next);
        }
        if (runHasSettled(run, now))
            return;
        pauseWhileOutputIsRead(pollInterval);
    }
}

// The run's transcript blocks as they become due, until the run has ended.
void chatStream(const json &args) {
    const std::string runId = requiredText(args, "runId");
    std::set<std::string> sent;
    for (;;) {
        json all = state();
        json run;
        try {
            run = engineRun(all, runId);
        } catch (const EngineError &error) {
            throw Failure{1, error.message + " (error." + error.code + ")"};
        }
        const auto now = nowMs();
        for (const auto &block : transcriptAt(run, now)) {
            // A rewound run says its lines again, at their new times.
            const std::string key = block["id"].get<std::string>() + "@" + block["timestampMs"].dump();
            if (sent.insert(key).second)
                printDevToolsEvent("chat", block);
        }
        if (runHasSettled(run, now))
            return;
        pauseWhileOutputIsRead(pollInterval);
    }
}

} // namespace

bool devToolsMethod(const std::string &method, const json &args, json &reply) {
    static const std::set<std::string> controls = {"runs.approve", "runs.deny", "runs.cancel", "workflowRuns.resume"};
    if (method != "getDevToolsSnapshot" && method != "jumpToFrame" && !controls.contains(method))
        return false;
    try {
        if (method == "getDevToolsSnapshot")
            reply = snapshot(args);
        else if (method == "jumpToFrame")
            reply = jump(args);
        else
            reply = control(method, args);
    } catch (const EngineError &error) {
        const std::string text =
            error.message.empty() ? "error." + error.code : error.message + " (error." + error.code + ")";
        reply = {{"ok", false}, {"error", text}};
    }
    return true;
}

bool devToolsStreamMethod(const std::string &method, const json &args) {
    if (method == "streamDevTools")
        devToolsStream(args);
    else if (method == "streamChat")
        chatStream(args);
    else
        return false;
    return true;
}

} // namespace standin
