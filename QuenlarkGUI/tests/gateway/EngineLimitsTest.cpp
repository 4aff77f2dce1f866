// An engine that never answers, floods its reply or streams without end:
// every call ends at its family's deadline or byte cap with its child killed
// and reaped, a full engine pool never holds up project files or a terminal's
// set-up, a client that goes cancels its reads (a screen's client only its
// own), and a stream line past its cap ends the stream with an error instead
// of growing.

#include "gateway/CommandRunner.h"
#include "gateway/LocalClientDispatcher.h"
#include "gateway/LocalEventStream.h"
#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"
#include "gateway/RuntimeEventStream.h"
#include "models/SQLResult.h"
#include "process/ChildProcess.h"
#include "process/ProcessThreadPool.h"

#include "GatewayTestSupport.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Quenlark;
using namespace std::chrono_literals;

using gatewaytest::StandinTools;
using gatewaytest::TempDir;
using gatewaytest::writeFile;
using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class EngineLimits : public ::testing::Test {
protected:
    EngineLimits() { std::filesystem::create_directories(m_project / ".quenlark/workflows"); }
    ~EngineLimits() override { setEngineCallTimeoutScale(1.0); }

    std::expected<std::string, CallError> call(const std::string &method) {
        return performLocalClientCall({method, "{}", m_project.path(), "quenlark", "pellory"});
    }

    TempDir m_project;
    StandinTools m_tools;
};

} // namespace

// Every method the app calls, with the deadline, byte cap and cancelling it
// has always had: listings and reads 30 s, diffs and outputs 60 s, SQL 60 s
// (a query keeps the first bytes of a reply past its cap), launches and
// writes 300 s run to their end. A method without a row counts as a write.
TEST(EngineCallFamilies, EveryMethodKeepsItsLimits) {
    struct Limits {
        std::chrono::seconds timeout;
        std::size_t maxReplyBytes;
        bool cancellable;
        bool keepsPartialReply;
    };
    constexpr std::size_t mebibyte = 1024 * 1024;
    const Limits reads{30s, 32 * mebibyte, true, false};
    const Limits largeReads{60s, 64 * mebibyte, true, false};
    const Limits sqlReads{60s, 16 * mebibyte, true, false};
    const Limits sqlQuery{60s, 16 * mebibyte, true, true};
    const Limits writes{300s, 16 * mebibyte, false, false};
    const auto expectFamily = [](const Limits &expected, std::initializer_list<const char *> methods) {
        for (const char *method : methods) {
            SCOPED_TRACE(method);
            const auto limits = engineCallLimits(method);
            EXPECT_EQ(limits.timeout, expected.timeout);
            EXPECT_EQ(limits.maxReplyBytes, expected.maxReplyBytes);
            EXPECT_EQ(limits.cancellable, expected.cancellable);
            EXPECT_EQ(limits.keepsPartialReply, expected.keepsPartialReply);
            EXPECT_EQ(limits.cancel, nullptr);
        }
    };
    // clang-format off
    expectFamily(reads, {"discoverPromptProps", "echo", "getCostTracking", "getCurrentRepo", "getDevToolsSnapshot",
        "getIssue", "getLanding", "getLatencyMetrics", "getOrchestratorVersion", "getPrompt", "getTicket",
        "getTokenUsageMetrics", "getWorkflowDAG", "getWorkflowFrontend", "hasQuenlarkProject", "inspectRun",
        "landingChecks", "listAgents", "listAllMemoryFacts", "listChanges", "listCrons", "listIssues", "listLandings",
        "listPelloryWorkflows", "listPendingApprovals", "listProjectFiles", "listPrompts", "listRecentDecisions",
        "listRecentScores", "listRuns", "listSnapshots", "listTickets", "listWorkflows", "listWorkspaceSnapshots",
        "listWorkspaces", "localQuenlarkFilePath", "localTicketFilePath", "parseWorkflowImports", "resolveCwd",
        "search", "searchTickets", "status", "viewChange", "viewWorkspace", "viewWorkspaceSnapshot"});
    expectFamily(largeReads, {"changeDiff", "getChatOutput", "getNodeDiff", "getNodeOutput", "landingDiff",
        "workingCopyDiff"});
    expectFamily(sqlReads, {"getSQLTableSchema", "listSQLTables"});
    expectFamily(sqlQuery, {"executeSQL"});
    // With names that are no method: they count as writes.
    expectFamily(writes, {"aggregateScores", "approveNode", "cancelRun", "closeIssue", "createBookmark", "createCron",
        "createIssue", "createLanding", "createTicket", "createWorkspace", "createWorkspaceSnapshot", "deleteBookmark",
        "deleteCron", "deleteTicket", "deleteWorkspace", "deleteWorkspaceSnapshot", "denyNode", "forkRun",
        "forkWorkspace", "hijackRun", "initializeQuenlark", "jumpToFrame", "landLanding", "previewPrompt",
        "readWorkflowSource", "recallMemory", "reopenIssue", "replayRun", "rerunRun", "resumeWorkspace",
        "reviewLanding", "runQuickLaunchParser", "runWorkflow", "runWorkflowDoctor", "runs.approve", "runs.cancel",
        "runs.deny", "runs.resume", "saveWorkflowSource", "suspendWorkspace", "toggleCron", "triggerPelloryWorkflow",
        "updatePrompt", "updateTicket", "runs.approveNode", "approvals.approve", "workflowRuns.cancel", "",
        "unknownMethod"});
    // clang-format on
}

// A silent engine: the call ends at its deadline as an unreachable engine,
// the child gone.
TEST_F(EngineLimits, SilentEngineTimesOut) {
    m_tools.setScenario("hang");
    setEngineCallTimeoutScale(0.02); // 30 s listings: 0.6 s
    const auto started = Clock::now();
    auto reply = call("listRuns");
    const auto took = Clock::now() - started;
    ASSERT_FALSE(reply);
    ASSERT_TRUE(reply.error().serviceError());
    EXPECT_EQ(reply.error().serviceError()->service, CallError::Service::transport);
    EXPECT_EQ(reply.error().serviceError()->code, CallError::engineUnreachableCode);
    EXPECT_EQ(reply.error().description(), "quenlark timed out after 0.6 s");
    EXPECT_LT(took, 10s);
    EXPECT_EQ(runningChildCount(), 0);
}

// A reply past its family's cap is refused once the cap is passed, not read
// to its end.
TEST_F(EngineLimits, ReplyPastItsCapIsRefused) {
    const std::size_t cap = engineCallLimits("listRuns").maxReplyBytes;
    m_tools.setScenario("flood", {{"QUENLARK_STANDIN_FLOOD_BYTES", std::to_string(cap)}});
    auto reply = call("listRuns");
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().isTooLarge()) << reply.error().description();
    EXPECT_EQ(reply.error().description(), "quenlark reply exceeds " + std::to_string(cap) + " bytes");
    EXPECT_EQ(runningChildCount(), 0);

    // Just under it still answers.
    m_tools.setScenario("flood", {{"QUENLARK_STANDIN_FLOOD_BYTES", "1000000"}});
    EXPECT_TRUE(call("listRuns"));
}

// Sixteen silent calls fill the engine pool; a project file and a terminal's
// set-up still answer at once, and the client's going ends the silent calls.
TEST_F(EngineLimits, FullEnginePoolHoldsUpNoLocalWorkAndTheClientCancelsItsReads) {
    m_tools.setScenario("hang");
    auto client = std::make_unique<QuenlarkClient>(m_project.path());
    auto remaining = std::make_shared<std::atomic<int>>(0);
    auto lastError = std::make_shared<std::string>();
    for (int i = 0; i < 20; ++i) {
        ++*remaining;
        [](QuenlarkClient *client, std::shared_ptr<std::atomic<int>> remaining,
           std::shared_ptr<std::string> lastError) -> QCoro::Task<> {
            auto reply = co_await client->callDataAsync("listRuns", json::object());
            if (!reply)
                *lastError = reply.error().description();
            --*remaining;
        }(client.get(), remaining, lastError);
    }
    ASSERT_TRUE(waitUntil([] { return runningChildCount() >= 16; }, 20s));

    const auto started = Clock::now();
    auto files = QCoro::waitFor(client->callDataAsync("listProjectFiles", json::object()));
    EXPECT_TRUE(files) << files.error().description();
    auto setup = QtConcurrent::run(localWorkThreadPool(), [] { return 42; });
    EXPECT_EQ(setup.result(), 42);
    EXPECT_LT(Clock::now() - started, 5s);

    client.reset();
    EXPECT_TRUE(waitUntil([&] { return remaining->load() == 0; }, 10s));
    EXPECT_EQ(*lastError, "quenlark was cancelled");
    EXPECT_TRUE(waitUntil([] { return runningChildCount() == 0; }, 10s));
}

// Two screens, each with its own client over the window's, read from a silent
// engine. The first screen goes: its child is killed and reaped at once, its
// read resumes with the cancellation and finds its screen gone. The second
// screen's read runs on to its deadline.
TEST_F(EngineLimits, AScreenGoingCancelsItsOwnReadsOnly) {
    m_tools.setScenario("hang");
    setEngineCallTimeoutScale(0.2); // 30 s listings: 6 s
    QuenlarkClient window(m_project.path());
    struct Outcome {
        bool ended = false;
        bool screenAlive = false;
        std::string error;
    };
    const auto read = [](QObject *screen, QuenlarkClient *client, std::shared_ptr<Outcome> outcome) -> QCoro::Task<> {
        QPointer<QObject> self(screen);
        auto reply = co_await client->callDataAsync("listRuns", json::object());
        outcome->ended = true;
        outcome->screenAlive = !self.isNull();
        if (!reply)
            outcome->error = reply.error().description();
        if (self)
            self->setProperty("answered", true);
    };
    auto first = std::make_unique<QObject>();
    QObject second;
    auto firstOutcome = std::make_shared<Outcome>();
    auto secondOutcome = std::make_shared<Outcome>();
    read(first.get(), window.makeScopedClient(first.get()), firstOutcome);
    read(&second, window.makeScopedClient(&second), secondOutcome);
    ASSERT_TRUE(waitUntil([] { return runningChildCount() == 2; }, 10s));

    const auto gone = Clock::now();
    first.reset();
    ASSERT_TRUE(waitUntil([&] { return firstOutcome->ended && runningChildCount() == 1; }, 3s));
    EXPECT_LT(Clock::now() - gone, 3s);
    EXPECT_EQ(firstOutcome->error, "quenlark was cancelled");
    EXPECT_FALSE(firstOutcome->screenAlive);
    EXPECT_FALSE(secondOutcome->ended);

    ASSERT_TRUE(waitUntil([&] { return secondOutcome->ended; }, 20s));
    EXPECT_EQ(secondOutcome->error, "quenlark timed out after 6 s");
    EXPECT_TRUE(secondOutcome->screenAlive);
    EXPECT_TRUE(second.property("answered").toBool());
    EXPECT_TRUE(waitUntil([] { return runningChildCount() == 0; }, 10s));
}

// An engine that answers and exits but leaves a background process holding
// its output open: the answer (or the failure) is taken as soon as the
// engine itself has exited, and the holder goes with the engine's group.
TEST_F(EngineLimits, AnAnswerIsTakenOnceTheEngineExitsThoughABackgroundChildHoldsItsOutput) {
    struct Case {
        const char *script; // the holder's pid goes to $1
        bool answers;
        const char *text; // the reply, or the error's description
    };
    const std::vector<Case> cases = {
        {"echo '{\"tickets\":[]}'; sleep 1234 & echo $! > \"$1\"", true, "{\"tickets\":[]}\n"},
        {"echo '{\"tickets\":[]}'; sleep 1234 >/dev/null & echo $! > \"$1\"; exec sleep 0.3", true,
         "{\"tickets\":[]}\n"},
        {"echo 'no tickets here' >&2; sleep 1234 1>&2 & echo $! > \"$1\"; exit 3", false, "no tickets here"},
    };
    const std::string marker = m_project / "holder.pid";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        std::filesystem::remove(marker);
        const std::string script = c.script;
        const auto started = Clock::now();
        auto reply = runEngineCommand({"/bin/sh", "-c", script, "sh", marker}, m_project.path(),
                                      engineCallLimits("listTickets"));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        if (c.answers) {
            ASSERT_TRUE(reply) << reply.error().description() << " after " << took.count() << " ms";
            EXPECT_EQ(*reply, c.text);
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().description(), c.text);
        }
        const pid_t holder = std::atoi(gatewaytest::readFile(marker).c_str());
        ASSERT_GT(holder, 0);
        // Gone, or a zombie left to whoever adopted it.
        EXPECT_TRUE(waitUntil(
            [holder] {
                const std::string stat = gatewaytest::readFile("/proc/" + std::to_string(holder) + "/stat");
                const auto close = stat.rfind(')');
                return stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0);
            },
            10s));
        EXPECT_EQ(runningChildCount(), 0);
    }
}

TEST(SSEStreamCaps, LineAndEventPastTheirCapsEndTheStream) {
    {
        SSEStreamParser parser(16, 64);
        auto events = parser.feed("data: one\n\n");
        ASSERT_EQ(events.size(), 1u);
        events = parser.feed(std::string(10, 'x'));
        EXPECT_TRUE(events.empty());
        events = parser.feed(std::string(10, 'x'));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].tag, Event::Tag::tooLarge);
        EXPECT_EQ(events[0].payload, "event stream line exceeds 16 bytes");
        EXPECT_TRUE(parser.failed());
        EXPECT_TRUE(parser.feed("data: two\n\n").empty()); // nothing after the failure
        EXPECT_TRUE(parser.finish().empty());
    }
    {
        SSEStreamParser parser(16, 20);
        auto events = parser.feed("data: 0123456789\ndata: 0123456789\n");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].tag, Event::Tag::tooLarge);
        EXPECT_EQ(events[0].payload, "event stream event exceeds 20 bytes");
    }
    // Each stream family has its bound: a run's whole tree is one line.
    struct Family {
        const char *method;
        std::size_t line;
        std::size_t event;
    };
    for (const Family &f : {Family{"streamDevTools", 64u << 20, 64u << 20},
                            Family{"streamRunEvents", 4u << 20, 8u << 20}, Family{"streamChat", 4u << 20, 8u << 20}}) {
        EXPECT_EQ(eventStreamBounds(f.method).maxLineBytes, f.line) << f.method;
        EXPECT_EQ(eventStreamBounds(f.method).maxEventBytes, f.event) << f.method;
    }
}

// Empty data lines: each costs the one byte that joins it, in the count and
// in what is held, up to the event's bound (they were a string apiece,
// about 32 bytes held for 6 on the wire).
TEST(SSEStreamCaps, EmptyDataLinesHoldWhatTheyCount) {
    {
        SSEStreamParser parser;
        std::string lines;
        for (int i = 0; i < 100000; ++i)
            lines += "data:\n";
        EXPECT_TRUE(parser.feed(lines).empty());
        EXPECT_LE(parser.heldBytes(), 2u * 100000u + 64u);
        const auto events = parser.feed("data: end\n\n");
        ASSERT_EQ(events.size(), 1u);
        const auto payload = nlohmann::json::parse(events[0].payload);
        EXPECT_EQ(payload["data"].get<std::string>(), std::string(100000, '\n') + "end");
        EXPECT_LE(parser.heldBytes(), 1024u * 1024u);
    }
    struct Case {
        int emptyLines;
        bool fails;
    };
    for (const Case &c : {Case{64, false}, Case{65, true}}) {
        SSEStreamParser parser(16, 64);
        std::string text;
        for (int i = 0; i < c.emptyLines; ++i)
            text += "data:\n";
        auto events = parser.feed(text + "\n");
        ASSERT_EQ(events.size(), 1u) << c.emptyLines;
        EXPECT_EQ(events[0].tag, c.fails ? Event::Tag::tooLarge : Event::Tag::json) << c.emptyLines;
        if (!c.fails) {
            EXPECT_EQ(nlohmann::json::parse(events[0].payload)["data"], std::string(63, '\n'));
        }
    }
    // Lines split across pieces and joined data lines read as one event.
    SSEStreamParser parser;
    auto events = parser.feed("event: a\ndata: x\nda");
    EXPECT_TRUE(events.empty());
    events = parser.feed("ta:\ndata:  y \n\n");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, R"({"data":"x\n\ny","event":"a"})");
}

// The engine's stream writes without a newline for ever: the stream ends with
// the cap's error, its child killed, without holding more than the cap.
TEST_F(EngineLimits, StreamWithoutNewlinesEndsAtTheCap) {
    m_tools.setScenario("endless-line");
    RuntimeEventStream stream({m_tools.binDirectory() + "/quenlark", "runtime", "stream", "streamRunEvents"},
                              m_project.path(), "{}");
    std::optional<Event> last;
    const auto deadline = Clock::now() + 60s;
    while (Clock::now() < deadline) {
        auto event = stream.next();
        if (!event)
            break;
        if (event->tag == Event::Tag::none) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        last = event;
    }
    ASSERT_TRUE(last);
    EXPECT_EQ(last->tag, Event::Tag::tooLarge);
    EXPECT_EQ(last->payload,
              "event stream line exceeds " + std::to_string(SSEStreamParser::defaultMaxLineBytes) + " bytes");
    EXPECT_TRUE(waitUntil([] { return runningChildCount() == 0; }, 10s));
}

// A query whose result passes the SQL cap (an engine answering
// `SELECT hex(zeroblob(400000000))`): the rows that arrived whole are shown,
// marked truncated by size, instead of the whole reply held.
TEST_F(EngineLimits, AnSQLResultPastItsCapKeepsTheRowsThatFit) {
    const std::string engine = m_project / "engine.sh";
    const std::string row(100, 'x');
    writeFile(engine,
              "#!/bin/sh\ncat > /dev/null\nprintf '{\"columns\":[\"hex\"],\"rows\":['\n"
              "yes '[\"" +
                  row + "\"],' | head -c 40000000\n",
              true);
    QuenlarkClient client(m_project.path(), std::make_shared<RuntimeDispatcher>(engine));
    auto result = QCoro::waitFor(client.executeSQL("SELECT hex(zeroblob(400000000))"));
    ASSERT_TRUE(result) << result.error().description();
    EXPECT_TRUE(result->truncatedBySize);
    EXPECT_TRUE(result->truncated);
    const std::size_t cap = engineCallLimits("executeSQL").maxReplyBytes;
    EXPECT_GT(result->rows.size(), cap / (row.size() + 6) - 2);
    EXPECT_LE(result->rows.size(), cap / (row.size() + 6));
    for (const auto &cells : result->rows)
        ASSERT_EQ(cells, std::vector<std::string>{row});
    EXPECT_EQ(runningChildCount(), 0);
}
