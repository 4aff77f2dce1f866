// QuenlarkClient: the published connection state, the call paths with a
// stand-in dispatcher, a screen's client of its own, and the demo project driven end to end through the real
// runner and the `quenlark` and `pellory` stand-ins.

#include "gateway/QuenlarkClient.h"

#include "models/RunInspection.h"
#include "models/RunSummary.h"
#include "models/Workflow.h"

#include "GatewayTestSupport.h"
#include "support/FakeRemoteProvider.h"
#include "support/ScriptedDispatcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <mutex>
#include <set>

using namespace Quenlark;

using gatewaytest::StandinTools;
using gatewaytest::TempDir;
using nlohmann::json;

namespace {

// Answers from a table and records every call context.
class ScriptedDispatcher final : public LocalDispatcher {
public:
    // Keyed by method name. Tests may add or erase entries between calls, but not while one is
    // still running.
    std::map<std::string, std::expected<std::string, CallError>> replies;
    // In order of arrival, including calls that found no reply. Tests read it without the lock, so
    // they first wait for their calls to finish.
    std::vector<LocalClientCallContext> calls;
    // Guards both the lookup and the record, since the client may run perform on a pool thread.
    std::mutex mutex;

    // The context is recorded before the lookup, so a method without a reply still shows up in
    // calls; ArgumentsAndDecoding relies on that for previewPrompt.
    std::expected<std::string, CallError> perform(const LocalClientCallContext &context) override {
        std::lock_guard lock(mutex);
        calls.push_back(context);
        const auto it = replies.find(context.method);
        if (it == replies.end())
            return std::unexpected(QuenlarkError::notAvailable("no reply for " + context.method));
        return it->second;
    }
    std::expected<std::shared_ptr<Quenlark::EventStream>, CallError> openEventStream(std::string_view,
                                                                                     std::string_view) override {
        return std::make_shared<Quenlark::EventStream>(std::vector<Quenlark::Event>{});
    }
};

// Spins the event loop for a moment between polls of a condition.
void pause(int milliseconds) {
    // A nested event loop is needed here instead of a sleep: coroutines that resume on the main
    // thread are delivered through its events, and a blocked thread would hold them up for good.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

TEST(QuenlarkClientState, ConnectionCheckTable) {
    struct Case {
        const char *name;
        std::expected<std::string, CallError> versionReply;
        bool remote;
        bool cliAvailable;
        bool isConnected;
        QuenlarkClient::ConnectionTransport transport;
        std::optional<std::string> version;
        std::optional<bool> meets;
    };
    using T = QuenlarkClient::ConnectionTransport;
    // A local client is connected only if the tool names a version: both an error and the reply
    // "unknown" leave it without a transport. With a provider it is connected over http whatever
    // the tool says. 0.16.0 and 0.17.0 meet the minimum and 0.15.9-beta does not, while no version
    // gives no verdict at all instead of false.
    const std::vector<Case> cases = {
        {"version, local", std::string(R"("0.17.0")"), false, true, true, T::cli, "0.17.0", true},
        {"old version", std::string(R"("0.15.9-beta")"), false, true, true, T::cli, "0.15.9-beta", false},
        {"no tool, local", std::unexpected(CallError(QuenlarkError::cli("env: 'quenlark': No such file"))), false,
         false, false, T::none, std::nullopt, std::nullopt},
        {"unknown, local", std::string(R"("unknown")"), false, false, false, T::none, std::nullopt, std::nullopt},
        {"no tool, remote", std::unexpected(CallError(QuenlarkError::cli("missing"))), true, false, true, T::http,
         std::nullopt, std::nullopt},
        {"version, remote", std::string(R"("0.16.0")"), true, true, true, T::http, "0.16.0", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new dispatcher for each case keeps the count of calls checked at the end down to this
        // case's single probe.
        auto dispatcher = std::make_shared<ScriptedDispatcher>();
        dispatcher->replies.emplace("getOrchestratorVersion", c.versionReply);
        QuenlarkClient client("/tmp", dispatcher);
        // Declared after the client and so destroyed before it, which the client must bear; the
        // next test checks that it does.
        testsupport::FakeRemoteProvider provider;
        if (c.remote)
            client.setRemoteProvider(&provider);
        // Created before the probe, since a spy does not see signals sent earlier.
        QSignalSpy versionSpy(&client, &QuenlarkClient::orchestratorVersionChanged);
        QCoro::waitFor(client.checkConnection());
        EXPECT_EQ(client.cliAvailable(), c.cliAvailable);
        EXPECT_EQ(client.isConnected(), c.isConnected);
        EXPECT_EQ(client.connectionTransport(), c.transport);
        EXPECT_EQ(client.serverReachable(), c.remote);
        EXPECT_EQ(client.orchestratorVersion(), c.version);
        EXPECT_EQ(client.orchestratorVersionMeetsMinimum(), c.meets);
        // Notified only when the version changed from none.
        EXPECT_EQ(versionSpy.count(), c.version ? 1 : 0);
        // One probe asks for the version exactly once, on the remote road as well. The size is
        // asserted because the next lines read the first element.
        ASSERT_EQ(dispatcher->calls.size(), 1u);
        EXPECT_EQ(dispatcher->calls[0].argsJSON, "{}");
        EXPECT_EQ(dispatcher->calls[0].cwd, "/tmp");
    }
}

TEST(QuenlarkClientState, RemoteProviderIsHeldWeakly) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    dispatcher->replies.emplace("getOrchestratorVersion", std::string(R"("0.17.0")"));
    // Without a directory of its own the client falls back to the current one of the process,
    // checked at the end.
    QuenlarkClient client(std::nullopt, dispatcher);
    {
        testsupport::FakeRemoteProvider provider;
        client.setRemoteProvider(&provider);
        EXPECT_EQ(client.remoteProvider(), &provider);
    }
    // Nobody told the client that the provider was going. It must notice by itself, or this would
    // still be the address of a dead object.
    EXPECT_EQ(client.remoteProvider(), nullptr);
    QCoro::waitFor(client.checkConnection());
    // With the provider gone the same client reports the local tool again, not http.
    EXPECT_EQ(client.connectionTransport(), QuenlarkClient::ConnectionTransport::cli);
    EXPECT_EQ(client.cwd(), std::filesystem::current_path().string());
}

// A screen's client: the window's connection state, remote road and version
// probe, its own calls.
TEST(ScopedClient, FollowsTheWindowsStateAndRemoteRoad) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    dispatcher->replies.emplace("getOrchestratorVersion", std::string(R"("0.17.0")"));
    QuenlarkClient window("/work/space", dispatcher);
    QObject owner;
    // The directory is taken over from the window. The owner bounds the life of the new client,
    // though this test deletes it by hand further down.
    QuenlarkClient *scoped = window.makeScopedClient(&owner);
    EXPECT_EQ(scoped->cwd(), "/work/space");
    EXPECT_FALSE(scoped->isConnected());

    // A probe through the screen's client publishes on the window's, and both show it.
    QSignalSpy connected(scoped, &QuenlarkClient::isConnectedChanged);
    QCoro::waitFor(scoped->checkConnection());
    EXPECT_TRUE(window.cliAvailable());
    EXPECT_TRUE(scoped->cliAvailable());
    EXPECT_TRUE(scoped->isConnected());
    EXPECT_EQ(scoped->connectionTransport(), QuenlarkClient::ConnectionTransport::cli);
    EXPECT_EQ(scoped->orchestratorVersion(), "0.17.0");
    EXPECT_EQ(scoped->orchestratorVersionMeetsMinimum(), true);
    // The probe changes availability, transport and version together, yet the step from not
    // connected to connected is announced once.
    EXPECT_EQ(connected.count(), 1);

    // The window's remote provider is the screen's: its rows and its road.
    testsupport::FakeRemoteProvider provider;
    provider.runs.push_back({.runId = "remote-1", .status = Quenlark::RunStatus::running});
    // Both spies sit on the screen's client while the provider is set on the window's, so they
    // count signals that were passed on.
    QSignalSpy providerChanged(scoped, &QuenlarkClient::remoteProviderChanged);
    QSignalSpy rows(scoped, &QuenlarkClient::remoteRowsChanged);
    window.setRemoteProvider(&provider);
    EXPECT_EQ(scoped->remoteProvider(), &provider);
    EXPECT_EQ(providerChanged.count(), 1);
    emit provider.rowsChanged(QStringLiteral("runs"));
    EXPECT_EQ(rows.count(), 1);
    // The dispatcher has no reply for listRuns and would answer with an error, so a row here can
    // only come from the provider.
    auto runs = QCoro::waitFor(scoped->listRuns());
    ASSERT_TRUE(runs) << runs.error().description();
    ASSERT_EQ(runs->size(), 1u);
    EXPECT_EQ((*runs)[0].runId, "remote-1");
    window.setRemoteProvider(nullptr);
    EXPECT_EQ(scoped->remoteProvider(), nullptr);

    // Its calls carry a token of their own, which its going cancels.
    dispatcher->replies.emplace("echo", std::string("{}"));
    ASSERT_TRUE(QCoro::waitFor(scoped->callDataAsync("echo", json::object())));
    ASSERT_TRUE(QCoro::waitFor(window.callDataAsync("echo", json::object())));
    // The screen's call was awaited before the window's was made, so the last two records are
    // theirs in that order.
    const auto screenToken = dispatcher->calls[dispatcher->calls.size() - 2].cancel;
    const auto windowToken = dispatcher->calls.back().cancel;
    ASSERT_TRUE(screenToken && windowToken);
    EXPECT_NE(screenToken, windowToken);
    // The token is read after its client has gone, through the copy taken above. The window's
    // token must stay as it was, or closing one screen would stop the calls of the whole window.
    delete scoped;
    EXPECT_TRUE(screenToken->cancelled());
    EXPECT_FALSE(windowToken->cancelled());
}

// A read of a screen that went while it ran comes back cancelled even when its
// answer arrives after all; a write's answer still comes back, and the
// window's reads are untouched. The window's client going cancels a screen's
// reads too.
TEST(ScopedClient, ALateAnswerNeverReachesAGoneScreen) {
    // This is the dispatcher from the test support, not the class of the same name above. It can
    // hold replies back until they are released, which lets the screen go while its calls are
    // still running.
    auto dispatcher = std::make_shared<testsupport::ScriptedDispatcher>();
    dispatcher->script("listRuns", {"[]", true, 1});
    dispatcher->script("cancelRun", {"{}", true, 1});
    // A failed assertion leaves the test early; the guard then still lets the held calls finish.
    auto release = qScopeGuard([&] { dispatcher->releaseAll(); });
    QuenlarkClient window("/tmp", dispatcher);
    auto owner = std::make_unique<QObject>();
    QuenlarkClient *scoped = window.makeScopedClient(owner.get());
    // Three calls that differ in one respect at a time: read and write share the screen's client,
    // while the two reads share the method but not the client.
    auto read = scoped->callDataAsync("listRuns", json::object());
    auto write = scoped->callDataAsync("cancelRun", json{{"runId", "r1"}});
    auto windowRead = window.callDataAsync("listRuns", json::object());
    // The three calls must have reached the dispatcher before the screen goes, otherwise the test
    // would cover calls that never started. The deadline turns a lost call into a failed assertion
    // after ten seconds instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (dispatcher->calls().size() < 3 && std::chrono::steady_clock::now() < deadline)
        pause(5);
    ASSERT_EQ(dispatcher->calls().size(), 3u);
    // Ends the screen's client along with its owner. This has to come before the release, so that
    // the answers arrive when the screen is already gone.
    owner.reset();
    dispatcher->release(1);
    auto readReply = QCoro::waitFor(std::move(read));
    ASSERT_FALSE(readReply);
    EXPECT_EQ(readReply.error().description(), "quenlark was cancelled");
    EXPECT_TRUE(QCoro::waitFor(std::move(write)));
    EXPECT_TRUE(QCoro::waitFor(std::move(windowRead)));

    auto another = std::make_unique<QuenlarkClient>("/tmp", dispatcher);
    // The first window serves merely as the owner here. The screen's client therefore outlives the
    // client it was made from, which is the case to check.
    scoped = another->makeScopedClient(&window);
    ASSERT_TRUE(QCoro::waitFor(scoped->callDataAsync("listRuns", json::object())));
    // Taken while the call's record is the latest one; the screen's client itself still exists
    // when the token is checked.
    const auto token = dispatcher->calls().back().cancel;
    another.reset();
    EXPECT_TRUE(token->cancelled());
    // Deleted after the client it was made from, so its destruction must cope with that one being
    // gone.
    delete scoped;
}

TEST(QuenlarkClientCalls, ArgumentsAndDecoding) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    dispatcher->replies.emplace("listRuns", std::string(R"({"runs":[{"runId":"r1","status":"running"}]})"));
    dispatcher->replies.emplace("cancelRun", std::string(R"({"ok":false,"error":"run is gone"})"));
    dispatcher->replies.emplace("hasQuenlarkProject", std::string("true"));
    dispatcher->replies.emplace(
        "parseWorkflowImports",
        std::string(R"({"ok":true,"data":{"components":[{"name":"A","path":"./a.tsx"}],"prompts":[]}})"));
    QuenlarkClient client("/work/space", dispatcher);

    // The last argument names the key that wraps the list in the reply. Without it the decoder
    // would meet an object where it expects an array.
    auto runs = QCoro::waitFor(client.call<std::vector<JSONValue>>("listRuns", json::object(), {"runs"}));
    ASSERT_TRUE(runs) << runs.error().description();
    ASSERT_EQ(runs->size(), 1u);
    EXPECT_EQ(*(*runs)[0].find("runId")->asString(), "r1");

    // The dispatcher reports success here, but "ok": false inside the reply counts as a failure
    // and its "error" text becomes the description.
    auto cancelled = QCoro::waitFor(client.callVoid("cancelRun", {{"runId", "r1"}, {"note", nullptr}}));
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().description(), "run is gone");
    // nlohmann's objects keep their keys sorted, so note comes before runId although it was passed
    // second. The null is sent along, not dropped.
    EXPECT_EQ(dispatcher->calls.back().argsJSON, R"({"note":null,"runId":"r1"})");

    // The missing reply makes the dispatcher answer notAvailable, and the kind must survive the
    // way back through the client.
    auto unavailable = QCoro::waitFor(client.callText("previewPrompt", json::object()));
    ASSERT_FALSE(unavailable);
    EXPECT_TRUE(unavailable.error().is(QuenlarkError::Kind::notAvailable));

    // The byte 0xff cannot occur in UTF-8, so writing the arguments as JSON fails. That must come
    // back as an error before the dispatcher is asked, which is why the last recorded method is
    // still previewPrompt.
    auto invalid = QCoro::waitFor(client.callDataAsync("echo", {{"bad", std::string("\xff")}}));
    ASSERT_FALSE(invalid) << "an argument that cannot be encoded runs nothing";
    EXPECT_EQ(dispatcher->calls.back().method, "previewPrompt");

    // This one returns a plain bool without a task to wait for, and it adds the client's directory
    // to the arguments by itself.
    EXPECT_TRUE(client.hasQuenlarkProject());
    EXPECT_EQ(dispatcher->calls.back().argsJSON, R"({"cwd":"/work/space"})");
    // The reply wraps its content in "ok" and "data"; the components are found only once that
    // wrapping is taken off.
    const auto imports = client.parseWorkflowImports("source");
    ASSERT_EQ(imports.components.size(), 1u);
    EXPECT_EQ(imports.components[0].name, "A");

    // Without a reply the dispatcher returns an error. A plain bool cannot carry it, so it reads
    // as no project.
    dispatcher->replies.erase("hasQuenlarkProject");
    dispatcher->replies.emplace("parseWorkflowImports", std::string("[]"));
    EXPECT_FALSE(client.hasQuenlarkProject());
}

TEST(QuenlarkClientCalls, ConcurrentCallsRunOnThePoolAndResumeOnTheMainThread) {
    StandinTools tools;
    TempDir project;
    std::filesystem::create_directories(project / ".quenlark");
    QuenlarkClient client(project.path());
    // Atomic because the test must stay valid even if a coroutine resumes on a pool thread, which
    // is the very mistake it looks for.
    std::atomic<int> done = 0;
    std::vector<QCoro::Task<void>> tasks;
    const auto mainThread = QThread::currentThread();
    std::atomic<bool> resumedOnMain = true;
    for (int i = 0; i < 20; ++i) {
        // The lambda takes parameters and captures nothing on purpose. The lambda object is gone
        // at the end of this statement while its coroutine is still suspended, so captures would
        // dangle; parameters live in the coroutine's own frame.
        tasks.push_back([](QuenlarkClient &c, std::atomic<int> &count, std::atomic<bool> &onMain,
                           QThread *main) -> QCoro::Task<void> {
            auto reply = co_await c.callText("getOrchestratorVersion", json::object());
            // Once false, the flag stays false, so a single wrong thread, failed call or
            // unexpected version among the twenty shows at the end.
            onMain = onMain && QThread::currentThread() == main && reply && *reply == "0.17.0";
            ++count;
        }(client, done, resumedOnMain, mainThread));
    }
    // The coroutines can resume only while this thread runs its event loop, which pause does
    // between the checks.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (done < 20 && std::chrono::steady_clock::now() < deadline)
        pause(20);
    // Needed beside the flag, which would still be true if no call had come back at all.
    EXPECT_EQ(done, 20);
    EXPECT_TRUE(resumedOnMain);
}

TEST(DemoProject, ListStartProgressApproveAndReadRepository) {
    StandinTools tools;
    TempDir workspace;
    // The run is made in a copy, so what it writes does not land in the demo itself.
    std::filesystem::copy(QUENLARK_DEMO_DIR, workspace.path(), std::filesystem::copy_options::recursive);
    // The demo keeps some stand-in state; runs start from a clean slate here.
    std::filesystem::remove(workspace / ".quenlark/quenlark-standin.json");

    QuenlarkClient client(workspace.path());
    QCoro::waitFor(client.checkConnection());
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(client.connectionTransport(), QuenlarkClient::ConnectionTransport::cli);
    EXPECT_EQ(client.orchestratorVersionMeetsMinimum(), true);
    EXPECT_TRUE(client.hasQuenlarkProject());

    auto workflows = QCoro::waitFor(client.call<std::vector<Workflow>>("listWorkflows", json::object(), {"workflows"}));
    ASSERT_TRUE(workflows) << workflows.error().description();
    // The path is looked up by the workflow's id, since the launch below wants a path and not an
    // id.
    std::optional<std::string> reviewPath;
    for (const auto &workflow : *workflows) {
        if (workflow.id == "review")
            reviewPath = workflow.normalizedRelativePath();
    }
    ASSERT_TRUE(reviewPath) << "the demo lists its review workflow";

    auto launched = QCoro::waitFor(
        client.call<LaunchResult>("runWorkflow", {{"workflowPath", *reviewPath}, {"inputs", {{"topic", "demo"}}}}));
    ASSERT_TRUE(launched) << launched.error().description();
    const std::string runId = launched->runId;

    // Polls the run list until the run shows the wanted status; the statuses seen on the way.
    auto waitForStatus = [&](RunStatus wanted) {
        std::set<RunStatus> seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // A failed poll is noted as a failure but does not end the wait. ASSERT_TRUE could not
            // be used, as it returns without a value and this lambda returns a set.
            auto runs = QCoro::waitFor(client.call<std::vector<RunSummary>>("listRuns", json::object(), {"runs"}));
            EXPECT_TRUE(runs) << runs.error().description();
            // Starts empty in each round: a run that is not listed yet has no status, does not
            // equal the wanted one and is polled for again.
            std::optional<RunStatus> last;
            for (const auto &run : runs ? *runs : std::vector<RunSummary>{}) {
                if (run.runId == runId)
                    last = run.status;
            }
            if (last)
                seen.insert(*last);
            if (last == wanted)
                return seen;
            pause(100);
        }
        ADD_FAILURE() << "run " << runId << " never reached the wanted status";
        return seen;
    };
    // Polling every 100 ms can miss a short running phase. Then the set holds just waitingApproval
    // and its size of 1 is accepted; if another status was seen as well, running must be among
    // them.
    const auto before = waitForStatus(RunStatus::waitingApproval);
    EXPECT_TRUE(before.contains(RunStatus::running) || before.size() == 1u);

    auto inspection = QCoro::waitFor(client.call<RunInspection>("inspectRun", {{"runId", runId}}));
    ASSERT_TRUE(inspection) << inspection.error().description();
    // Asserted, because the next lines read the second task by its index.
    ASSERT_EQ(inspection->tasks.size(), 3u);
    EXPECT_EQ(inspection->tasks[1].nodeId, "review-gate");
    EXPECT_EQ(inspection->tasks[1].state, "waiting-approval");

    // The run stands still at this gate. The approval is what lets the wait below reach finished
    // before its thirty seconds are over.
    auto approved = QCoro::waitFor(client.callVoid(
        "approveNode", {{"runId", runId}, {"nodeId", "review-gate"}, {"iteration", nullptr}, {"note", "Looks good"}}));
    ASSERT_TRUE(approved) << approved.error().description();
    waitForStatus(RunStatus::finished);

    auto repo = QCoro::waitFor(client.call<JSONValue>("getCurrentRepo", json::object(), {"repo"}));
    ASSERT_TRUE(repo) << repo.error().description();
    // Stops the test before the next line follows a null pointer.
    ASSERT_NE(repo->find("full_name"), nullptr);
    EXPECT_EQ(*repo->find("full_name")->asString(), "quenlark/demo");

    // Every command line ran in the workspace.
    for (const auto &invocation : tools.invocations())
        EXPECT_EQ(invocation["cwd"], workspace.path());
}
