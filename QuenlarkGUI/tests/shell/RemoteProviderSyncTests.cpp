// The window's link to the remote runtime provider: notices that leave the
// provider unchanged check nothing; a change re-links the client and checks
// its connection, one check at a time with at most one waiting behind it.
#include "gateway/QuenlarkClient.h"
#include "remote/RemoteModeStatus.h"
#include "shell/RemoteProviderSync.h"

#include "support/FakeRemoteMode.h"
#include "support/FakeRemoteProvider.h"
#include "support/ScriptedDispatcher.h"

#include <QTest>

#include <gtest/gtest.h>

#include <deque>

using namespace Quenlark;

namespace {

using testsupport::FakeRemoteMode;

} // namespace

// The rows of the table run against one sync object, so each starts from the state the row before
// it left. Reordering or removing one changes what the later rows must expect.
TEST(RemoteProviderSync, ChecksOnlyOnProviderChangesOneRunningAndOneQueued) {
    testsupport::FakeRemoteProvider a, b, c;
    FakeRemoteMode remote;
    QuenlarkClient client(std::string("/tmp"), std::make_shared<testsupport::ScriptedDispatcher>());
    // A check counts as running until its stored completion is called, so the test decides when
    // each one ends.
    std::deque<std::function<void()>> running; // the started checks' completions
    RemoteProviderSync sync(&client, &remote,
                            [&running](std::function<void()> done) { running.push_back(std::move(done)); });

    enum class Step { publishNone, publishA, publishB, publishC, finishCheck };
    struct Case {
        const char *what;
        Step step;
        // Started checks are totalled since the beginning of the test, not per row.
        int started;
        bool checkRunning;
        bool checkQueued;
        QuenlarkRemoteProvider *linked;
    };
    // Publishing b and then c during the first check leaves the total at 1. Ending that check
    // starts a single new one, total 2, with c linked, so b gets no check of its own.
    const std::vector<Case> cases{
        {"a notice without a provider change", Step::publishNone, 0, false, false, nullptr},
        {"signed in", Step::publishA, 1, true, false, &a},
        {"the same provider again", Step::publishA, 1, true, false, &a},
        {"a change while a check runs waits", Step::publishB, 1, true, true, &b},
        {"a further change joins the waiting check", Step::publishC, 1, true, true, &c},
        {"the waiting check starts when the first ends", Step::finishCheck, 2, true, false, &c},
        {"then nothing runs", Step::finishCheck, 2, false, false, &c},
        {"signed out checks again", Step::publishNone, 3, true, false, nullptr},
        {"and ends", Step::finishCheck, 3, false, false, nullptr},
    };
    for (const auto &step : cases) {
        switch (step.step) {
        case Step::publishNone: remote.publish(nullptr); break;
        case Step::publishA: remote.publish(&a); break;
        case Step::publishB: remote.publish(&b); break;
        case Step::publishC: remote.publish(&c); break;
        case Step::finishCheck: {
            ASSERT_FALSE(running.empty()) << step.what;
            // Taken off the queue before it is called, because done() can start the waiting check
            // at once, which pushes a new completion onto the same queue.
            auto done = std::move(running.front());
            running.pop_front();
            done();
            break;
        }
        }
        EXPECT_EQ(sync.checksStarted(), step.started) << step.what;
        EXPECT_EQ(sync.checkRunning(), step.checkRunning) << step.what;
        EXPECT_EQ(sync.checkQueued(), step.checkQueued) << step.what;
        EXPECT_EQ(sync.linkedProvider(), step.linked) << step.what;
        // The client is linked to the new provider at the notice itself, even while the check for
        // it still waits: after b is published, b is linked though its check is only queued.
        EXPECT_EQ(client.remoteProvider(), step.linked) << step.what;
    }
}

TEST(RemoteProviderSync, TheClientsOwnCheckReportsTheTransportOfTheLinkedProvider) {
    testsupport::FakeRemoteProvider provider;
    FakeRemoteMode remote;
    auto dispatcher = std::make_shared<testsupport::ScriptedDispatcher>();
    // The answer is JSON text, so the version carries its own quotes inside the raw string.
    dispatcher->answer("getOrchestratorVersion", R"("0.17.0")");
    QuenlarkClient client(std::string("/tmp"), dispatcher);
    // With no check function passed, the sync uses the client's own connection check, which asks
    // the scripted dispatcher for the version.
    RemoteProviderSync sync(&client, &remote);
    EXPECT_EQ(dispatcher->count("getOrchestratorVersion"), 0); // linking alone checks nothing

    remote.publish(&provider);
    // Waiting runs the event loop so that the check can finish. The transport is read only
    // afterwards, and before the next publish starts another check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sync.checkRunning(); }, 5000));
    EXPECT_EQ(client.connectionTransport(), QuenlarkClient::ConnectionTransport::http);
    remote.publish(nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sync.checkRunning(); }, 5000));
    EXPECT_EQ(client.connectionTransport(), QuenlarkClient::ConnectionTransport::cli);
    // One check for signing in and one for signing out.
    EXPECT_EQ(dispatcher->count("getOrchestratorVersion"), 2);
}
