// How long one dashboard load takes when each engine and repository request
// takes a scripted time: runs 300 ms, workflows 50, approvals 50, the
// repository 100, landings 200, issues 50, workspaces 50. The stand-in engine
// answers in-process after sleeping on the gateway's pool, as a command line
// would; the peer is the same seven client calls awaited one after another.
//
//   build/bench/dashboard/dashboard_bench [repetitions]

#include "dashboard/DashboardViewModel.h"
#include "gateway/LocalDispatcher.h"
#include "gateway/QuenlarkClient.h"
#include "gateway/QuenlarkError.h"
#include "models/PelloryRepo.h"

#include <QCoreApplication>
#include <QDir>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

using namespace Quenlark;
using nlohmann::json;

namespace {

struct Scripted {
    int delayMs;
    std::string reply;
};

// Looks up each call by method name, blocks the calling thread for the scripted delay and returns
// the scripted JSON. The replies are constant, so repeated loads do the same work.
class DelayedEngine final : public LocalDispatcher {
public:
    DelayedEngine() {
        m_methods = {
            {"hasQuenlarkProject", {0, "true"}},
            {"listRuns",
             {300, json{{"runs",
                         {{{"runId", "run-1"}, {"status", "running"}, {"startedAtMs", 2}},
                          {{"runId", "run-2"}, {"status", "finished"}, {"startedAtMs", 1}}}}}
                       .dump()}},
            {"listWorkflows", {50, json{{"workflows", {{{"id", "hello"}, {"name", "hello"}}}}}.dump()}},
            {"listPendingApprovals",
             {50, json{{"approvals", {{{"id", "a"}, {"runId", "run-1"}, {"nodeId", "gate"}}}}}.dump()}},
            {"getCurrentRepo", {100, json{{"full_name", "quenlark/demo"}}.dump()}},
            {"listLandings", {200, json::array({{{"number", 1}, {"title", "Add review"}, {"state", "open"}}}).dump()}},
            {"listIssues", {50, json::array({{{"number", 1}, {"title", "Bug"}, {"state", "open"}}}).dump()}},
            {"listWorkspaces", {50, json::array({{{"id", "ws-1"}, {"name", "main"}, {"status", "running"}}}).dump()}},
        };
    }

    std::expected<std::string, CallError> perform(const LocalClientCallContext &context) override {
        const auto it = m_methods.find(context.method);
        // A method outside the table fails at once, without a delay, and main notices this through
        // the model's source errors.
        if (it == m_methods.end())
            return std::unexpected(QuenlarkError::notAvailable(context.method + " is not scripted"));
        std::this_thread::sleep_for(std::chrono::milliseconds(it->second.delayMs));
        return it->second.reply;
    }
    std::expected<std::shared_ptr<EventStream>, CallError> openEventStream(std::string_view method,
                                                                           std::string_view) override {
        return std::unexpected(QuenlarkError::notAvailable(std::string(method) + " streams nothing"));
    }

private:
    // Filled in the constructor and only read afterwards, so several pool threads can search it at
    // once without a lock.
    std::map<std::string, Scripted> m_methods;
};

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The seven calls of a load, each awaited before the next starts.
QCoro::Task<void> oneByOne(QuenlarkClient &client) {
    (void)co_await client.listRuns();
    (void)co_await client.listWorkflows();
    (void)co_await client.listPendingApprovals();
    (void)co_await client.getCurrentRepo();
    (void)co_await client.listLandings(std::nullopt);
    (void)co_await client.listIssues("open");
    (void)co_await client.listWorkspaces();
}

// Takes a copy, so sorting leaves the caller's samples in order. Five values give element 2, the
// middle one; four also give element 2, the upper of the middle pair. The list must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    // The load's log lines go to a scratch folder, not the user's app.log.
    const QString logs = QDir::tempPath() + QStringLiteral("/quenlark-dashboard-bench");
    // Set before the application, client and model exist, so that they start with the scratch
    // folder in their environment.
    qputenv("XDG_STATE_HOME", logs.toLocal8Bit());
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, which max raises to 1. At least one sample
    // therefore reaches median.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    // The load and the one-by-one peer share this client and engine, so they differ only in how
    // the calls are arranged. The model keeps a pointer to the client and is declared after it, so
    // it is destroyed first.
    QuenlarkClient client(std::string("/tmp"), std::make_shared<DelayedEngine>());
    DashboardViewModel model(&client, nullptr, nullptr, nullptr);

    std::vector<double> whole, sequential;
    for (int i = 0; i < repetitions; ++i) {
        auto start = std::chrono::steady_clock::now();
        // waitFor runs the event loop until the task has finished, so the sample covers the whole
        // load.
        QCoro::waitFor(model.loadAll());
        whole.push_back(msSince(start));
        // A load with a failed source could end early and look fast. The landing count must be 1
        // because the script lists exactly one.
        if (!model.sourceErrors().empty() || model.landings().size() != 1) {
            std::fprintf(stderr, "the load did not apply every source\n");
            return 1;
        }
        start = std::chrono::steady_clock::now();
        QCoro::waitFor(oneByOne(client));
        sequential.push_back(msSince(start));
    }
    // The ideal load takes the slowest call of each batch plus the repository request between
    // them: 300 + 100 + 200 = 600 ms. The peer pays for all seven, 800 ms, so the best ratio to
    // expect is about 0.75.
    const double loadMs = median(whole);
    const double sumMs = median(sequential);
    std::printf("scripted: 300/50/50 ms core, 100 ms repository, 200/50/50 ms hosted (ideal 600 ms; sum 800 ms)\n");
    std::printf("loadAll (two batches of three at once): %.1f ms (median of %d)\n", loadMs, repetitions);
    std::printf("the seven calls one by one:             %.1f ms (median of %d)\n", sumMs, repetitions);
    std::printf("ratio: %.2f\n", loadMs / sumMs);
    return 0;
}
