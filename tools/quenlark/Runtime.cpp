#include "Runtime.h"

#include "Runs.h"
#include "StandinSupport.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <map>
#include <thread>

using nlohmann::json;

namespace standin {

namespace {

// Deeper argument JSON is refused rather than read.
constexpr int maxArgumentDepth = 256;
constexpr auto streamPollInterval = std::chrono::milliseconds(150);

// The event a run's new status announces; empty for none.
std::string eventForStatus(const std::string &status) {
    if (status == "waiting-approval")
        return "NodeWaitingApproval";
    if (status == "finished")
        return "RunFinished";
    if (status == "failed")
        return "RunFailed";
    if (status == "cancelled")
        return "RunCancelled";
    return "";
}

void printEvent(const std::string &type, const json &summary) {
    json data = {{"type", type}, {"runId", summary["runId"]}, {"status", summary["status"]}};
    if (type == "NodeWaitingApproval")
        data["nodeId"] = "review-gate";
    std::cout << "event: " << type << "\ndata: " << data.dump() << "\n\n" << std::flush;
    if (!std::cout)
        throw Failure{1, "standard output closed"};
}

// One event per change of a run: RunStarted for a run that appears (or is
// still going when the stream opens), then the event of each status it
// reaches. With a run id other than "all-runs" only that run is followed,
// from its current state, until it ends.
void streamRunEvents(const json &args) {
    const std::string runId = args.contains("runId") && args["runId"].is_string() ? args["runId"].get<std::string>()
                                                                                  : std::string("all-runs");
    const bool allRuns = runId == "all-runs";
    std::map<std::string, std::string> known; // run id -> last status
    bool first = true;
    for (;;) {
        const json state = withState(runStateFile, seedRunState, [](json &) {});
        const auto now = nowMs();
        for (const auto &run : state["runs"]) {
            const std::string id = run["runId"];
            if (!allRuns && id != runId)
                continue;
            const json summary = viewRun(run, now).summary;
            const std::string status = summary["status"];
            const auto it = known.find(id);
            if (it == known.end()) {
                known[id] = status;
                // Runs that had ended when the stream opened are its starting
                // point; those still going are announced as if they had just
                // started, so a run launched while the stream opens is never missed.
                if (first && allRuns && isTerminalStatus(status))
                    continue;
                printEvent("RunStarted", summary);
                if (status == "running")
                    continue;
            } else if (it->second == status) {
                continue;
            }
            known[id] = status;
            if (const std::string type = eventForStatus(status); !type.empty())
                printEvent(type, summary);
            if (!allRuns && isTerminalStatus(status))
                return;
        }
        first = false;
        pauseWhileOutputIsRead(streamPollInterval);
    }
}

} // namespace

json readArgumentsFromStdin() {
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return json::object();
    bool tooDeep = false;
    json parsed = json::parse(
        text,
        [&](int depth, json::parse_event_t, json &) {
            tooDeep = tooDeep || depth > maxArgumentDepth;
            return !tooDeep;
        },
        false);
    if (tooDeep)
        throw Failure{2, "the argument JSON is nested too deeply"};
    if (parsed.is_discarded())
        throw Failure{2, "the argument on standard input is not JSON"};
    if (!parsed.is_object())
        throw Failure{2, "the argument on standard input is not a JSON object"};
    return parsed;
}

json runtimeCall(const std::string &method, const json &args) {
    json reply;
    if (projectFileMethod(method, args, reply) || dataMethod(method, args, reply) || sqlMethod(method, args, reply) ||
        devToolsMethod(method, args, reply) || runSnapshotMethod(method, args, reply))
        return reply;
    return {{"ok", false}, {"error", "unknown method " + method}};
}

void runtimeStream(const std::string &method, const json &args) {
    if (method == "streamRunEvents")
        return streamRunEvents(args);
    if (!devToolsStreamMethod(method, args))
        throw Failure{2, "unknown runtime stream " + method};
}

std::optional<std::string> optionalText(const json &args, const std::string &key) {
    const auto it = args.find(key);
    if (it == args.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw Failure{2, "argument " + key + " must be text"};
    return it->get<std::string>();
}

std::string requiredText(const json &args, const std::string &key) {
    auto text = optionalText(args, key);
    if (!text)
        throw Failure{2, "missing argument " + key};
    return *text;
}

std::int64_t integerOr(const json &args, const std::string &key, std::int64_t fallback) {
    const auto it = args.find(key);
    if (it == args.end() || !it->is_number_integer())
        return fallback;
    return it->get<std::int64_t>();
}

} // namespace standin
