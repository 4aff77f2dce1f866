// The agents screen over a scripted engine: the sections keep the gateway's
// order, a failed load clears the list and shows the error, and a load
// overtaken by a newer one changes nothing when it ends.

#include "dashboard/AgentsViewModel.h"

#include "gateway/QuenlarkClient.h"
#include "support/ScriptedDispatcher.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

// The id doubles as name and command, so a case can be written and checked by id alone. The usable
// flag also decides whether binaryPath is filled or empty.
json agent(const char *id, bool usable) {
    return {{"id", id},
            {"name", id},
            {"command", id},
            {"binaryPath", usable ? "/bin/x" : ""},
            {"status", "x"},
            {"hasAuth", false},
            {"hasAPIKey", false},
            {"usable", usable},
            {"roles", json::array()}};
}

std::string reply(const std::vector<json> &agents) { return json{{"agents", agents}}.dump(); }

// Members are built in the order they are declared and destroyed in reverse, and each needs the
// ones above it: the client takes the engine, the model points at the client, and the testers
// watch the model's two lists. Keep that order when adding members.
struct Agents : ::testing::Test {
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    AgentsViewModel model{&client};
    QAbstractItemModelTester availableTester{model.availableModel()};
    QAbstractItemModelTester notDetectedTester{model.notDetectedModel()};

    // Runs even when an ASSERT ends a test early, and before the members are destroyed, so a reply
    // still held under a number is let go first.
    void TearDown() override { engine->releaseAll(); }

    static std::vector<std::string> ids(const std::vector<QuenlarkAgent> &agents) {
        std::vector<std::string> out;
        for (const auto &a : agents)
            out.push_back(a.id);
        return out;
    }
};

} // namespace

TEST_F(Agents, SectionsKeepTheGatewaysOrder) {
    EXPECT_EQ(model.contentState(), QStringLiteral("loading"));
    struct Case {
        const char *what;
        std::vector<json> agents;
        std::vector<std::string> available;
        std::vector<std::string> notDetected;
        const char *state;
    };
    // A list with no usable agent still counts as "list"; only a reply without agents gives
    // "empty".
    const std::vector<Case> cases{
        {"mixed",
         {agent("a", false), agent("b", true), agent("c", false), agent("d", true)},
         {"b", "d"},
         {"a", "c"},
         "list"},
        {"all usable", {agent("a", true), agent("b", true)}, {"a", "b"}, {}, "list"},
        {"none usable", {agent("a", false)}, {}, {"a"}, "list"},
        {"no agents", {}, {}, {}, "empty"},
    };
    // One model serves all cases, so each load must replace the rows of the one before. The last
    // case has to clear the "a" left by "none usable".
    for (const auto &c : cases) {
        engine->answer("listAgents", reply(c.agents));
        QCoro::waitFor(model.loadAgents());
        EXPECT_EQ(ids(model.availableAgents()), c.available) << c.what;
        EXPECT_EQ(ids(model.notDetectedAgents()), c.notDetected) << c.what;
        EXPECT_EQ(model.availableModel()->rowCount(), int(c.available.size())) << c.what;
        EXPECT_EQ(model.contentState(), QString::fromUtf8(c.state)) << c.what;
    }
}

TEST_F(Agents, AFailedLoadClearsTheListAndShowsTheError) {
    // Loads one agent first, so the failure below has a row to remove.
    engine->answer("listAgents", reply({agent("a", true)}));
    QCoro::waitFor(model.loadAgents());
    engine->fail("listAgents", "detection failed");
    QCoro::waitFor(model.loadAgents());
    EXPECT_EQ(model.contentState(), QStringLiteral("error"));
    EXPECT_TRUE(model.errorText().contains(QStringLiteral("detection failed")));
    EXPECT_TRUE(model.agents().empty());
    EXPECT_EQ(model.availableModel()->rowCount(), 0);

    // Retry passes through loading again.
    engine->script("listAgents", {reply({agent("a", true)}), true, 1});
    // The task runs up to its first suspension before it is returned, and the reply is held under
    // number 1, so the loading state can be seen here.
    auto retry = model.loadAgents();
    EXPECT_EQ(model.contentState(), QStringLiteral("loading"));
    // Must come before the wait, which would otherwise wait for a reply still held.
    engine->release(1);
    QCoro::waitFor(std::move(retry));
    EXPECT_EQ(model.contentState(), QStringLiteral("list"));
}

TEST_F(Agents, AnOvertakenLoadChangesNothing) {
    // The older load is the one that fails, so if its result leaked through, it would show as an
    // error.
    engine->script("listAgents", {"first failed", false, 1});
    engine->script("listAgents", {reply({agent("new", true)}), true, 2});
    auto first = model.loadAgents();
    // The first call must reach the engine before the second load starts, so that each load takes
    // the reply scripted for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listAgents") == 1; }, 5000));
    auto second = model.loadAgents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listAgents") == 2; }, 5000));
    engine->release(1);
    QCoro::waitFor(std::move(first));
    EXPECT_TRUE(model.isLoading()); // the newer load still owns the screen
    EXPECT_FALSE(model.error().has_value());
    engine->release(2);
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(ids(model.availableAgents()), std::vector<std::string>{"new"});
    EXPECT_EQ(model.contentState(), QStringLiteral("list"));
}
