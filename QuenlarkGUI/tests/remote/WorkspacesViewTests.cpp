// The workspaces screen and the workspace switcher loaded offscreen: the
// screen in each boot phase, with the reconnecting banner, its rows with
// their buttons, the create form and the delete dialog driven from the keys
// and the mouse; the switcher in each state.

#include "remote/WorkspaceSwitcherViewModel.h"
#include "remote/WorkspacesViewModel.h"

#include "bridge/ShapeRows.h"
#include "gateway/QuenlarkClient.h"
#include "support/FakeRemoteMode.h"
#include "support/QuickScreen.h"
#include "support/ScriptedDispatcher.h"

#include <QTest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using testsupport::QuickScreen;
using testsupport::ScriptedDispatcher;

namespace {

const QUrl screenSource(u"qrc:/qt/qml/Quenlark/Remote/WorkspacesView.qml"_qs);
const QUrl switcherSource(u"qrc:/qt/qml/Quenlark/Remote/WorkspaceSwitcherView.qml"_qs);

using FakeRemote = testsupport::FakeRemoteMode;

const char *workspacesJSON = R"([{"id":"ws-1","name":"demo-main","status":"running","createdAt":"2025-12-01"},
                                 {"id":"ws-2","name":"demo-experiment","status":"suspended"}])";

struct Fixture {
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    FakeRemote remote{true, RemoteModePhase::active};
    std::unique_ptr<WorkspacesViewModel> model;
    explicit Fixture(const char *listed = workspacesJSON) {
        engine->answer("listWorkspaces", listed);
        engine->answer("listWorkspaceSnapshots", R"([{"id":"snap-1","workspaceId":"ws-1","name":"before"}])");
        model = std::make_unique<WorkspacesViewModel>(&client, &remote);
    }
    ~Fixture() { engine->releaseAll(); }
};

} // namespace

TEST(WorkspacesView, BootPhasesShowThePanelAndNoList) {
    struct Case {
        RemoteModePhase phase;
        const char *title;
        bool cancel;
    };
    const std::vector<Case> cases{
        {RemoteModePhase::bootBlocked, "Connecting to remote sandbox", false},
        {RemoteModePhase::slowBoot, "Connecting is taking longer than expected", false},
        {RemoteModePhase::stalledBoot, "Still connecting to remote sandbox", true},
    };
    for (const auto &c : cases) {
        Fixture f;
        f.remote.current = c.phase;
        QuickScreen screen(f.model.get(), screenSource);
        ASSERT_TRUE(screen.ready()) << screen.errors().toStdString();
        EXPECT_TRUE(screen.waitShows(u"workspaces.remote.blocked"_qs)) << c.title;
        EXPECT_FALSE(screen.shows(u"workspaces.workspaceList"_qs));
        EXPECT_EQ(screen.shows(u"workspaces.remote.cancelBoot"_qs), c.cancel);
        EXPECT_FALSE(screen.item(u"workspaces.newButton"_qs)->isEnabled());
        EXPECT_FALSE(screen.item(u"workspaces.mode.Snapshots"_qs)->isEnabled());
        EXPECT_EQ(f.model->bootTitle(), QString::fromLatin1(c.title));
        EXPECT_EQ(f.engine->count("listWorkspaces"), 0);
    }
}

TEST(WorkspacesView, RowsButtonsBannerAndDialog) {
    Fixture f;
    QuickScreen screen(f.model.get(), screenSource);
    ASSERT_TRUE(screen.ready()) << screen.errors().toStdString();
    ASSERT_TRUE(screen.waitShows(u"workspace.row.ws-1"_qs));
    EXPECT_TRUE(screen.shows(u"workspace.row.open.ws-1"_qs));
    EXPECT_TRUE(screen.shows(u"workspace.row.suspend.ws-1"_qs));
    EXPECT_FALSE(screen.shows(u"workspace.row.resume.ws-1"_qs));
    EXPECT_TRUE(screen.shows(u"workspace.row.resume.ws-2"_qs));
    EXPECT_FALSE(screen.shows(u"workspaces.remote.reconnecting"_qs));

    // Return on the first row opens it as a remote tab; its cloud button goes.
    screen.key(Qt::Key_Return);
    ASSERT_EQ(f.remote.tabs.size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.shows(u"workspace.row.open.ws-1"_qs); }, 5000));

    f.remote.setPhase(RemoteModePhase::reconnecting);
    EXPECT_TRUE(screen.waitShows(u"workspaces.remote.reconnecting"_qs));

    screen.click(u"workspace.row.delete.ws-2"_qs);
    ASSERT_TRUE(screen.waitShows(u"workspaces.deleteDialog"_qs));
    screen.key(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.model->deleteWorkspaceDialogOpen(); }, 5000));
    EXPECT_EQ(f.engine->count("deleteWorkspace"), 0);

    screen.click(u"workspaces.newButton"_qs);
    ASSERT_TRUE(screen.waitShows(u"workspaces.create.form"_qs));
    EXPECT_FALSE(screen.item(u"workspaces.create.submit"_qs)->isEnabled());
    QTest::keyClick(&screen.view, 'x');
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.model->newName() == u"x"; }, 5000));
    EXPECT_TRUE(screen.item(u"workspaces.create.submit"_qs)->isEnabled());

    screen.click(u"workspaces.mode.Snapshots"_qs);
    ASSERT_TRUE(screen.waitShows(u"workspace.snapshot.snap-1"_qs));
    EXPECT_TRUE(screen.shows(u"workspace.snapshot.open.snap-1"_qs));
    EXPECT_FALSE(screen.shows(u"workspaces.create.form"_qs));
}

TEST(WorkspacesView, ErrorViewAndEmptyState) {
    Fixture f("[]");
    f.remote.enabled = false;
    f.remote.current = RemoteModePhase::disabled;
    QuickScreen screen(f.model.get(), screenSource);
    ASSERT_TRUE(screen.ready()) << screen.errors().toStdString();
    ASSERT_TRUE(screen.waitShows(u"workspaces.empty"_qs));
    f.engine->fail("listWorkspaces", "pellory: not found");
    screen.click(u"workspaces.refresh"_qs);
    ASSERT_TRUE(screen.waitShows(u"workspaces.error"_qs));
    EXPECT_FALSE(screen.shows(u"workspaces.workspaceList"_qs));
    f.engine->answer("listWorkspaces", workspacesJSON);
    screen.click(u"workspaces.retry"_qs);
    ASSERT_TRUE(screen.waitShows(u"workspace.row.ws-2"_qs));
    EXPECT_FALSE(screen.shows(u"workspace.row.open.ws-2"_qs)); // local mode: no cloud button
}

namespace {

class Fetcher final : public RemoteWorkspaceFetcher {
public:
    std::expected<std::vector<UserWorkspaceDTO>, RemoteWorkspaceFetchError> reply;
    QCoro::Task<std::expected<std::vector<UserWorkspaceDTO>, RemoteWorkspaceFetchError>> fetchWorkspaces(int) override {
        co_return reply;
    }
};

} // namespace

TEST(WorkspaceSwitcherView, EachStateShowsItsPanelOrRows) {
    using Error = RemoteWorkspaceFetchError;
    UserWorkspaceDTO item;
    item.workspaceId = "w1";
    item.repoOwner = "acme";
    item.repoName = "api";
    item.title = "API";
    struct Case {
        const char *name;
        std::expected<std::vector<UserWorkspaceDTO>, Error> reply;
        std::optional<SwitcherRepoRef> filter;
        const char *shown;
    };
    const std::vector<Case> cases{
        {"rows", std::vector{item}, std::nullopt, "switcher.row.w1"},
        {"empty", std::vector<UserWorkspaceDTO>{}, std::nullopt, "switcher.empty.signedIn"},
        {"signed out", std::unexpected(Error::authExpired()), std::nullopt, "switcher.empty.signedOut"},
        {"unavailable", std::unexpected(Error::backendUnavailable(u"HTTP 500"_qs)), std::nullopt,
         "switcher.empty.backendUnavailable"},
        {"filtered", std::vector{item}, SwitcherRepoRef{u"x"_qs, u"y"_qs}, "switcher.empty.filtered"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fetcher fetcher;
        fetcher.reply = c.reply;
        WorkspaceSwitcherViewModel model(&fetcher, nullptr, nullptr, {}, 20);
        model.selectRepoFilter(c.filter);
        QuickScreen screen(&model, switcherSource);
        ASSERT_TRUE(screen.ready()) << screen.errors().toStdString();
        EXPECT_TRUE(screen.shows(u"switcher.loading"_qs));
        QCoro::waitFor(model.refresh());
        EXPECT_TRUE(screen.waitShows(QString::fromLatin1(c.shown)));
        if (std::string(c.name) == "unavailable")
            EXPECT_TRUE(screen.waitShows(u"switcher.error"_qs));
        else
            EXPECT_FALSE(screen.shows(u"switcher.error"_qs));
    }
}
