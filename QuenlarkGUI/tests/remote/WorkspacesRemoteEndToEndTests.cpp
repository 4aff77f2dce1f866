// Against quenlark-cloud on loopback: the workspace fetcher and the session
// presence probe over the real routes (shapes, limit, statuses through the
// fault script), and the workspaces screen in remote mode with the real core
// library, creating and deleting a workspace through write actions while the
// rows come and go through the shape feed.
#include "support/CloudStandin.h"

#include "gateway/QuenlarkClient.h"
#include "gateway/QuenlarkRemoteProvider.h"
#include "remote/AuthViewModel.h"
#include "remote/InMemoryTokenStore.h"
#include "remote/RemoteModeController.h"
#include "remote/RemoteSignInStack.h"
#include "remote/RemoteWorkspaceFetcher.h"
#include "remote/RemoteWorkspaceSessionPresenceProbe.h"
#include "remote/SystemBrowserAuthorizeDriver.h"
#include "remote/TokenManager.h"
#include "remote/WorkspacesViewModel.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Quenlark;
using testsupport::CloudStandin;

namespace {

void seedWorkspaces(CloudStandin &cloud) {
    cloud.admin(u"POST"_qs, u"/__admin/rows/workspaces"_qs,
                R"([{"workspace_id":"ws-a","repo_owner":"acme","repo_name":"app","name":"alpha","status":"running",
                     "created_at":"2026-01-02T09:00:00.125Z","updated_at":1767600000000},
                    {"workspace_id":"ws-b","repo_owner":"acme","repo_name":"api","name":"beta","status":"suspended",
                     "created_at":"2026-01-01T09:00:00Z"}])");
    cloud.admin(u"POST"_qs, u"/__admin/rows/workspace_sessions"_qs,
                R"({"session_id":"s-1","workspace_id":"ws-a","kind":"terminal","status":"open"})");
}

} // namespace

TEST(WorkspacesRemoteEndToEnd, FetcherAndProbeAgainstTheService) {
    CloudStandin cloud;
    ASSERT_NE(cloud.port(), 0);
    seedWorkspaces(cloud);
    NetworkHTTPTransport transport;
    QString token = u"test-token"_qs;
    HTTPRemoteWorkspaceFetcher fetcher(
        cloud.baseURL(), [&] { return std::optional(token); }, &transport);

    auto listed = QCoro::waitFor(fetcher.fetchWorkspaces(10));
    ASSERT_TRUE(listed.has_value()) << listed.error().description().toStdString();
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].title, "alpha");
    EXPECT_EQ((*listed)[0].repoName, "app");
    EXPECT_TRUE((*listed)[0].createdAt.has_value());
    EXPECT_TRUE((*listed)[0].lastAccessedAt.has_value());
    EXPECT_EQ(QCoro::waitFor(fetcher.fetchWorkspaces(1))->size(), 1u);
    cloud.admin(u"POST"_qs, u"/__admin/options"_qs, R"({"workspaces_form":"envelope"})");
    EXPECT_EQ(QCoro::waitFor(fetcher.fetchWorkspaces(10))->size(), 2u);

    using FetchKind = RemoteWorkspaceFetchError::Kind;
    cloud.admin(u"POST"_qs, u"/__admin/faults"_qs,
                R"([{"path":"/api/user/workspaces","action":"status","status":503},
                    {"path":"/api/user/workspaces","action":"status","status":200,"body":"{\"workspaces\":null}"},
                    {"path":"/api/user/workspaces","action":"status","status":403}])");
    EXPECT_EQ(QCoro::waitFor(fetcher.fetchWorkspaces(10)).error(),
              RemoteWorkspaceFetchError::backendUnavailable(u"HTTP 503"_qs));
    EXPECT_EQ(QCoro::waitFor(fetcher.fetchWorkspaces(10)).error(),
              RemoteWorkspaceFetchError::decode(u"unexpected payload shape"_qs));
    EXPECT_EQ(QCoro::waitFor(fetcher.fetchWorkspaces(10)).error().kind, FetchKind::authExpired);

    HTTPRemoteWorkspaceSessionPresenceProbe probe(
        cloud.baseURL(), [&] { return std::optional(token); }, &transport);
    EXPECT_EQ(QCoro::waitFor(probe.checkSessionPresence(u"acme"_qs, u"app"_qs, u"s-1"_qs)),
              RemoteWorkspaceSessionPresence::present);
    EXPECT_EQ(QCoro::waitFor(probe.checkSessionPresence(u"acme"_qs, u"app"_qs, u"s-9"_qs)),
              RemoteWorkspaceSessionPresence::missing);
    cloud.admin(u"POST"_qs, u"/__admin/faults"_qs,
                R"([{"path":"/api/repos/acme/app/workspace/sessions/","action":"status","status":204}])");
    EXPECT_EQ(QCoro::waitFor(probe.checkSessionPresence(u"acme"_qs, u"app"_qs, u"s-1"_qs)).error(),
              RemoteWorkspaceSessionPresenceError::backendUnavailable(u"HTTP 204"_qs));

    // A token the service does not know: signed out, for both.
    token = u"stale"_qs;
    EXPECT_EQ(QCoro::waitFor(probe.checkSessionPresence(u"acme"_qs, u"app"_qs, u"s-1"_qs)).error(),
              RemoteWorkspaceSessionPresenceError::authExpired());
    EXPECT_EQ(QCoro::waitFor(fetcher.fetchWorkspaces(10)).error().kind, FetchKind::authExpired);
}

TEST(WorkspacesRemoteEndToEnd, CreatesAndDeletesThroughWriteActions) {
    CloudStandin cloud;
    ASSERT_NE(cloud.port(), 0);
    seedWorkspaces(cloud);
    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"s.ini"_qs), QSettings::IniFormat);
    settings.setValue(u"remote_sandbox_enabled"_qs, true);
    NetworkHTTPTransport transport;
    OAuth2Client oauth(remoteOAuthConfig(cloud.baseURL()), &transport);
    InMemoryTokenStore store;
    TokenManager tokens(&oauth, &store);
    SystemBrowserAuthorizeDriver driver([](const QUrl &url) {
        return QProcess::startDetached(QString::fromUtf8(QUENLARK_TEST_BROWSER_BIN),
                                       {url.toString(QUrl::FullyEncoded)});
    });
    AuthViewModel auth(&oauth, &tokens, &driver, u"quenlark"_qs);
    RemoteModeController::Options options;
    options.defaults = &settings;
    options.authModel = &auth;
    options.cacheDirectory = dir.filePath(u"cache"_qs);
    RemoteModeController remote(std::move(options));

    QuenlarkClient client(std::string("/tmp"), nullptr);
    WorkspacesViewModel model(&client, &remote);
    remote.signIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return remote.phase() == RemoteModePhase::active; }, 30000))
        << remoteModePhaseName(remote.phase()).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return remote.remoteWorkspaces().size() == 2; }, 30000));
    client.setRemoteProvider(remote.runtimeProvider());
    QCoro::waitFor(model.load());
    ASSERT_FALSE(model.hasError()) << model.errorText().toStdString();
    ASSERT_EQ(model.workspaces().size(), 2u);

    auto names = [&] {
        std::vector<std::string> out;
        for (const auto &w : model.workspaces())
            out.push_back(w.name);
        return out;
    };
    auto has = [&](const std::string &name) {
        const auto list = names();
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    model.setNewName(u"gamma"_qs);
    QCoro::waitFor(model.performCreate());
    ASSERT_FALSE(model.hasError()) << model.errorText().toStdString();
    // The created row arrives through the shape feed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!has("gamma"))
                model.scheduleLoad();
            return has("gamma");
        },
        30000));
    Workspace created;
    for (const auto &w : model.workspaces())
        if (w.name == "gamma")
            created = w;
    QCoro::waitFor(model.performDelete(created));
    ASSERT_FALSE(model.hasError()) << model.errorText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (has("gamma"))
                model.scheduleLoad();
            return !has("gamma");
        },
        30000));
    EXPECT_TRUE(has("alpha"));
    QCoro::waitFor(remote.signOutAsync());
}
