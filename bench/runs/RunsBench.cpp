// Figures of the runs screen against a 16 ms frame, with 10,000 listed runs:
//  - one keystroke in the search field: filter, group into sections and
//    update the list model (the rows of the previous text are on screen);
//  - the first keystroke ("" to "1": the runs with a 1 in their id or
//    workflow, all over the list), a later one ("1" to "12") and clearing
//    the search ("12" to ""), each as the main thread's CPU time;
//  - the same through the bare filter alone, the floor of the work;
//  - one poll applied, as the main thread pays for it: the decoded runs
//    stored, pruned, filtered, grouped and the list model updated (CPU time
//    of the main thread; the reply is read and decoded on the gateway's pool);
//  - the same poll end to end in wall time, decode and thread hops included;
//  - a poll that brings the same runs again, main-thread CPU time.

#include "notifications/AppNotifications.h"
#include "runs/RunsFilter.h"
#include "runs/RunsViewModel.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>

#include <time.h>

using namespace Quenlark;

namespace {

const char *statuses[] = {"running", "finished", "failed", "cancelled", "waiting-approval", "stale"};

std::string runsReply(int generation) {
    nlohmann::json runs = nlohmann::json::array();
    for (int i = 0; i < 10000; ++i)
        runs.push_back({{"runId", "run-" + std::to_string(i)},
                        {"workflowName", "workflow " + std::to_string(i % 37)},
                        {"status", statuses[(i + generation) % 6]},
                        {"startedAtMs", 1704067200000LL + i * 1000LL},
                        {"summary", {{"total", 12}, {"finished", 7}, {"failed", 1}}}});
    return nlohmann::json{{"runs", runs}}.dump();
}

// Answers listRuns from a reply prepared beforehand.
class FixedDispatcher final : public LocalDispatcher {
public:
    std::string reply;
    std::expected<std::string, CallError> perform(const LocalClientCallContext &) override { return reply; }
    std::expected<std::shared_ptr<EventStream>, CallError> openEventStream(std::string_view,
                                                                           std::string_view) override {
        return std::unexpected(QuenlarkError::notAvailable("no stream"));
    }
};

struct Screen {
    std::shared_ptr<FixedDispatcher> dispatcher = std::make_shared<FixedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), dispatcher};
    AppNotifications notifications{nullptr};
    RunsViewModel model{&client, &notifications};
    Screen() {
        dispatcher->reply = runsReply(0);
        QCoro::waitFor(model.loadRuns(false, false));
    }
};

void keystroke(benchmark::State &state) {
    Screen screen;
    const QString texts[] = {QStringLiteral("w"), QStringLiteral("wo"), QStringLiteral("wor"),
                             QStringLiteral("workflow 1"), QStringLiteral("")};
    std::size_t i = 0;
    for (auto _ : state)
        screen.model.setSearchText(texts[i++ % std::size(texts)]);
}
BENCHMARK(keystroke)->Unit(benchmark::kMillisecond);

double threadSeconds();

// One step of the search ("" to "1", "1" to "12", "12" to "", then a search
// that matches nothing and its clearing, "no such run" to ""), timed on the
// main thread's clock; the other steps bring the text there untimed.
void searchStep(benchmark::State &state) {
    Screen screen;
    const QString texts[] = {QStringLiteral("1"), QStringLiteral("12"), QString(), QStringLiteral("no such run"),
                             QString()};
    const auto timed = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        for (std::size_t step = 0; step < std::size(texts); ++step) {
            if (step != timed) {
                screen.model.setSearchText(texts[step]);
                continue;
            }
            const double start = threadSeconds();
            screen.model.setSearchText(texts[step]);
            state.SetIterationTime(threadSeconds() - start);
        }
    }
}
BENCHMARK(searchStep)
    ->ArgName("first0_later1_clear2_nomatchcleared4")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void filterOnly(benchmark::State &state) {
    Screen screen;
    const auto keys = runSearchKeys(screen.model.runs());
    RunsFilterState filter;
    filter.searchText = QStringLiteral("workflow 1");
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state)
        benchmark::DoNotOptimize(filterRuns(screen.model.runs(), keys, filter, now));
}
BENCHMARK(filterOnly)->Unit(benchmark::kMillisecond);

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Main-thread CPU time of one poll: the main thread only waits while the
// pool reads and decodes, so its own CPU time is what the frame loses.
void applyPollMainThread(benchmark::State &state) {
    Screen screen;
    const std::string replies[] = {runsReply(1), runsReply(2)};
    std::size_t i = 0;
    for (auto _ : state) {
        screen.dispatcher->reply = replies[i++ % 2];
        const double start = threadSeconds();
        QCoro::waitFor(screen.model.loadRuns(false, false));
        state.SetIterationTime(threadSeconds() - start);
    }
}
BENCHMARK(applyPollMainThread)->Unit(benchmark::kMillisecond)->UseManualTime();

void applyPollWall(benchmark::State &state) {
    Screen screen;
    const std::string replies[] = {runsReply(1), runsReply(2)};
    std::size_t i = 0;
    for (auto _ : state) {
        screen.dispatcher->reply = replies[i++ % 2];
        QCoro::waitFor(screen.model.loadRuns(false, false));
    }
}
BENCHMARK(applyPollWall)->Unit(benchmark::kMillisecond);

// The common poll: nothing changed since the last one.
void applyPollUnchangedMainThread(benchmark::State &state) {
    Screen screen;
    for (auto _ : state) {
        const double start = threadSeconds();
        QCoro::waitFor(screen.model.loadRuns(false, false));
        state.SetIterationTime(threadSeconds() - start);
    }
}
BENCHMARK(applyPollUnchangedMainThread)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
