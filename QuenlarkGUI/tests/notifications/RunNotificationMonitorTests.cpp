// The run monitor: which stream texts are events, the state each event means,
// what is announced once per change, the toast texts (the approval's two-line
// message among them), the loop's reopen delays on an injected sleeper, and
// a trickle of waiting runs against a scripted engine.
#include "gateway/QuenlarkClient.h"
#include "notifications/AppNotifications.h"
#include "notifications/RunNotificationMonitor.h"
#include "notifications/ToastTimers.h"
#include "support/ScriptedDispatcher.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

using namespace Quenlark;

namespace {

class StillToastTimers final : public ToastTimers {
public:
    std::map<QString, std::chrono::milliseconds> running;
    void start(const QString &id, std::chrono::milliseconds after, std::function<void()>) override {
        running[id] = after;
    }
    void cancel(const QString &id) override { running.erase(id); }
    bool isRunning(const QString &id) const override { return running.contains(id); }
};

class CollectingSender final : public NativeNotificationSending {
public:
    std::vector<std::pair<QString, QString>> posts;
    void postNotification(const QString &title, const QString &body) override { posts.emplace_back(title, body); }
};

struct MonitorFixture {
    CollectingSender *sender = new CollectingSender;
    StillToastTimers *timers = new StillToastTimers;
    AppNotifications notifications{std::unique_ptr<NativeNotificationSending>(sender),
                                   std::unique_ptr<ToastTimers>(timers)};
    // Waits return at once: a listing too soon after the last runs at once too.
    RunNotificationMonitor monitor{notifications, [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; }};
    std::vector<Approval> approvals;
    bool approvalsFail = false;
    int approvalLookups = 0;

    MonitorFixture() {
        notifications.setAppActive(false);
        RunNotificationMonitor::Source source;
        source.listPendingApprovals = [this]() -> QCoro::Task<RunNotificationMonitor::Approvals> {
            ++approvalLookups;
            if (approvalsFail)
                co_return std::unexpected(CallError::engineUnreachable("engine down"));
            co_return approvals;
        };
        monitor.setSource(std::move(source));
    }
    void handle(const std::string &data) { QCoro::waitFor(monitor.handleRunEvent(data)); }
    // "title|message|level|seconds" of every toast, oldest first.
    std::vector<std::string> toasts() const {
        std::vector<std::string> texts;
        for (const auto &toast : notifications.toasts()) {
            const auto after = timers->running.at(toast.id).count() / 1000;
            texts.push_back((toast.title + u'|' + toast.message + u'|').toStdString() +
                            std::string(notificationLevelName(toast.level)) + "|" + std::to_string(after));
        }
        return texts;
    }
};

Approval pendingApproval(std::string id, std::string runId, std::optional<std::string> gate,
                         std::optional<std::string> workflowPath) {
    Approval approval;
    approval.id = std::move(id);
    approval.runId = std::move(runId);
    approval.nodeId = "gate";
    approval.gate = std::move(gate);
    approval.workflowPath = std::move(workflowPath);
    return approval;
}

} // namespace

TEST(RunNotificationMonitor, ParsesBareAndEnvelopedEvents) {
    struct Case {
        const char *text;
        std::optional<RunNotificationEvent> expected;
    };
    const std::vector<Case> cases{
        {R"({"type":"RunFinished","runId":"r1","status":"finished"})",
         RunNotificationEvent{"RunFinished", "r1", "finished"}},
        {"  \n{\"type\":\"RunStarted\",\"runId\":\"r1\"}\n", RunNotificationEvent{"RunStarted", "r1", std::nullopt}},
        {R"({"event":{"type":"RunFailed","runId":"r2"}})", RunNotificationEvent{"RunFailed", "r2", std::nullopt}},
        {R"({"data":{"type":"RunFailed","runId":"r3"}})", RunNotificationEvent{"RunFailed", "r3", std::nullopt}},
        {R"({"event":{"type":"A","runId":"r4"},"data":{"type":"B","runId":"r5"}})",
         RunNotificationEvent{"A", "r4", {}}},
        // An envelope whose event has an empty run id does not fall back to data.
        {R"({"event":{"type":"A","runId":""},"data":{"type":"B","runId":"r5"}})", std::nullopt},
        {R"({"type":"RunFinished","runId":""})", std::nullopt},
        {R"({"type":"RunFinished","run_id":"r1"})", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"not json", std::nullopt},
        {"[1,2]", std::nullopt},
        {R"({"event":{"type":"A"}})", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseRunStreamEvent(c.text), c.expected);
    }
}

TEST(RunNotificationMonitor, MapsTypesAndStatusTexts) {
    struct Case {
        const char *type;
        std::optional<std::string> status;
        std::optional<RunStatus> expected;
    };
    const std::vector<Case> cases{
        {"RunStarted", std::nullopt, RunStatus::running},
        {"runfinished", std::nullopt, RunStatus::finished},
        {"RUNFAILED", std::nullopt, RunStatus::failed},
        {"RunCancelled", std::nullopt, RunStatus::cancelled},
        // A status text that reads as a state beats the type.
        {"RunFinished", "failed", RunStatus::failed},
        {"RunFinished", "Waiting_Approval", RunStatus::waitingApproval},
        {"RunFinished", "gibberish", RunStatus::finished},
        {"NodeProgress", "gibberish", RunStatus::unknown},
        {"NodeProgress", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(runStatusForEvent(c.type, c.status), c.expected);
    }

    RunNotificationTracker tracker;
    EXPECT_TRUE(tracker.recordStatus("r1", RunStatus::running));
    EXPECT_FALSE(tracker.recordStatus("r1", RunStatus::running));
    EXPECT_TRUE(tracker.recordStatus("r1", RunStatus::waitingApproval));
    EXPECT_TRUE(tracker.recordStatus("r2", RunStatus::running));
    EXPECT_EQ(tracker.seenRunStates.size(), 2u);
}

TEST(RunNotificationMonitor, AnnouncesEachChangeOnceWithItsToast) {
    MonitorFixture f;
    f.handle(R"({"type":"RunStarted","runId":"abcdef1234"})");
    f.handle(R"({"type":"RunStarted","runId":"abcdef1234"})");
    EXPECT_TRUE(f.toasts().empty()); // running shows nothing
    f.handle(R"({"type":"RunFinished","runId":"abcdef1234"})");
    // The first removed the run's entry: the same event is a change again.
    f.handle(R"({"type":"RunFinished","runId":"abcdef1234"})");
    f.handle(R"({"type":"RunFinished","runId":"r2","status":"failed"})");
    f.handle(R"({"type":"RunCancelled","runId":"r3"})");
    f.handle(R"({"type":"RunStatus","runId":"stale-run-1","status":"stale"})");
    f.handle(R"({"type":"RunStatus","runId":"r5","status":"orphaned"})");
    f.handle(R"({"type":"NodeOutput","runId":"r6","status":"nonsense"})");
    f.handle(R"({"type":"NodeOutput","runId":"r7"})");
    const std::vector<std::string> expected{
        "Run finished|abcdef12 completed successfully|completion|5",
        "Run finished|abcdef12 completed successfully|completion|5",
        "Run failed|r2 encountered an error|error|5",
        "Run cancelled|r3|runUpdate|5",
        "Run heartbeat lost|stale-ru is stale \u2014 owning process gone|error|5",
        "Run heartbeat lost|r5 is orphaned \u2014 owning process gone|error|5",
    };
    // Toasts list at most three at once; the desktop received every one.
    ASSERT_EQ(f.sender->posts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto &[title, body] = f.sender->posts[i];
        EXPECT_EQ((title + u'|' + body).toStdString(),
                  expected[i].substr(0, expected[i].find('|', expected[i].find('|') + 1)));
    }
    EXPECT_EQ(f.toasts().back(), expected.back());
    // Unknown states are recorded, ended runs forgotten.
    EXPECT_EQ(f.monitor.tracker().seenRunStates.at("r6"), RunStatus::unknown);
    EXPECT_FALSE(f.monitor.tracker().seenRunStates.contains("r7"));
    EXPECT_FALSE(f.monitor.tracker().seenRunStates.contains("r2"));
}

TEST(RunNotificationMonitor, ApprovalToastNamesTheGateOnceThenFallsBack) {
    MonitorFixture f;
    f.approvals = {pendingApproval("a0", "other-run", "Other", {}),
                   pendingApproval("a1", "abcdef1234567", "  Deploy\n", "flows/release.tsx")};
    // Any letter case means waiting, whatever the status says.
    f.handle(R"({"type":"nodeWAITINGapproval","runId":"abcdef1234567","status":"finished"})");
    f.handle(R"({"type":"NodeWaitingApproval","runId":"abcdef1234567"})"); // no change: nothing
    f.handle(R"({"type":"RunStarted","runId":"abcdef1234567"})");
    f.handle(R"({"type":"NodeWaitingApproval","runId":"abcdef1234567"})"); // announced already: generic
    f.approvalsFail = true;
    f.handle(R"({"type":"NodeWaitingApproval","runId":"zz-run"})");
    EXPECT_EQ(f.approvalLookups, 3);
    EXPECT_EQ(f.toasts(), (std::vector<std::string>{
                              "Approval needed|Deploy\nrun: abcdef12 \u00B7 release|approval|15",
                              "Approval needed|abcdef12 is waiting for approval|approval|15",
                              "Approval needed|zz-run is waiting for approval|approval|15",
                          }));
    EXPECT_EQ(f.sender->posts.front(), std::make_pair(QStringLiteral("Approval needed"),
                                                      QStringLiteral("Deploy\nrun: abcdef12 \u00B7 release")));

    struct Case {
        const char *name;
        Approval approval;
        const char *message;
    };
    const std::vector<Case> cases{
        {"gate without workflow", pendingApproval("b1", "run-1", "Ship", {}), "Ship"},
        {"blank workflow", pendingApproval("b2", "run-1", "Ship", " "), "Ship"},
        {"no gate", pendingApproval("b3", "run-1", {}, "flows/x.tsx"), "run-1 is waiting for approval"},
        {"path without stem", pendingApproval("b4", "run-1", "Ship", "flows/"), "Ship\nrun: run-1 \u00B7 flows/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RunNotificationTracker tracker;
        EXPECT_EQ(approvalToast({c.approval}, "run-1", "run-1", tracker).message.toStdString(), c.message);
    }
    Approval decided = pendingApproval("b5", "run-1", "Ship", {});
    decided.status = "approved";
    RunNotificationTracker tracker;
    EXPECT_EQ(approvalToast({decided}, "run-1", "run-1", tracker), genericApprovalToast("run-1"));
}

// The engine's stream often hands over several events in one read (every run
// still going when it opens): the loop, woken for the first, takes the rest
// at once from the buffer, each through the whole handling.
TEST(RunNotificationMonitor, HandlesEventsThatArriveTogether) {
    MonitorFixture f;
    StreamSink<SSEEvent> sink;
    RunNotificationMonitor::Source source;
    source.openStream = [&sink] { return sink.stream(); };
    f.monitor.start(source);
    QCoreApplication::processEvents(); // the loop waits for the first event
    for (const char *run : {"run-a", "run-b", "run-c"})
        sink.yield(SSEEvent{"RunStarted", R"({"type":"RunStarted","runId":")" + std::string(run) + R"("})", run});
    sink.yield(SSEEvent{"RunFinished", R"({"type":"RunFinished","runId":"run-b"})", "run-b"});
    sink.yield(SSEEvent{"RunFailed", R"({"type":"RunFailed","runId":"run-c"})", "run-c"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.sender->posts.size() == 2; }, 5000));
    EXPECT_EQ(f.sender->posts[0].first, QStringLiteral("Run finished"));
    EXPECT_EQ(f.sender->posts[1].first, QStringLiteral("Run failed"));
    EXPECT_EQ(f.monitor.tracker().seenRunStates.at("run-a"), RunStatus::running);
    f.monitor.cancel();
}

// A burst of ten thousand ended runs is one pass: one summary toast, one
// desktop notification, no toast built per run; a burst of waiting gates
// costs at most one approvals listing.
TEST(RunNotificationMonitor, ABurstIsOnePassWithOneSummary) {
    MonitorFixture f;
    StreamSink<SSEEvent> sink;
    RunNotificationMonitor::Source source;
    source.openStream = [&sink] { return sink.stream(); };
    source.listPendingApprovals = [&f]() -> QCoro::Task<RunNotificationMonitor::Approvals> {
        ++f.approvalLookups;
        co_return f.approvals;
    };
    f.monitor.start(source);
    QCoreApplication::processEvents();
    const auto event = [](const char *type, int i) {
        const std::string run = "run-" + std::to_string(i);
        return SSEEvent{type, R"({"type":")" + std::string(type) + R"(","runId":")" + run + R"("})", run};
    };
    for (int i = 0; i < 10000; ++i)
        sink.yield(event(i % 100 == 0 ? "RunFailed" : "RunFinished", i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.sender->posts.empty(); }, 5000));
    QTest::qWait(100); // nothing more follows
    ASSERT_EQ(f.sender->posts.size(), 1u);
    EXPECT_EQ(f.sender->posts[0], std::make_pair(QStringLiteral("10000 runs finished"),
                                                 QStringLiteral("9900 completed successfully, 100 failed")));
    EXPECT_EQ(f.toasts(), (std::vector<std::string>{"10000 runs finished|9900 completed successfully, 100 "
                                                    "failed|error|5"}));
    EXPECT_TRUE(f.monitor.tracker().seenRunStates.empty());

    for (int i = 0; i < 500; ++i)
        sink.yield(event("NodeWaitingApproval", i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.sender->posts.size() == 2; }, 5000));
    EXPECT_EQ(f.sender->posts[1].first, QStringLiteral("500 approvals needed"));
    EXPECT_EQ(f.approvalLookups, 0);

    // A handful still gets a toast each, from one listing.
    f.approvals = {pendingApproval("a1", "run-900", "Deploy", {})};
    for (int i = 900; i < 902; ++i)
        sink.yield(event("NodeWaitingApproval", i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.sender->posts.size() == 4; }, 5000));
    EXPECT_EQ(f.approvalLookups, 1);
    EXPECT_EQ(f.sender->posts[2].second, QStringLiteral("Deploy"));
    EXPECT_EQ(f.sender->posts[3].second, QStringLiteral("run-901 is waiting for approval"));
    f.monitor.cancel();
}

// A trickle of waiting runs (one every 50 ms, each a new run) lists the
// pending approvals at most once a second, and every gate is answered: by a
// toast of its own or counted in a summary.
TEST(RunNotificationMonitor, ATrickleOfWaitingRunsIsListedAtMostOnceASecond) {
    MonitorFixture f;
    RunNotificationMonitor monitor(f.notifications);
    const auto dispatcher = std::make_shared<testsupport::ScriptedDispatcher>();
    dispatcher->answer("listPendingApprovals", "[]");
    QuenlarkClient client(std::filesystem::temp_directory_path().string(), dispatcher);
    auto source = RunNotificationMonitor::clientSource(&client);
    StreamSink<SSEEvent> sink;
    source.openStream = [&sink] { return sink.stream(); };
    monitor.start(source);

    constexpr int runs = 40;
    int sent = 0;
    QTimer trickle;
    trickle.setInterval(50);
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        if (sent == runs)
            return trickle.stop();
        const std::string run = "run-" + std::to_string(sent++);
        sink.yield(SSEEvent{"NodeWaitingApproval", R"({"type":"NodeWaitingApproval","runId":")" + run + R"("})", run});
    });
    QElapsedTimer clock;
    clock.start();
    trickle.start();
    const auto answered = [&] {
        int gates = 0;
        for (const auto &[title, message] : f.sender->posts) {
            if (title == QStringLiteral("Approval needed"))
                ++gates;
            else if (title.endsWith(QStringLiteral(" approvals needed")))
                gates += title.section(u' ', 0, 0).toInt();
        }
        return gates;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered() == runs; }, 20000)) << answered() << " of " << runs;
    const qint64 elapsedMs = clock.elapsed();
    QTest::qWait(100); // nothing more follows
    EXPECT_EQ(answered(), runs);
    const int listings = dispatcher->count("listPendingApprovals");
    EXPECT_GE(listings, 1);
    EXPECT_LE(listings, elapsedMs / 1000 + 1) << listings << " listings in " << elapsedMs << " ms";
    EXPECT_LE(f.sender->posts.size(), static_cast<std::size_t>(elapsedMs / 1000 + 1) * maxToastsPerPass);
    monitor.cancel();
}

TEST(RunNotificationMonitor, ReopensAfterFiveSecondsWhenEmptyAndOneAfterEvents) {
    MonitorFixture f;
    std::vector<std::chrono::milliseconds> sleeps;
    RunNotificationMonitor monitor(f.notifications, [&sleeps](std::chrono::milliseconds delay) -> QCoro::Task<> {
        sleeps.push_back(delay);
        co_return;
    });
    int opened = 0;
    StreamSink<SSEEvent> first; // left open until the test ends it
    RunNotificationMonitor::Source source;
    source.openStream = [&opened, &monitor, &first] {
        ++opened;
        if (opened == 1)
            return first.stream();
        StreamSink<SSEEvent> sink;
        if (opened == 3)
            sink.yield(SSEEvent{"RunFinished", R"({"type":"RunFinished","runId":"r1"})", "r1"});
        if (opened == 5)
            monitor.cancel();
        sink.finish();
        return sink.stream();
    };
    monitor.start(source);
    monitor.start(source); // started once
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(monitor.isRunning());
    first.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor.isRunning() && opened == 5; }, 10000));
    // Empty, empty, one event, empty; the fifth stream is opened as the loop is cancelled.
    EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(5), std::chrono::seconds(5),
                                                              std::chrono::seconds(1), std::chrono::seconds(5)}));
    EXPECT_EQ(f.notifications.toasts().size(), 1u);

    // A source that is gone ends the loop; a later start runs again.
    RunNotificationMonitor::Source gone;
    gone.isAvailable = [] { return false; };
    gone.openStream = [] { return StreamSink<SSEEvent>().stream(); };
    monitor.start(gone);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !monitor.isRunning(); }, 5000));
}
