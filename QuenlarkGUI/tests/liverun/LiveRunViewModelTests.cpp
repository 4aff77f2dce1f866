// The live run screen without a window, over a scripted engine: derived
// texts, the open and close sequences with pinned and unpinned sessions, the
// deep link, summary polling and missing runs, an ended run's stream, label
// and clock, the run actions and their
// banners, hijack and open logs, and the run inspector host's sessions.

#include "LiveRunScreenSupport.h"
#include "liverun/RunInspectorHost.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace liverunviewmodeltests {

using namespace livescreentest;
using namespace std::chrono_literals;

namespace {

json task(const std::string &nodeId, const std::string &state, std::optional<std::string> label = std::nullopt) {
    json t = {{"nodeId", nodeId}, {"state", state}};
    if (label)
        t["label"] = *label;
    return t;
}

QStringList menuIds(QObject *header) {
    QStringList ids;
    for (const QVariant &entry : header->property("menuEntries").toList())
        ids << entry.toMap().value(QStringLiteral("entryId")).toString();
    ids.removeAll(QString());
    return ids;
}

} // namespace

TEST(LiveRunViewModel, TitleAndStatusComeFromTheSummaryUntilTheStoreKnowsBetter) {
    ScreenFixture f;
    f.dispatcher->answer("inspectRun", summaryReply("run-1", "failed", "   \n"));
    auto screen = f.screen("run-1");
    EXPECT_EQ(screen->summary()->displayTitle(), "Live Run"); // no summary yet
    f.open(*screen);
    EXPECT_EQ(screen->summary()->displayTitle(), "Live Run"); // a name of spaces
    EXPECT_EQ(screen->effectiveStatus(), RunStatus::failed);
    EXPECT_EQ(screen->store()->runStatus(), RunStatus::failed); // told by the summary
    const QStringList failed = menuIds(screen->header());
    EXPECT_TRUE(failed.contains("resume")) << failed.join(',').toStdString();
    EXPECT_FALSE(failed.contains("cancel"));
    EXPECT_TRUE(failed.contains("hijack"));
    EXPECT_TRUE(failed.contains("refresh"));

    // A running store overrides a failed summary; the menu offers Cancel again.
    screen->store()->updateRunStatus(RunStatus::running);
    EXPECT_EQ(screen->effectiveStatus(), RunStatus::running);
    const QStringList running = menuIds(screen->header());
    EXPECT_TRUE(running.contains("cancel"));
    EXPECT_FALSE(running.contains("resume"));

    f.dispatcher->answer("inspectRun", summaryReply("run-1", "running", "  review  "));
    QCoro::waitFor(screen->summary()->refresh());
    EXPECT_EQ(screen->summary()->displayTitle(), "review");
    EXPECT_EQ(screen->header()->property("workflowName").toString(), QStringLiteral("review"));
}

TEST(LiveRunViewModel, OpenOfAPinnedStreamingRunReusesItAndCloseKeepsIt) {
    ScreenFixture f;
    f.dispatcher->answer("inspectRun", summaryReply("run-1", "running"));
    auto session = f.session();
    session.store->connectRun("run-1");
    session.lastLogStore->startRun("run-1");
    session.store->applyEvent(snapshot("run-1", 1, node(1)));
    f.registry.pinnedRunTabs.insert("run-1");
    const std::size_t opened = f.provider->opened.size();

    auto screen = f.screen("run-1", std::nullopt, session);
    f.open(*screen);
    EXPECT_EQ(f.provider->opened.size(), opened); // nothing connected again
    const auto reuse = f.logged("LiveRunView reusing background stream");
    ASSERT_EQ(reuse.size(), 1u);
    EXPECT_EQ(reuse[0].category, LogCategory::network);
    EXPECT_EQ(reuse[0].metadata.at("run_id"), "run-1");

    screen->close();
    const auto closed = f.logged("LiveRunView close");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].metadata.at("disconnect_streams"), "false");
    EXPECT_NE(session.store->connectionState().kind, DevToolsConnectionState::Kind::disconnected);
    EXPECT_FALSE(screen->summary()->isPolling());
}

TEST(LiveRunViewModel, OpenConnectsADisconnectedSessionAndCloseOfAnUnpinnedRunEndsIt) {
    ScreenFixture f;
    f.dispatcher->answer("inspectRun", summaryReply("run-2", "running"));
    auto kept = f.registry.session("run-2", &f.client); // the registry's own
    auto screen = f.screen("run-2", std::nullopt, kept);
    f.open(*screen);
    EXPECT_TRUE(f.logged("LiveRunView reusing background stream").empty());
    EXPECT_EQ(kept.store->runId(), std::optional<std::string>("run-2"));
    EXPECT_EQ(kept.lastLogStore->activeRunId(), std::optional<std::string>("run-2"));
    ASSERT_TRUE(f.registry.sessions().contains("run-2"));

    screen->close();
    const auto closed = f.logged("LiveRunView close");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].metadata.at("disconnect_streams"), "true");
    EXPECT_FALSE(f.registry.sessions().contains("run-2"));
    EXPECT_EQ(kept.store->connectionState().kind, DevToolsConnectionState::Kind::disconnected);
    EXPECT_FALSE(kept.lastLogStore->activeRunId());
}

TEST(LiveRunViewModel, EmptyOrOptionLikeRunIdsOpenNothing) {
    for (const char *runId : {"", "--help"}) {
        ScreenFixture f;
        auto screen = f.screen(QString::fromLatin1(runId));
        f.open(*screen);
        EXPECT_TRUE(f.provider->opened.empty()) << runId;
        EXPECT_EQ(f.calls("inspectRun"), 0u) << runId;
        EXPECT_FALSE(screen->summary()->isPolling()) << runId;
        screen->actions()->openLogs();
        EXPECT_TRUE(f.terminals.empty()) << runId;
    }
}

TEST(LiveRunViewModel, DeepLinkSelectsTheFirstTaskWithThatIdOrItsColonChildOnceTheTreeHoldsIt) {
    ScreenFixture f;
    f.dispatcher->answer("inspectRun", summaryReply("run-3", "running"));
    auto screen = f.screen("run-3", QStringLiteral("  task:review "));
    f.open(*screen);
    EXPECT_TRUE(screen->pendingDeepLinkSelection()); // no tree yet
    ASSERT_FALSE(f.provider->opened.empty());
    // task:reviewer comes first in depth-first order but only begins with the text.
    f.provider->last().yield(
        snapshot("run-3", 1,
                 node(1, json::array({node(2, json::array(), "running", "task:reviewer"),
                                      node(3, json::array({node(4, json::array(), "running", "task:review:0")}))}))));
    ASSERT_TRUE(waitUntil([&] { return !screen->pendingDeepLinkSelection(); }));
    EXPECT_EQ(screen->store()->selectedNodeId(), std::optional<std::int64_t>(4));

    // A deep link of spaces is dropped at once.
    auto blank = f.screen("run-3", QStringLiteral("   "));
    blank->applyDeepLinkSelection();
    EXPECT_FALSE(blank->pendingDeepLinkSelection());
}

TEST(LiveRunViewModel, PollsFiveSecondsAfterOpenAndStopsOnClose) {
    ScreenFixture f;
    f.dispatcher->answer("inspectRun", summaryReply("run-4", "running"));
    auto screen = f.screen("run-4");
    f.open(*screen);
    ASSERT_EQ(f.calls("inspectRun"), 1u);
    EXPECT_TRUE(screen->summary()->isPolling());
    f.clock->advance(4999ms);
    settle();
    EXPECT_EQ(f.calls("inspectRun"), 1u);
    f.clock->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return f.calls("inspectRun") == 2u; }));

    // Closed during the next sleep: the sleep is cut short, nothing more is fetched.
    ASSERT_TRUE(waitUntil([&] { return f.clock->pendingSleeps() > 0; }));
    screen->close();
    ASSERT_TRUE(waitUntil([&] { return !f.logged("LiveRunView poll sleep interrupted").empty(); }));
    f.clock->advance(20s);
    settle();
    EXPECT_EQ(f.calls("inspectRun"), 2u);
    EXPECT_TRUE(f.logged("LiveRunView refresh failed").empty());
}

TEST(LiveRunViewModel, AnEndedRunIsNotReconnectedItsLabelFollowsAndItsClockStops) {
    ScreenFixture f;
    f.dispatcher->answer("inspectRun", summaryReply("run-9", "running", "deploy"));
    auto screen = f.screen("run-9");
    f.open(*screen);
    DevToolsStore &store = *screen->store();
    QObject *header = screen->header();
    ASSERT_EQ(f.provider->opened.size(), 1u);
    f.provider->last().yield(snapshot("run-9", 3, node(1), 3, "running"));
    ASSERT_TRUE(waitUntil([&] { return store.seq() == 3; }));
    EXPECT_EQ(header->property("runStateLabel").toString(), QStringLiteral("Running"));

    // The stream ends while the run still runs: a reconnect is planned; the
    // run finishes (42 s after its start) before the wait is over.
    f.provider->last().finish();
    ASSERT_TRUE(waitUntil([&] { return f.clock->pendingSleeps() > 0 && store.staleSince(); }));
    const json finished = {{"run",
                            {{"runId", "run-9"},
                             {"workflowName", "deploy"},
                             {"status", "finished"},
                             {"startedAtMs", 1700000000000},
                             {"finishedAtMs", 1700000042000}}},
                           {"tasks", json::array()}};
    f.dispatcher->answer("inspectRun", finished.dump());
    QCoro::waitFor(screen->summary()->refresh());
    f.clock->advance(2min);
    settle();
    EXPECT_EQ(f.provider->opened.size(), 1u);
    EXPECT_EQ(store.connectionState().kind, DevToolsConnectionState::Kind::disconnected);
    EXPECT_FALSE(store.staleSince());
    EXPECT_EQ(header->property("badgeText").toString(), QString());
    EXPECT_EQ(header->property("runStateLabel").toString(), QStringLiteral("Finished"));
    QMetaObject::invokeMethod(header, "tick");
    EXPECT_EQ(header->property("elapsedText").toString(), QStringLiteral("00:42"));

    // A user's refresh still reloads; that stream's end is final.
    QMetaObject::invokeMethod(header, "triggerMenuEntry", Q_ARG(QString, QStringLiteral("refresh")));
    ASSERT_TRUE(waitUntil([&] { return f.provider->opened.size() == 2u; }));
    f.provider->last().yield(snapshot("run-9", 4, node(1, json::array(), "finished"), 4, "running"));
    ASSERT_TRUE(waitUntil([&] { return store.seq() == 4; }));
    // The refresh's summary (finished) is in, whichever of it and the
    // snapshot's stale "running" came first.
    QCoro::waitFor(screen->summary()->refresh());
    f.provider->last().finish();
    ASSERT_TRUE(waitUntil([&] { return store.connectionState().kind == DevToolsConnectionState::Kind::disconnected; }));
    f.clock->advance(2min);
    settle();
    EXPECT_EQ(f.provider->opened.size(), 2u);
    EXPECT_EQ(header->property("runStateLabel").toString(), QStringLiteral("Finished"));
    QMetaObject::invokeMethod(header, "tick");
    EXPECT_EQ(header->property("elapsedText").toString(), QStringLiteral("00:42"));
}

TEST(LiveRunViewModel, NotFoundFailuresShowTheNotFoundScreenOthersTheErrorBanner) {
    struct Case {
        const char *message;
        bool notFound;
    };
    for (const Case &c : {Case{"Resource Not Found: run-5", true}, Case{"run not found", true},
                          Case{"Run not found: run-5 (error.RunNotFound)", true}, Case{"Workflow not found", false},
                          Case{"engine exploded", false}}) {
        ScreenFixture f;
        f.dispatcher->fail("inspectRun", c.message);
        auto screen = f.screen("run-5");
        f.open(*screen);
        EXPECT_EQ(screen->summary()->runNotFound(), c.notFound) << c.message;
        EXPECT_EQ(screen->summary()->runLoadError().has_value(), !c.notFound) << c.message;
        if (!c.notFound)
            EXPECT_NE(screen->summary()->runLoadError()->find(c.message), std::string::npos)
                << *screen->summary()->runLoadError();
        else
            EXPECT_EQ(screen->store()->connectionState().kind, DevToolsConnectionState::Kind::disconnected);
        ASSERT_EQ(f.logged("LiveRunView refresh failed").size(), 1u) << c.message;

        // The run comes back: the screen and the error go.
        f.dispatcher->answer("inspectRun", summaryReply("run-5", "running"));
        QCoro::waitFor(screen->summary()->refresh());
        EXPECT_FALSE(screen->summary()->runNotFound());
        EXPECT_FALSE(screen->summary()->runLoadError());
    }
}

TEST(LiveRunViewModel, BlockedApprovalTaskIsTheFirstWaitingOne) {
    const std::vector<RunTask> none = {};
    EXPECT_FALSE(LiveRunSummarySection::blockedApprovalTaskOf(none));
    ScreenFixture f;
    f.dispatcher->answer(
        "inspectRun",
        summaryReply("run-6", "waiting-approval", "review",
                     json::array({task("plan", "finished"), task("odd", "waiting_approval_x"),
                                  task("gate", " Waiting-Approval ", "Ship it?"), task("later", "blocked")})));
    auto screen = f.screen("run-6");
    f.open(*screen);
    ASSERT_TRUE(screen->summary()->blockedApprovalTask());
    EXPECT_EQ(screen->summary()->blockedApprovalTask()->nodeId, "gate");
    EXPECT_TRUE(screen->showsApprovalBanner());
    EXPECT_EQ(screen->actions()->approvalText(), QStringLiteral("Waiting for approval: Ship it?"));
    EXPECT_TRUE(screen->actions()->canDecideApproval());
}

TEST(LiveRunViewModel, ActionsReportInTheActionBanner) {
    ScreenFixture f;
    const json gate = json::array({task("review-gate", "waiting-approval")});
    f.dispatcher->answer("inspectRun", summaryReply("1a2b3c4d-9999", "waiting-approval", "review", gate));
    auto screen = f.screen("1a2b3c4d-9999");
    f.open(*screen);

    // Cancel with an audit row; without an audit screen the id is copied.
    f.dispatcher->answer("runs.cancel", R"({"ok":true,"auditRowId":"42"})");
    screen->actions()->requestCancel();
    EXPECT_EQ(screen->actions()->cancelConfirmationMessage(),
              QStringLiteral("Cancel run 1a2b3c4d? This run is still active and will stop immediately."));
    QCoro::waitFor(screen->actions()->cancelRun());
    EXPECT_EQ(screen->actions()->actionMessage(), std::optional(QStringLiteral("Run cancelled.")));
    EXPECT_EQ(screen->actions()->actionMessageColor(), QStringLiteral("success"));
    EXPECT_TRUE(screen->actions()->showsOpenHistory());
    EXPECT_FALSE(screen->actions()->cancelInFlight());
    screen->actions()->openAuditHistory();
    EXPECT_EQ(f.copied, std::vector<QString>{QStringLiteral("42")});
    EXPECT_EQ(screen->actions()->actionMessage(), std::optional(QStringLiteral("Audit row copied: 42")));
    EXPECT_EQ(screen->actions()->actionMessageColor(), QStringLiteral("textSecondary"));
    EXPECT_FALSE(screen->actions()->showsOpenHistory());

    // Failures carry no audit row and are logged.
    f.dispatcher->fail("runs.cancel", "engine refused");
    f.dispatcher->fail("workflowRuns.cancel", "engine refused");
    f.dispatcher->fail("cancelRun", "engine refused");
    QCoro::waitFor(screen->actions()->cancelRun());
    EXPECT_TRUE(screen->actions()->actionMessage()->startsWith(QStringLiteral("Cancel error: ")));
    EXPECT_EQ(screen->actions()->actionMessageColor(), QStringLiteral("danger"));
    EXPECT_FALSE(screen->actions()->showsOpenHistory());
    EXPECT_EQ(f.logged("LiveRunView cancel failed").size(), 1u);

    f.dispatcher->answer("workflowRuns.resume", R"({"ok":true})");
    QCoro::waitFor(screen->actions()->resumeRun());
    EXPECT_EQ(screen->actions()->actionMessage(), std::optional(QStringLiteral("Run resumed.")));

    // Deny asks first, naming the task and the run's first 8 characters.
    screen->actions()->requestDeny();
    ASSERT_TRUE(screen->actions()->pendingDeny());
    EXPECT_EQ(screen->actions()->denyConfirmationMessage(),
              QStringLiteral("Deny approval for review-gate on run 1a2b3c4d? This will fail the waiting gate."));
    screen->actions()->dismissDeny();
    EXPECT_FALSE(screen->actions()->pendingDeny());
    f.dispatcher->answer("runs.deny", R"({"ok":true,"audit_id":"7"})");
    screen->actions()->requestDeny();
    screen->actions()->confirmDeny();
    EXPECT_FALSE(screen->actions()->pendingDeny());
    ASSERT_TRUE(waitUntil([&] { return !screen->actions()->approvalActionInFlight(); }));
    EXPECT_EQ(screen->actions()->actionMessage(), std::optional(QStringLiteral("Denied review-gate.")));
    EXPECT_EQ(f.dispatcher->argumentsOf("runs.deny").back().value("nodeId", ""), "review-gate");

    // A failed approve keeps the banner's task so it can be tried again.
    f.dispatcher->fail("runs.approve", "gate closed");
    f.dispatcher->fail("runs.approveNode", "gate closed");
    f.dispatcher->fail("approvals.approve", "gate closed");
    f.dispatcher->fail("approveNode", "gate closed");
    QCoro::waitFor(screen->actions()->decideTask(*screen->summary()->blockedApprovalTask(), true));
    EXPECT_TRUE(screen->actions()->actionMessage()->startsWith(QStringLiteral("Approve error: ")));
    EXPECT_TRUE(screen->summary()->blockedApprovalTask());
    EXPECT_TRUE(screen->actions()->canDecideApproval());
    ASSERT_EQ(f.logged("LiveRunView approve failed").size(), 1u);
    EXPECT_EQ(f.logged("LiveRunView approve failed")[0].metadata.at("node_id"), "review-gate");

    screen->actions()->dismissActionMessage();
    EXPECT_FALSE(screen->actions()->actionMessage());
}

TEST(LiveRunViewModel, AnAuditHistoryActionTakesTheIdInsteadOfTheClipboard) {
    ScreenFixture f;
    std::vector<QString> opened;
    f.hooks.onOpenAuditHistory = [&](const QString &id) { opened.push_back(id); };
    auto screen = f.screen("run-7");
    screen->actions()->setActionMessage(QStringLiteral("Run cancelled."), QStringLiteral("success"), std::string("42"));
    screen->actions()->openAuditHistory();
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("42")});
    EXPECT_TRUE(f.copied.empty());
    EXPECT_EQ(screen->actions()->actionMessage(), std::optional(QStringLiteral("Run cancelled.")));
    screen->actions()->setActionMessage(QStringLiteral("Run cancelled."), QStringLiteral("success"), std::string());
    EXPECT_FALSE(screen->actions()->showsOpenHistory()); // an empty id hides the button
}

TEST(LiveRunViewModel, RewindPromptsAreLoggedAndTheHeadersRewindOffersTheLatestFrame) {
    ScreenFixture f;
    auto screen = f.screen("run-8");
    screen->store()->connectRun("run-8");
    f.provider->last().yield(snapshot("run-8", 6, node(1)));
    ASSERT_TRUE(waitUntil([&] { return screen->store()->latestFrameNo() == 6; }));
    screen->actions()->requestRewind();
    EXPECT_TRUE(screen->actions()->showRewindConfirmation());
    EXPECT_EQ(screen->actions()->pendingRewindFrameNo(), std::optional<std::int64_t>(6));
    ASSERT_EQ(f.logged("LiveRunView rewind prompt shown").size(), 1u);
    EXPECT_EQ(f.logged("LiveRunView rewind prompt shown")[0].metadata.at("frame_no"), "6");
    screen->actions()->dismissRewind();
    EXPECT_EQ(f.logged("LiveRunView rewind prompt dismissed").size(), 1u);
    screen->actions()->requestRewindAt(3);
    f.provider->jumps.push_back(std::unexpected(CallError(QuenlarkError::api("busy (error.Busy)"))));
    screen->actions()->confirmRewind(3);
    EXPECT_FALSE(screen->actions()->pendingRewindFrameNo()); // cleared before the rewind ends
    EXPECT_EQ(f.logged("LiveRunView rewind prompt confirmed")[0].metadata.at("frame_no"), "3");
}

TEST(LiveRunViewModel, StoreToastBecomesTheActionMessage) {
    ScreenFixture f;
    auto screen = f.screen("run-9");
    screen->store()->connectRun("run-9");
    f.provider->last().yield(snapshot("run-9", 4, node(1)));
    ASSERT_TRUE(waitUntil([&] { return screen->store()->latestFrameNo() == 4; }));
    screen->actions()->setActionMessage(QStringLiteral("Run cancelled."), QStringLiteral("success"), std::nullopt);
    DevToolsJumpResult jumped;
    jumped.ok = true;
    jumped.newFrameNo = 2;
    jumped.auditRowId = "99";
    f.provider->snapshots.push_back(*snapshot("run-9", 5, node(1), 2).snapshot());
    QCoro::waitFor(screen->store()->scrub(2));
    ASSERT_TRUE(screen->store()->canRewind());
    f.provider->jumps.push_back(jumped);
    f.provider->snapshots.push_back(*snapshot("run-9", 6, node(1), 2).snapshot());
    QCoro::waitFor(screen->store()->rewind(2, true));
    ASSERT_TRUE(screen->store()->lastToastMessage());
    EXPECT_EQ(screen->actions()->actionMessage(),
              std::optional(QString::fromStdString(*screen->store()->lastToastMessage())));
    EXPECT_EQ(screen->actions()->actionMessageColor(), QStringLiteral("success"));
}

TEST(LiveRunViewModel, HijackHandsTheQuotedResumeCommandToTheHostsTerminal) {
    ScreenFixture f;
    f.dispatcher->script("hijackRun", {json{{"runId", "1a2b3c4d-9999"},
                                            {"agentEngine", "claude-code"},
                                            {"agentBinary", "claude"},
                                            {"resumeToken", "tok"},
                                            {"cwd", "/work/it's here"},
                                            {"supportsResume", true},
                                            {"launch", {{"command", "agent"}, {"args", {"--resume", "a b"}}}}}
                                           .dump(),
                                       true, 1});
    auto screen = f.screen("1a2b3c4d-9999");
    screen->actions()->startHijack();
    EXPECT_TRUE(screen->actions()->hijacking());
    EXPECT_EQ(screen->actions()->actionMessage(), std::optional(QStringLiteral("Starting hijack session...")));
    screen->actions()->startHijack(); // ignored while one runs
    f.dispatcher->release(1);
    ASSERT_TRUE(waitUntil([&] { return !screen->actions()->hijacking(); }));
    EXPECT_EQ(f.calls("hijackRun"), 1u);
    EXPECT_EQ(f.logged("LiveRunView hijack start").size(), 1u);
    ASSERT_EQ(f.terminals.size(), 1u);
    EXPECT_EQ(f.terminals[0].command, QStringLiteral("'agent' '--resume' 'a b'"));
    EXPECT_EQ(f.terminals[0].directory, QStringLiteral("/work/it's here"));
    EXPECT_EQ(f.terminals[0].title, QStringLiteral("Hijack 1a2b3c4d"));
    EXPECT_EQ(screen->actions()->actionMessage(), std::optional(QStringLiteral("Hijack session launched.")));
    EXPECT_EQ(f.logged("LiveRunView hijack complete")[0].metadata.at("result"), "launched");
}

TEST(LiveRunViewModel, HijackOutcomesWithoutALaunch) {
    struct Case {
        const char *name;
        std::optional<json> session; // none: the call fails
        bool withTerminal;
        const char *message;
        const char *color;
        const char *result; // "" for a failure log
    };
    const json base = {{"runId", "r1"}, {"agentEngine", "mystery"}, {"agentBinary", ""}, {"resumeToken", ""},
                       {"cwd", "/w"},   {"supportsResume", true}};
    json unsupported = base;
    unsupported["supportsResume"] = false;
    json usable = base;
    usable["launch"] = {{"command", "agent"}, {"args", {"--resume"}}};
    for (const Case &c : {
             Case{"unsupported", unsupported, true, "This agent does not support resumable hijack sessions.", "warning",
                  "unsupported"},
             Case{"missing", base, true, "Hijack session is missing resume details.", "danger", "missing_invocation"},
             Case{"gateway", std::nullopt, true, "Hijack error: ", "danger", ""},
             Case{"no terminal", usable, false, "Hijack error: Failed to launch hijack terminal session", "danger", ""},
         }) {
        ScreenFixture f;
        if (!c.withTerminal)
            f.hooks.onOpenTerminalCommand = nullptr;
        if (c.session)
            f.dispatcher->answer("hijackRun", c.session->dump());
        else
            f.dispatcher->fail("hijackRun", "no agent session");
        auto screen = f.screen("r1");
        screen->actions()->startHijack();
        ASSERT_TRUE(waitUntil([&] { return !screen->actions()->hijacking(); })) << c.name;
        ASSERT_TRUE(screen->actions()->actionMessage()) << c.name;
        SCOPED_TRACE(screen->actions()->actionMessage()->toStdString());
        EXPECT_TRUE(screen->actions()->actionMessage()->startsWith(QString::fromLatin1(c.message))) << c.name;
        EXPECT_EQ(screen->actions()->actionMessageColor(), QString::fromLatin1(c.color)) << c.name;
        EXPECT_TRUE(f.terminals.empty()) << c.name;
        if (*c.result)
            EXPECT_EQ(f.logged("LiveRunView hijack complete")[0].metadata.at("result"), c.result) << c.name;
        else
            EXPECT_EQ(f.logged("LiveRunView hijack failed").size(), 1u) << c.name;
    }
}

TEST(LiveRunViewModel, OpenLogsQuotesTheRunIdAndNeedsTheHostsTerminal) {
    ScreenFixture f;
    auto screen = f.screen(QStringLiteral("it's"));
    screen->actions()->openLogs();
    ASSERT_EQ(f.terminals.size(), 1u);
    EXPECT_EQ(f.terminals[0].command, QStringLiteral("quenlark logs 'it'\"'\"'s'"));
    EXPECT_EQ(f.terminals[0].title, QStringLiteral("Logs it's"));

    ScreenFixture bare;
    bare.hooks.onOpenTerminalCommand = nullptr;
    auto quiet = bare.screen("run-1");
    quiet->actions()->openLogs();
    EXPECT_TRUE(bare.logs.empty());
}

TEST(LiveRunViewModel, PrefixCountsUserPerceivedCharacters) {
    EXPECT_EQ(LiveRunActionsSection::prefix(QStringLiteral("abcde")), QStringLiteral("abcde"));
    EXPECT_EQ(LiveRunActionsSection::prefix(QStringLiteral("1a2b3c4d-9999")), QStringLiteral("1a2b3c4d"));
    // "e" with a combining acute accent is one character.
    EXPECT_EQ(LiveRunActionsSection::prefix(QString::fromUtf8("e\u0301bcdefghij"), 8),
              QString::fromUtf8("e\u0301bcdefgh"));
}

TEST(RunInspectorHost, ReusesTheRunsSessionUntilItsTabCloses) {
    ScreenFixture f;
    RunInspectorHost host(f.registry, &f.client, {}, f.services());
    QObject parent;
    auto *first = host.makeScreen("run-1", std::nullopt, &parent);
    auto *again = host.makeScreen("run-1", QStringLiteral("task:a"), &parent);
    auto *other = host.makeScreen("run-1", QStringLiteral("task:b"), &parent);
    EXPECT_EQ(first->store(), again->store());
    EXPECT_EQ(first->lastLogStore(), other->lastLogStore());
    EXPECT_EQ(first->devToolsClient(), other->devToolsClient());
    EXPECT_EQ(f.registry.sessions().size(), 1u);

    f.registry.closeSession("run-1");
    auto *fresh = host.makeScreen("run-1", std::nullopt, &parent);
    EXPECT_NE(fresh->store(), first->store());
    EXPECT_EQ(f.registry.sessions().size(), 1u);
}

} // namespace liverunviewmodeltests
