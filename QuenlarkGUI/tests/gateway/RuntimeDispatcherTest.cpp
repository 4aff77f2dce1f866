// The engine runtime behind the local road: which calls are forwarded and how
// their failures read, the live stream read from the runtime (split at every
// byte, handed over as it arrives, its child killed when the consumer stops),
// the checks of the runtime path, and the `quenlark` stand-in's runtime
// methods through the real client on a copy of the demo project.

#include "gateway/QuenlarkClient.h"

#include "gateway/LocalEventStream.h"
#include "gateway/RuntimeDispatcher.h"
#include "models/AggregateScore.h"
#include "models/Approval.h"
#include "models/ApprovalDecision.h"
#include "models/CostReport.h"
#include "models/CronSchedule.h"
#include "models/LatencyMetrics.h"
#include "models/MemoryFact.h"
#include "models/MemoryRecallResult.h"
#include "models/MetricsFilter.h"
#include "models/QuenlarkPrompt.h"
#include "models/RunSummary.h"
#include "models/SQLResult.h"
#include "models/SQLTableInfo.h"
#include "models/SQLTableSchema.h"
#include "models/ScoreRow.h"
#include "models/Snapshot.h"
#include "models/Ticket.h"
#include "models/TokenMetrics.h"
#include "process/ChildProcess.h"

#include "GatewayTestSupport.h"
#include "support/ClientCall.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

using namespace Quenlark;

using gatewaytest::readFile;
using gatewaytest::StandinTools;
using gatewaytest::TempDir;
using gatewaytest::writeFile;
using nlohmann::json;
using Quenlark::Event;
namespace fs = std::filesystem;

namespace {

constexpr auto deadline = std::chrono::seconds(20);

// A runtime written as a shell script: it logs each invocation's words and
// standard input, then answers as the body says.
std::string writeRuntime(const TempDir &dir, const std::string &body) {
    const std::string path = dir / "runtime";
    writeFile(path,
              "#!/bin/sh\n"
              "input=$(cat)\n"
              "printf '%s %s %s\\n' \"$2\" \"$3\" \"$input\" >> '" +
                  (dir / "runtime.log") + "'\n" + body,
              true);
    return path;
}

void spin(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits until the condition holds or the deadline passes.
bool eventually(const std::function<bool()> &condition) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        spin(20);
    }
    return true;
}

// The next event of a stream that is not a pause, waiting for it.
std::optional<Event> nextEvent(Quenlark::EventStream &stream) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
        auto event = stream.next();
        if (!event || event->tag != Event::Tag::none)
            return event;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// A stream event as it came.
struct DataEvent {
    json data;
    static std::expected<DataEvent, DecodingError> decode(const json &data) { return DataEvent{data}; }
};

std::string unavailable(const std::string &method) {
    return "error: Local method " + method + " is unavailable without the Quenlark runtime";
}

} // namespace

TEST(RuntimeDispatcher, ForwardsOnlyWhatTheLocalRoadCannotServe) {
    TempDir dir;
    const std::string runtime = writeRuntime(dir, R"(case "$3" in
  listTickets) echo '{"tickets":[{"id":"a.md","content":"x"}]}' ;;
  getTicket) echo 'ticket store is locked' >&2; exit 3 ;;
  deleteTicket) exit 4 ;;
  deleteCron) echo '{"ok":false,"error":"cron is running"}' ;;
  listCrons) echo '  ' ;;
  jumpToFrame) echo 'engine connection refused' >&2; exit 69 ;;
  listSnapshots) echo '{"ok":false,"error":"unknown method listSnapshots"}' ;;
  forkRun) echo '{"ok":false,"error":"unknown method replayRun"}' ;;
  replayRun) echo '{"ok":true,"error":"unknown method replayRun"}' ;;
esac
)");
    struct Case {
        const char *name;
        std::function<QCoro::Task<std::string>(QuenlarkClient &)> invoke;
        std::string result;
        std::string logged; // the runtime's words and input, empty when not run
    };
    const std::vector<Case> cases = {
        {"served locally", CALL(client.callDataAsync("echo", {{"x", 1}}), co_return *r;), R"({"x":1})", ""},
        {"forwarded", CALL(client.listTickets(), co_return r->front().id;), "a.md", "call listTickets {}"},
        {"exit status with standard error", CALL(client.getTicket("t"), co_return r->id;),
         "error: ticket store is locked", R"(call getTicket {"ticketId":"t"})"},
        {"exit status alone", CALL(client.deleteTicket("t"), co_return "deleted";),
         "error: " + runtime + " exited with status 4", R"(call deleteTicket {"ticketId":"t"})"},
        {"ok:false reply", CALL(client.deleteCron("c1"), co_return "deleted";), "error: cron is running",
         R"(call deleteCron {"cronID":"c1"})"},
        {"blank reply reads as an empty object", CALL(client.callDataAsync("listCrons", json::object()), co_return *r;),
         "{}", "call listCrons {}"},
        // A runtime without the method leaves it as unavailable as the local road did.
        {"unknown method reads as not available", CALL(client.listSnapshots("r1"), co_return "listed";),
         unavailable("listSnapshots"), R"(call listSnapshots {"runId":"r1"})"},
        {"another method's name is the runtime's own failure", CALL(client.forkRun("s1"), co_return r->runId;),
         "error: unknown method replayRun", R"(call forkRun {"snapshotId":"s1"})"},
        {"only a failure envelope counts",
         CALL(client.callDataAsync("replayRun", {{"snapshotId", "s1"}}), co_return *r;),
         R"({"ok":true,"error":"unknown method replayRun"})", R"(call replayRun {"snapshotId":"s1"})"},
    };
    QuenlarkClient client(dir.path(), std::make_shared<Quenlark::RuntimeDispatcher>(runtime));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "runtime.log");
        EXPECT_EQ(QCoro::waitFor(c.invoke(client)), c.result);
        EXPECT_EQ(readFile(dir / "runtime.log"), c.logged.empty() ? "" : c.logged + "\n");
    }

    // A runtime that could not reach its engine fails with a transport error
    // of its own, carrying the runtime's status as code and its text.
    auto lost = QCoro::waitFor(client.callDataAsync("jumpToFrame", {{"runId", "r"}, {"frameNo", 1}}));
    ASSERT_FALSE(lost);
    ASSERT_TRUE(lost.error().serviceError());
    EXPECT_EQ(lost.error().serviceError()->service, CallError::Service::transport);
    EXPECT_EQ(lost.error().serviceError()->code, 69);
    EXPECT_EQ(lost.error().description(), "engine connection refused");

    // The test hooks never reach the runtime: "mockResult" answers locally, a
    // non-text "error" passes the local road but is left out when forwarded.
    fs::remove(dir / "runtime.log");
    auto mocked = QCoro::waitFor(client.callDataAsync("listTickets", {{"mockResult", {{"tickets", json::array()}}}}));
    EXPECT_EQ(mocked.value_or(""), R"({"tickets":[]})");
    EXPECT_EQ(readFile(dir / "runtime.log"), "");
    auto forwarded = QCoro::waitFor(client.callDataAsync("listTickets", {{"error", 5}, {"query", "gate"}}));
    EXPECT_EQ(forwarded.value_or(""), R"({"tickets":[{"id":"a.md","content":"x"}]})");
    EXPECT_EQ(readFile(dir / "runtime.log"), "call listTickets {\"query\":\"gate\"}\n");

    // Without a runtime the exact not-available text reaches the caller.
    QuenlarkClient alone(dir.path(), Quenlark::makeClientDispatcher(std::nullopt));
    EXPECT_EQ(QCoro::waitFor(CALL(client.listTickets(), co_return "listed";)(alone)), unavailable("listTickets"));
}

TEST(RuntimeDispatcher, EventStreamTextSplitAtEveryByte) {
    const std::string text = "event: RunStarted\r\ndata: {\"runId\":\"r1\"}\n\n: comment\ndata: a\ndata: b\n\n"
                             "event: RunFinished\ndata: {\"runId\":\"r1\"}";
    const auto whole = Quenlark::parseSSEEvents(text);
    ASSERT_EQ(whole.size(), 4u); // three events and the end
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        Quenlark::SSEStreamParser parser;
        auto events = parser.feed(text.substr(0, cut));
        // An event is handed over once its blank line is in, never before.
        const std::size_t complete = cut >= text.find("\n\n", text.find("a\ndata")) + 2 ? 2
                                     : cut >= text.find("\n\n") + 2                     ? 1
                                                                                        : 0;
        EXPECT_EQ(events.size(), complete);
        for (auto &event : parser.feed(text.substr(cut)))
            events.push_back(std::move(event));
        for (auto &event : parser.finish())
            events.push_back(std::move(event));
        events.push_back({Event::Tag::end, {}});
        EXPECT_EQ(events, whole);
    }
}

TEST(RuntimeDispatcher, StreamEventsArriveLiveAndTheChildDiesWithTheConsumer) {
    TempDir dir;
    const std::string runtime = writeRuntime(dir, "echo $$ > '" + (dir / "pid") + R"('
case "$3" in
  streamRunEvents) printf 'event: RunStarted\ndata: {"runId":"r1"}\n\n'; exec sleep 600 ;;
  streamChat) printf 'event: a\ndata: 1\n\n'; echo 'chat went away' >&2; exit 2 ;;
  streamDevTools) printf 'event: a\ndata: 1\n\n'; echo 'engine connection lost' >&2; exit 69 ;;
esac
)");
    Quenlark::RuntimeDispatcher dispatcher(runtime);
    const LocalClientCallContext context{"streamRunEvents", R"({"runId":"all-runs","error":1})", dir.path()};
    auto opened = dispatcher.openEventStream(context);
    ASSERT_TRUE(opened);
    auto stream = *opened;
    // The first event comes while the child still runs.
    const auto first = nextEvent(*stream);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->tag, Event::Tag::json);
    EXPECT_EQ(first->payload, R"({"data":"{\"runId\":\"r1\"}","event":"RunStarted"})");
    EXPECT_EQ(readFile(dir / "runtime.log"), "stream streamRunEvents {\"runId\":\"all-runs\"}\n");
    const pid_t pid = std::stoi(readFile(dir / "pid"));
    EXPECT_EQ(::kill(pid, 0), 0);
    stream.reset();
    opened = {};
    EXPECT_TRUE(eventually([&] { return ::kill(pid, 0) != 0; })) << "the runtime still runs";
    EXPECT_TRUE(eventually([] { return runningChildCount() == 0; }));

    // A runtime that fails ends its stream with the runner's text.
    auto chat = dispatcher.openEventStream(LocalClientCallContext{"streamChat", "{}", dir.path()});
    ASSERT_TRUE(chat);
    EXPECT_EQ(nextEvent(**chat)->tag, Event::Tag::json);
    const auto failed = nextEvent(**chat);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->tag, Event::Tag::error);
    EXPECT_EQ(failed->payload, "chat went away");
    // One that lost its engine ends as unreachable, which the client reads as a transport error.
    QuenlarkClient client(dir.path(), std::make_shared<Quenlark::RuntimeDispatcher>(runtime));
    auto devtools = QCoro::waitFor(client.streamDevTools<DataEvent>("r1").collect());
    ASSERT_EQ(devtools.values.size(), 1u);
    EXPECT_EQ(devtools.values[0].data, 1);
    ASSERT_TRUE(devtools.error && devtools.error->serviceError());
    EXPECT_EQ(devtools.error->serviceError()->service, CallError::Service::transport);
    EXPECT_EQ(devtools.error->serviceError()->code, 69);
    EXPECT_EQ(devtools.error->description(), "engine connection lost");

    // Replayed local events are still answered by the local road.
    auto replayed = dispatcher.openEventStream(LocalClientCallContext{"streamChat", R"({"events":[1]})", dir.path()});
    ASSERT_TRUE(replayed);
    EXPECT_EQ((*replayed)->events().size(), 1u);
}

TEST(RuntimeDispatcher, RuntimePathChecks) {
    TempDir dir;
    writeFile(dir / "good", "#!/bin/sh\n", true);
    writeFile(dir / "plain", "data\n");
    writeFile(dir / "shared", "#!/bin/sh\n", true);
    ::chmod((dir / "shared").c_str(), 0775);
    writeFile(dir / "open", "#!/bin/sh\n", true);
    ::chmod((dir / "open").c_str(), 0757);
    fs::create_symlink(dir / "good", dir / "link");
    fs::create_symlink(dir / "open", dir / "link-open");
    struct Case {
        std::string path;
        std::string result; // the path, or "refused: " and why
    };
    const std::vector<Case> cases = {
        {dir / "good", dir / "good"},
        {dir / "link", dir / "link"},
        {"relative/quenlark", "refused: \"relative/quenlark\" is not an absolute path"},
        {"", "refused: \"\" is not an absolute path"},
        {dir / "missing", "refused: cannot resolve " + (dir / "missing") + ": No such file or directory"},
        {dir.path(), "refused: " + dir.path() + " is not a regular file"},
        {dir / "plain", "refused: " + (dir / "plain") + " is not executable"},
        {dir / "shared", "refused: " + (dir / "shared") + " can be written by other users"},
        {dir / "link-open", "refused: " + (dir / "link-open") + " can be written by other users"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const auto checked = Quenlark::checkEngineRuntimePath(c.path);
        EXPECT_EQ(checked ? *checked : "refused: " + checked.error(), c.result);
    }
    ::setenv("QUENLARK_ENGINE_RUNTIME", (dir / "shared").c_str(), 1);
    EXPECT_EQ(Quenlark::engineRuntimeFromEnvironment(), std::nullopt);
    ::setenv("QUENLARK_ENGINE_RUNTIME", (dir / "good").c_str(), 1);
    EXPECT_EQ(Quenlark::engineRuntimeFromEnvironment(), dir / "good");
    ::unsetenv("QUENLARK_ENGINE_RUNTIME");
    EXPECT_EQ(Quenlark::engineRuntimeFromEnvironment(), std::nullopt);
}
