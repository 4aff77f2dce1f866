// Live-run store costs against the 16 ms of a 60 Hz frame.
//
// 1. One delta of 1-3 prop updates applied to a 10,000-node tree (sequence
//    checks, edits, republishing, the running-node count, ghost upkeep).
// 2. The removal of a 10,000-node keyed subtree: every keyed node becomes a
//    ghost record (a deep copy), the cap evicting the oldest.
// 3. The stand-in runtime streaming 1,000 deltas per second into a store
//    through the gateway and the dev-tools client: the delay from the moment
//    the stand-in writes a delta to the moment the store applies it, beside
//    the same event text read straight from a pipe through `cat`.

#include "devtools/DevToolsClient.h"
#include "devtools/DevToolsStore.h"
#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace Quenlark;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Percentiles {
    double p50, p99, max;
};
Percentiles percentiles(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))];
    };
    return {at(0.5), at(0.99), samples.back()};
}

std::int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A root over groups of 99 keyed task leaves: `count` nodes in all.
json bigTree(int count, bool keyed, int firstId = 1) {
    json root = {{"id", firstId},
                 {"type", "workflow"},
                 {"name", "root"},
                 {"props", {{"state", "running"}}},
                 {"children", json::array()},
                 {"depth", 0}};
    if (keyed)
        root["task"] = {{"nodeId", "root-" + std::to_string(firstId)}, {"kind", "agent"}};
    int id = firstId + 1;
    while (id < firstId + count) {
        json group = {{"id", id},
                      {"type", "sequence"},
                      {"name", "group"},
                      {"props", json::object()},
                      {"children", json::array()},
                      {"depth", 1}};
        if (keyed)
            group["task"] = {{"nodeId", "group-" + std::to_string(id)}, {"kind", "group"}};
        ++id;
        for (int i = 0; i < 99 && id < firstId + count; ++i, ++id)
            group["children"].push_back({{"id", id},
                                         {"type", "task"},
                                         {"name", "task"},
                                         {"props", {{"state", "pending"}}},
                                         {"task", {{"nodeId", "task-" + std::to_string(id)}, {"kind", "agent"}}},
                                         {"children", json::array()},
                                         {"depth", 2}});
        root["children"].push_back(std::move(group));
    }
    return root;
}

DevToolsEvent decoded(const json &value) { return *DevToolsEvent::decode(value); }

void applyBench() {
    DevToolsStore store(nullptr);
    store.setLogSink([](auto...) {});
    store.applyEvent(
        decoded({{"kind", "snapshot"},
                 {"snapshot", {{"runId", "r"}, {"frameNo", 1}, {"seq", 1}, {"root", bigTree(10000, false)}}}}));
    std::mt19937 random(7);
    std::vector<double> samples;
    for (int i = 0; i < 3000; ++i) {
        json ops = json::array();
        const int count = 1 + static_cast<int>(random() % 3);
        for (int op = 0; op < count; ++op)
            ops.push_back({{"op", "updateProps"},
                           {"id", 2 + static_cast<int>(random() % 9998)},
                           {"props", {{"state", random() % 2 ? "running" : "finished"}}}});
        const DevToolsEvent event =
            decoded({{"kind", "delta"}, {"delta", {{"baseSeq", i + 1}, {"seq", i + 2}, {"ops", ops}}}});
        const auto start = Clock::now();
        store.applyEvent(event);
        samples.push_back(ms(Clock::now() - start));
    }
    const auto p = percentiles(samples);
    std::printf("delta of 1-3 ops on 10,000 nodes     p50 %.3f ms  p99 %.3f ms  max %.3f ms  (p99 = %.1f%% of 16 ms)\n",
                p.p50, p.p99, p.max, 100.0 * p.p99 / 16.0);
}

void ghostBench() {
    std::vector<double> samples;
    for (int round = 0; round < 5; ++round) {
        DevToolsStore store(nullptr);
        store.setLogSink([](auto...) {});
        json root = bigTree(2, false);
        root["children"] = json::array({bigTree(10000, true, 100)});
        store.applyEvent(decoded(
            {{"kind", "snapshot"}, {"snapshot", {{"runId", "r"}, {"frameNo", 1}, {"seq", 1}, {"root", root}}}}));
        const DevToolsEvent removal =
            decoded({{"kind", "delta"},
                     {"delta", {{"baseSeq", 1}, {"seq", 2}, {"ops", {{{"op", "removeNode"}, {"id", 100}}}}}}});
        const auto start = Clock::now();
        store.applyEvent(removal);
        samples.push_back(ms(Clock::now() - start));
        if (round == 0)
            std::printf("(ghost records kept after the removal: %zu, cap %lld)\n", store.ghostNodes().size(),
                        static_cast<long long>(store.ghostNodeCap()));
    }
    const auto p = percentiles(samples);
    std::printf("ghost capture of a 10,000-node removal  median %.1f ms  max %.1f ms  (5 runs)\n", p.p50, p.max);
}

// Passes the client's events on, noting the stand-in's stamp of each delta.
class StampingProvider final : public DevToolsStreamProvider {
public:
    explicit StampingProvider(std::shared_ptr<DevToolsClient> client) : m_client(std::move(client)) {}
    std::map<std::int64_t, std::int64_t> stampBySeq;

    GatewayStream<DevToolsEvent> streamDevTools(std::string runId, std::optional<std::int64_t> afterSeq) override {
        StreamSink<DevToolsEvent> sink;
        auto stream = sink.stream();
        relay(std::make_shared<GatewayStream<DevToolsEvent>>(m_client->streamDevTools(runId, afterSeq)), sink);
        return stream;
    }
    QCoro::Task<std::expected<DevToolsSnapshot, CallError>>
    getDevToolsSnapshot(std::string runId, std::optional<std::int64_t> frameNo) override {
        return m_client->getDevToolsSnapshot(std::move(runId), frameNo);
    }
    QCoro::Task<std::expected<DevToolsJumpResult, CallError>> jumpToFrame(std::string runId, std::int64_t frameNo,
                                                                          bool confirm) override {
        return m_client->jumpToFrame(std::move(runId), frameNo, confirm);
    }

private:
    QCoro::Task<void> relay(std::shared_ptr<GatewayStream<DevToolsEvent>> upstream, StreamSink<DevToolsEvent> sink) {
        while (auto element = co_await upstream->next()) {
            if (!*element || sink.isCancelled())
                break;
            if (const auto *delta = (*element)->delta()) {
                for (const auto &op : delta->ops) {
                    if (const auto *update = std::get_if<DevToolsDeltaOp::UpdateProps>(&op.value)) {
                        if (const auto it = update->props.find("emittedAtNs"); it != update->props.end())
                            stampBySeq[delta->seq] = static_cast<std::int64_t>(*it->second.asNumber());
                    }
                }
            }
            sink.yield(std::move(**element));
        }
        sink.finish();
    }
    std::shared_ptr<DevToolsClient> m_client;
};

// The stand-in's scale stream into a store; the lag of every applied delta.
std::vector<double> runtimeLag(const std::string &standin, const std::string &workspace, int deltas) {
    ::setenv("QUENLARK_STANDIN_DEVTOOLS_SCALE",
             ("nodes=10000,rate=1000,deltas=" + std::to_string(deltas) + ",ops=3").c_str(), 1);
    QuenlarkClient gateway(workspace, std::make_shared<RuntimeDispatcher>(standin));
    auto provider = std::make_shared<StampingProvider>(std::make_shared<DevToolsClient>(&gateway));
    DevToolsStore store(provider);
    std::vector<double> lags;
    store.setLogSink([&](LogCategory, LogLevel, std::string_view message, const LogMetadata &metadata) {
        if (message != "DevTools applyEvent")
            return;
        const auto stamp = provider->stampBySeq.find(std::atoll(metadata.at("seq").c_str()));
        if (stamp != provider->stampBySeq.end())
            lags.push_back(static_cast<double>(monotonicNs() - stamp->second) / 1e6);
    });
    store.connectRun("scale-run");
    const auto until = Clock::now() + std::chrono::seconds(120);
    while (store.eventsApplied() < deltas + 1 && Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    store.disconnect();
    ::unsetenv("QUENLARK_STANDIN_DEVTOOLS_SCALE");
    return lags;
}

// The same event text read line by line through `cat`.
std::vector<double> catLag(const std::string &standin, const std::string &workspace, int deltas) {
    const std::string command = "cd '" + workspace +
                                "' && echo '{\"runId\":\"scale-run\"}' | "
                                "QUENLARK_STANDIN_DEVTOOLS_SCALE=nodes=10000,rate=1000,deltas=" +
                                std::to_string(deltas) + ",ops=3 '" + standin + "' runtime stream streamDevTools | cat";
    FILE *pipe = ::popen(command.c_str(), "r");
    std::vector<double> lags;
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (const auto at = line.find("\"emittedAtNs\":"); at != std::string::npos)
            lags.push_back(static_cast<double>(monotonicNs() - std::atoll(line.c_str() + at + 14)) / 1e6);
        line.clear();
    }
    ::pclose(pipe);
    return lags;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int deltas = argc > 1 ? std::atoi(argv[1]) : 5000;
    applyBench();
    ghostBench();

    const std::string workspace = std::filesystem::temp_directory_path() / "quenlark-devtools-bench";
    std::filesystem::create_directories(workspace + "/.quenlark");
    const auto store = percentiles(runtimeLag(QUENLARK_STANDIN_QUENLARK, workspace, deltas));
    const auto cat = percentiles(catLag(QUENLARK_STANDIN_QUENLARK, workspace, deltas));
    std::printf("stand-in -> store at 1,000 deltas/s   p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", store.p50, store.p99,
                store.max);
    std::printf("stand-in | cat, same text             p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", cat.p50, cat.p99,
                cat.max);
    std::filesystem::remove_all(workspace);
    return 0;
}
