// Remote mode: the controller's phase machine with a scripted service, a
// hand-moved clock and core sessions over a scripted session; the
// configuration rules by table; the store-backed provider's rows and writes.
#include "RemoteTestSupport.h"

#include "bridge/QuenlarkSessionLifecycle.h"
#include "bridge/StoreTokenSource.h"
#include "models/Approval.h"
#include "models/ApprovalDecision.h"
#include "models/RunSummary.h"
#include "models/Workspace.h"
#include "remote/AuthViewModel.h"
#include "remote/FeatureFlagsClient.h"
#include "remote/InMemoryTokenStore.h"
#include "remote/RemoteModeController.h"
#include "remote/StoreRemoteProvider.h"
#include "remote/TokenManager.h"
#include "support/FakeStoreSession.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

using namespace Quenlark;
using namespace std::chrono_literals;
using Quenlark::Testing::answer;
using Quenlark::Testing::ScriptedTransport;

namespace {

// Time moved by hand; due actions run in order of their due time.
class FakeClock final : public RemoteModeClock {
public:
    QDateTime start = QDateTime::currentDateTimeUtc();
    qint64 elapsed = 0;

    QDateTime now() const override { return start.addMSecs(elapsed); }
    Handle schedule(std::chrono::milliseconds delay, std::function<void()> action) override {
        auto handle = std::make_shared<int>(0);
        m_entries.push_back({elapsed + delay.count(), handle, std::move(action)});
        return handle;
    }
    void advance(std::chrono::milliseconds by) {
        const qint64 target = elapsed + by.count();
        for (;;) {
            std::erase_if(m_entries, [](const Entry &entry) { return entry.alive.expired(); });
            auto next = std::min_element(m_entries.begin(), m_entries.end(),
                                         [](const Entry &a, const Entry &b) { return a.due < b.due; });
            if (next == m_entries.end() || next->due > target)
                break;
            elapsed = next->due;
            auto action = std::move(next->action);
            m_entries.erase(next);
            action();
        }
        elapsed = target;
    }
    int pending() {
        std::erase_if(m_entries, [](const Entry &entry) { return entry.alive.expired(); });
        return int(m_entries.size());
    }

private:
    struct Entry {
        qint64 due;
        std::weak_ptr<void> alive;
        std::function<void()> action;
    };
    std::vector<Entry> m_entries;
};

// The cloud service as the sign-in sees it: tokens (access-N, an hour each),
// the flags, revocation; requests wait `delay` when set.
struct Service {
    int issued = 0;
    bool remoteFlag = true;
    bool refreshFails = false;
    ScriptedTransport transport{[this](const HTTPRequest &request) -> std::expected<HTTPTransportResult, OAuth2Error> {
        const QString path = request.url.path();
        if (path.endsWith(u"/api/oauth2/token")) {
            if (refreshFails && request.body && request.body->contains("grant_type=refresh_token"))
                return answer(400, R"({"error":"invalid_grant"})");
            ++issued;
            return answer(200, QStringLiteral(R"({"access_token":"access-%1","refresh_token":"refresh-%1",)"
                                              R"("expires_in":3600,"token_type":"Bearer"})")
                                   .arg(issued)
                                   .toUtf8());
        }
        if (path.endsWith(u"/api/feature-flags"))
            return answer(200, remoteFlag ? R"({"flags":{"remote_sandbox_enabled":true}})"
                                          : R"({"flags":{"remote_sandbox_enabled":false}})");
        if (path.endsWith(u"/api/user/workspaces"))
            return workspaces;
        return answer(200);
    }};
    std::expected<HTTPTransportResult, OAuth2Error> workspaces = answer(200, "[]");
};

const QString emptyTables = u"[]"_qs;

// One controller with its sign-in, flags, clock and core sessions.
struct Rig {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(u"settings.ini"_qs), QSettings::IniFormat};
    Service service;
    OAuth2Client client{{QUrl(u"http://127.0.0.1:9/"_qs),
                         u"quenlark-macos"_qs,
                         u"quenlark://auth/callback"_qs,
                         {u"read"_qs, u"write"_qs},
                         std::nullopt},
                        &service.transport};
    InMemoryTokenStore store;
    TokenManager tokens{&client, &store};
    MockAuthorizeSessionDriver driver;
    std::unique_ptr<AuthViewModel> auth;
    FeatureFlagsClient flags{QUrl(u"http://127.0.0.1:9/"_qs), &service.transport,
                             [this]() -> std::expected<std::optional<QString>, QString> {
                                 auto token = tokens.currentAccessToken();
                                 return token ? std::optional<QString>(*token) : std::nullopt;
                             }};
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // The sessions booted, newest last, with what each boot was given.
    std::vector<std::shared_ptr<FakeStoreSession>> sessions;
    std::vector<EngineConfig> configs;
    std::shared_ptr<StoreTokenSource> lastSource;
    std::optional<QuenlarkRuntimeError> bootFailure;
    // Script for the next session's workspaces table (a failure keeps the boot waiting).
    std::optional<QuenlarkRuntimeError> workspacesFailure;
    std::unique_ptr<RemoteModeController> controller;

    explicit Rig(bool signedIn = false) {
        if (signedIn) {
            QCoro::waitFor(store.save(OAuth2Tokens{u"access-0"_qs, u"refresh-0"_qs,
                                                   QDateTime::currentDateTimeUtc().addSecs(3600), std::nullopt}));
            QCoro::waitFor(tokens.restore());
        }
        auth = std::make_unique<AuthViewModel>(&client, &tokens, &driver, u"quenlark"_qs);
    }

    RemoteModeController::Options options(RemoteEnvironment environment = {
                                              {u"QUENLARK_REMOTE_SANDBOX_ENABLED"_qs, u"1"_qs}}) {
        RemoteModeController::Options o;
        o.environment = std::move(environment);
        o.defaults = &settings;
        o.authModel = auth.get();
        o.featureFlags = &flags;
        o.transport = &service.transport;
        o.clock = clock;
        o.cacheDirectory = dir.filePath(u"cache"_qs);
        o.startLifecycle = [this](const std::shared_ptr<StoreTokenSource> &source,
                                  const EngineConfig &config) -> RemoteModeController::LifecycleResult {
            lastSource = source;
            configs.push_back(config);
            if (bootFailure)
                return std::unexpected(*bootFailure);
            auto session = std::make_shared<FakeStoreSession>();
            for (const char *table : {"workflow_runs", "approvals", "workspace_sessions", "agent_sessions",
                                      "agent_messages", "agent_parts", "devtools_snapshots"})
                session->setTable(table, emptyTables.toStdString());
            session->setTable("workspaces",
                              R"([{"workspace_id":"ws-1","name":"alpha","status":"running","engine_id":"e1"}])");
            session->failQuery("workspaces", workspacesFailure);
            sessions.push_back(session);
            return QuenlarkSessionLifecycle::adopt(session);
        };
        return o;
    }
    RemoteModeController &make(RemoteModeController::Options o) {
        controller = std::make_unique<RemoteModeController>(std::move(o));
        return *controller;
    }
    RemoteModeController &make() { return make(options()); }

    bool waitFor(std::function<bool()> condition) { return QTest::qWaitFor(std::move(condition), 10000); }
    int wipes(std::size_t index = 0) const {
        const auto calls = sessions.at(index)->calls();
        return int(std::count(calls.begin(), calls.end(), std::string("wipe")));
    }
};

} // namespace

TEST(RemoteModeController, CreationFollowsTheFeatureAndTheSignIn) {
    {
        Rig rig;
        auto &remote = rig.make(rig.options({}));
        EXPECT_FALSE(remote.isRemoteFeatureEnabled()) << "no override and no stored flag";
        EXPECT_EQ(remote.phase(), RemoteModePhase::disabled);
        QCoro::waitFor(remote.signInAsync());
        EXPECT_EQ(remote.phase(), RemoteModePhase::disabled) << "sign-in does nothing while the feature is off";
        EXPECT_EQ(rig.service.transport.requests.size(), 0);
    }
    {
        Rig rig;
        rig.settings.setValue(u"remote_sandbox_enabled"_qs, true);
        auto &remote = rig.make(rig.options({}));
        EXPECT_TRUE(remote.isRemoteFeatureEnabled()) << "the stored flag";
        EXPECT_EQ(remote.phase(), RemoteModePhase::signedOut);
    }
    {
        Rig rig(true);
        auto &remote = rig.make();
        EXPECT_EQ(remote.phase(), RemoteModePhase::bootBlocked);
        EXPECT_EQ(remote.phaseDate(), rig.clock->now());
        ASSERT_TRUE(rig.waitFor([&] { return remote.phase() == RemoteModePhase::active; }));
        ASSERT_EQ(rig.configs.size(), 1u);
        const EngineConfig &config = rig.configs.front();
        EXPECT_EQ(config.engineID, "default");
        EXPECT_EQ(config.baseURL, "http://127.0.0.1:9/");
        EXPECT_EQ(config.shapeProxyURL, "http://127.0.0.1:9/shapes");
        EXPECT_EQ(config.wsPtyURL, "ws://127.0.0.1:9/pty");
        EXPECT_EQ(config.cacheMaxMB, 512u);
        EXPECT_EQ(config.cacheDir, rig.dir.filePath(u"cache"_qs).toStdString());
        EXPECT_NE(remote.runtimeProvider(), nullptr);
        ASSERT_EQ(remote.remoteWorkspaces().size(), 1u);
        EXPECT_EQ(remote.remoteWorkspaces().front().workspaceId, "ws-1");
        EXPECT_EQ(rig.settings.value(u"remote_sandbox_enabled"_qs).toBool(), true)
            << "the server's flag is stored even under the override";
        EXPECT_EQ(rig.service.transport.count(u"/api/feature-flags"_qs), 1);
        rig.clock->advance(120s);
        EXPECT_EQ(rig.service.transport.count(u"/api/feature-flags"_qs), 1) << "no periodic refresh under the override";
    }
}

TEST(RemoteModeController, TheBootWaitsSlowsStallsAndCanBeCancelledOnlyWhenStalled) {
    Rig rig(true);
    rig.workspacesFailure = QuenlarkRuntimeError{5, "not yet"};
    auto &remote = rig.make();
    ASSERT_TRUE(rig.waitFor([&] { return remote.lifecycle() != nullptr; }));
    const QDateTime started = remote.phaseDate();
    EXPECT_EQ(remote.phase(), RemoteModePhase::bootBlocked) << "no snapshot yet";

    QCoro::waitFor(remote.cancelBootAsync());
    EXPECT_NE(remote.lifecycle(), nullptr) << "cancel does nothing before the boot stalls";
    rig.clock->advance(7999ms);
    EXPECT_EQ(remote.phase(), RemoteModePhase::bootBlocked);
    rig.clock->advance(1ms);
    EXPECT_EQ(remote.phase(), RemoteModePhase::slowBoot);
    EXPECT_EQ(remote.phaseDate(), started);
    QCoro::waitFor(remote.cancelBootAsync());
    EXPECT_EQ(remote.phase(), RemoteModePhase::slowBoot);
    rig.clock->advance(22s);
    EXPECT_EQ(remote.phase(), RemoteModePhase::stalledBoot);
    EXPECT_EQ(remote.phaseDate(), started);

    remote.setShouldPresentRemoteShell(true);
    QCoro::waitFor(remote.cancelBootAsync());
    EXPECT_EQ(remote.phase(), RemoteModePhase::signedOut);
    EXPECT_EQ(remote.lifecycle(), nullptr);
    EXPECT_EQ(remote.runtimeProvider(), nullptr);
    EXPECT_FALSE(remote.shouldPresentRemoteShell());
    EXPECT_EQ(rig.wipes(), 1) << "teardown wipes the cache";
    EXPECT_EQ(rig.auth->phase(), AuthViewModel::Phase::signedOut);
    EXPECT_EQ(rig.clock->pending(), 0) << "no timer outlives the session";
}

TEST(RemoteModeController, TheFirstSnapshotEndsTheBootAndReconnectsShowBriefly) {
    Rig rig(true);
    rig.workspacesFailure = QuenlarkRuntimeError{5, "not yet"};
    auto &remote = rig.make();
    ASSERT_TRUE(rig.waitFor([&] { return remote.lifecycle() != nullptr; }));
    QuenlarkStore *store = remote.lifecycle()->store();
    emit store->reconnected();
    QCoreApplication::processEvents();
    EXPECT_EQ(remote.phase(), RemoteModePhase::bootBlocked) << "a reconnect while booting changes nothing";

    rig.sessions.back()->failQuery("workspaces", std::nullopt);
    store->workspaces()->refresh();
    EXPECT_EQ(remote.phase(), RemoteModePhase::active);
    ASSERT_EQ(remote.remoteWorkspaces().size(), 1u);
    rig.clock->advance(30s);
    EXPECT_EQ(remote.phase(), RemoteModePhase::active) << "the slow-boot timer stopped";

    emit store->reconnected();
    ASSERT_TRUE(rig.waitFor([&] { return remote.phase() == RemoteModePhase::reconnecting; }));
    rig.clock->advance(1000ms);
    emit store->reconnected(); // while reconnecting: ignored
    QCoreApplication::processEvents();
    rig.clock->advance(499ms);
    EXPECT_EQ(remote.phase(), RemoteModePhase::reconnecting);
    rig.clock->advance(1ms);
    EXPECT_EQ(remote.phase(), RemoteModePhase::active) << "1.5 s after the first reconnect";
}

TEST(RemoteModeController, ABootFailureIsAnErrorAndTheFlagTurnsTheFeatureOffAndOn) {
    {
        Rig rig(true);
        rig.bootFailure = QuenlarkRuntimeError{-1, "core closed"};
        auto &remote = rig.make();
        ASSERT_TRUE(rig.waitFor([&] { return remote.phase() == RemoteModePhase::error; }));
        EXPECT_EQ(remote.phaseMessage(), "QuenlarkRuntimeError(code=-1): core closed");
        EXPECT_EQ(remote.runtimeProvider(), nullptr);
        EXPECT_EQ(rig.configs.size(), 2u) << "a failed boot is tried a second time at once";
        EXPECT_EQ(rig.clock->pending(), 0) << "no boot timer is left (and no flag loop under the override)";
    }
    {
        Rig rig(true);
        auto &remote = rig.make(rig.options({}));
        // No override: the stored flag is off, so the feature starts off and only a
        // signed-in sign-in change starts the refresh that turns it on.
        EXPECT_EQ(remote.phase(), RemoteModePhase::disabled);
    }
    {
        Rig rig(true);
        rig.settings.setValue(u"remote_sandbox_enabled"_qs, true);
        auto &remote = rig.make(rig.options({}));
        ASSERT_TRUE(rig.waitFor([&] { return remote.phase() == RemoteModePhase::active; }));
        remote.openWorkspaceTab(remote.remoteWorkspaces().front());

        rig.service.remoteFlag = false;
        rig.clock->advance(60s);
        ASSERT_TRUE(rig.waitFor([&] { return remote.phase() == RemoteModePhase::disabled; }));
        EXPECT_FALSE(remote.isRemoteFeatureEnabled());
        EXPECT_TRUE(remote.openWorkspaceTabs().empty());
        EXPECT_TRUE(remote.remoteWorkspaces().empty());
        EXPECT_EQ(remote.runtimeProvider(), nullptr);
        EXPECT_EQ(rig.wipes(0), 1);
        EXPECT_EQ(rig.settings.value(u"remote_sandbox_enabled"_qs).toString(), "false");

        rig.service.remoteFlag = true;
        rig.clock->advance(60s);
        ASSERT_TRUE(rig.waitFor([&] { return rig.sessions.size() == 2; })) << "the loop survives the flag turning off";
        EXPECT_EQ(remote.phase(), RemoteModePhase::active);
    }
}

TEST(RemoteModeController, SignInBootsSignOutTearsDownTwiceHarmlesslyAndRevokes) {
    Rig rig;
    auto &remote = rig.make();
    EXPECT_EQ(remote.phase(), RemoteModePhase::signedOut);
    std::vector<RemoteModePhase> seen;
    QObject::connect(&remote, &RemoteModeStatus::changed, [&] {
        if (seen.empty() || seen.back() != remote.phase())
            seen.push_back(remote.phase());
    });
    QCoro::waitFor(remote.signInAsync());
    ASSERT_TRUE(rig.waitFor([&] { return remote.phase() == RemoteModePhase::active; }));
    EXPECT_EQ(seen, (std::vector<RemoteModePhase>{RemoteModePhase::signingIn, RemoteModePhase::bootBlocked,
                                                  RemoteModePhase::active}));
    // The core reads the bearer and its real expiry through the source.
    ASSERT_NE(rig.lastSource, nullptr);
    EXPECT_EQ(rig.lastSource->currentBearer(), "access-1");
    ASSERT_TRUE(rig.lastSource->currentExpiry().has_value());

    remote.openWorkspaceTab(remote.remoteWorkspaces().front());
    remote.openWorkspaceTab(remote.remoteWorkspaces().front());
    ASSERT_EQ(remote.openWorkspaceTabs().size(), 1u);
    EXPECT_EQ(remote.openWorkspaceTabs().front().engineId, u"e1"_qs);

    QCoro::waitFor(remote.signOutAsync());
    QCoro::waitFor(remote.signOutAsync());
    EXPECT_EQ(remote.phase(), RemoteModePhase::signedOut);
    EXPECT_EQ(rig.wipes(), 1);
    EXPECT_TRUE(remote.openWorkspaceTabs().empty());
    EXPECT_FALSE(rig.tokens.isSignedIn());
    EXPECT_GE(rig.service.transport.count(u"/api/oauth2/revoke-all"_qs), 1);
}

TEST(RemoteModeController, ASignOutDuringTheBootLeavesNoSessionRunning) {
    Rig rig;
    auto &remote = rig.make();
    rig.service.transport.delay = 50ms; // the flags request is in flight when the sign-out comes
    remote.signInAsync();
    ASSERT_TRUE(rig.waitFor([&] { return rig.service.transport.count(u"/api/feature-flags"_qs) == 1; }));
    QCoro::waitFor(remote.signOutAsync());
    ASSERT_TRUE(
        rig.waitFor([&] { return remote.phase() == RemoteModePhase::signedOut && remote.lifecycle() == nullptr; }));
    QTest::qWait(300); // longer than every scripted request
    for (std::size_t i = 0; i < rig.sessions.size(); ++i)
        EXPECT_EQ(rig.wipes(i), 1) << "a session booted meanwhile is torn down";
    EXPECT_EQ(remote.phase(), RemoteModePhase::signedOut);
    EXPECT_EQ(remote.lifecycle(), nullptr) << "the sign-out is handled after the boot it interrupted";
    EXPECT_EQ(remote.runtimeProvider(), nullptr);
}

TEST(RemoteModeController, TheBearerIsRefreshedBeforeItExpiresAndOnceWhenTheCoreReportsItExpired) {
    Rig rig;
    auto &remote = rig.make();
    QCoro::waitFor(remote.signInAsync());
    ASSERT_TRUE(rig.waitFor([&] { return remote.phase() == RemoteModePhase::active; }));
    const QDateTime firstExpiry = *rig.tokens.currentExpiry();

    // A minute before the hour is up.
    rig.clock->advance(std::chrono::milliseconds(rig.clock->now().msecsTo(firstExpiry)) - 61s);
    EXPECT_EQ(rig.service.issued, 1);
    rig.clock->advance(1s);
    ASSERT_TRUE(rig.waitFor([&] { return rig.service.issued == 2; }));
    ASSERT_TRUE(rig.waitFor([&] { return rig.lastSource->currentBearer() == "access-2"; }));
    EXPECT_EQ(rig.sessions.size(), 1u) << "a timely refresh keeps the session";

    // The core refused the bearer anyway: one refresh, then a new session over the same cache.
    emit remote.lifecycle()->store()->authExpired();
    ASSERT_TRUE(rig.waitFor([&] { return rig.sessions.size() == 2; }));
    EXPECT_EQ(rig.service.issued, 3);
    EXPECT_EQ(rig.wipes(0), 0) << "no wipe and no sign-out";
    EXPECT_EQ(remote.phase(), RemoteModePhase::active);
    EXPECT_TRUE(rig.tokens.isSignedIn());

    // When that refresh fails, the user is signed out.
    rig.service.refreshFails = true;
    emit remote.lifecycle()->store()->authExpired();
    ASSERT_TRUE(rig.waitFor([&] { return remote.phase() == RemoteModePhase::signedOut; }));
    EXPECT_EQ(remote.lifecycle(), nullptr);
    EXPECT_EQ(rig.wipes(1), 1);
    EXPECT_FALSE(rig.tokens.isSignedIn());
}

TEST(RemoteModeController, TheTestEnvironmentHydratesWorkspacesWithoutACoreSession) {
    struct Case {
        const char *name;
        std::expected<HTTPTransportResult, OAuth2Error> answer;
        RemoteModePhase phase;
        QString message;
        std::size_t rows;
    };
    const std::vector<Case> cases = {
        {"two rows",
         answer(200, R"([{"workspace_id":"w1","workspace_title":"One","state":"running"},
                                   {"workspace_id":"w2","workspace_title":"Two","state":"stopped"}])"),
         RemoteModePhase::active,
         {},
         2},
        {"empty", answer(200, "[]"), RemoteModePhase::active, {}, 0},
        {"status", answer(503, "down"), RemoteModePhase::error, u"E2E fetch status=503"_qs, 0},
        {"bad row", answer(200, R"([{"workspace_id":"w1"}])"), RemoteModePhase::error,
         u"E2E fetch err: workspace 0 lacks workspace_id, workspace_title or state"_qs, 0},
        {"transport", std::unexpected(OAuth2Error::transport(u"refused"_qs)), RemoteModePhase::error, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.service.workspaces = c.answer;
        auto options = rig.options({{u"QUENLARK_REMOTE_SANDBOX_ENABLED"_qs, u"0"_qs}});
        options.e2eConfig = E2EConfig{u"e2e-bearer"_qs, QUrl(u"http://127.0.0.1:9/"_qs), std::nullopt};
        auto &remote = rig.make(std::move(options));
        EXPECT_TRUE(remote.isRemoteFeatureEnabled()) << "whatever the override says";
        EXPECT_EQ(remote.phase(), RemoteModePhase::active);
        ASSERT_TRUE(rig.waitFor([&] { return rig.service.transport.count(u"/api/user/workspaces"_qs) == 1; }));
        QTest::qWait(20);
        EXPECT_EQ(remote.phase(), c.phase);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(remote.phaseMessage(), c.message);
        }
        EXPECT_EQ(remote.remoteWorkspaces().size(), c.rows);
        EXPECT_EQ(remote.openWorkspaceTabs().size(), c.rows);
        EXPECT_EQ(rig.service.transport.requests.first().header("Authorization"), "Bearer e2e-bearer");
        EXPECT_TRUE(rig.configs.empty()) << "no core session in the test environment";
        EXPECT_EQ(rig.service.transport.count(u"/api/feature-flags"_qs), 0);
    }
}

TEST(RemoteModeConfig, TestEnvironmentFromVariables) {
    struct Case {
        const char *name;
        RemoteEnvironment env;
        std::optional<E2EConfig> expected;
    };
    const QUrl local(u"http://127.0.0.1:4000"_qs);
    const RemoteEnvironment base{{u"QUENLARK_E2E_BEARER"_qs, u"b"_qs}, {u"QUENLARK_BASE_URL"_qs, local.toString()}};
    auto with = [&](RemoteEnvironment extra) {
        RemoteEnvironment env = base;
        env.insert(extra);
        return env;
    };
    const std::vector<Case> cases = {
        {"first switch decides", with({{u"QUENLARK_E2E_MODE"_qs, u"0"_qs}, {u"VORN_E2E_MODE"_qs, u"1"_qs}}),
         std::nullopt},
        {"empty first switch passes on", with({{u"QUENLARK_E2E_MODE"_qs, u""_qs}, {u"VORN_E2E_MODE"_qs, u"1"_qs}}),
         E2EConfig{u"b"_qs, local, std::nullopt}},
        {"upper-case scheme",
         with({{u"QUENLARK_E2E_MODE"_qs, u"1"_qs}, {u"QUENLARK_BASE_URL"_qs, u"HTTPS://example.org"_qs}}),
         E2EConfig{u"b"_qs, QUrl(u"HTTPS://example.org"_qs), std::nullopt}},
        {"ftp", with({{u"QUENLARK_E2E_MODE"_qs, u"1"_qs}, {u"QUENLARK_BASE_URL"_qs, u"ftp://example.org"_qs}}),
         std::nullopt},
        {"no host", with({{u"QUENLARK_E2E_MODE"_qs, u"1"_qs}, {u"QUENLARK_BASE_URL"_qs, u"https:///x"_qs}}),
         std::nullopt},
        {"plain http only to loopback",
         with({{u"QUENLARK_E2E_MODE"_qs, u"1"_qs}, {u"QUENLARK_BASE_URL"_qs, u"http://example.org"_qs}}), std::nullopt},
        {"no bearer", {{u"QUENLARK_E2E_MODE"_qs, u"1"_qs}, {u"QUENLARK_BASE_URL"_qs, local.toString()}}, std::nullopt},
        {"empty refresh kept", with({{u"QUENLARK_E2E_MODE"_qs, u"1"_qs}, {u"QUENLARK_E2E_REFRESH"_qs, u""_qs}}),
         E2EConfig{u"b"_qs, local, u""_qs}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(E2EConfig::fromEnvironment(DictionaryEnvironmentSource(c.env)), c.expected);
    }
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const OAuth2Tokens placeholder = E2EConfig{u"b"_qs, local, std::nullopt}.makeTokens(now);
    EXPECT_EQ(placeholder.refreshToken, u"qa-renewal-dummy-tokenx"_qs);
    EXPECT_EQ(placeholder.expiresAt, now.addSecs(3600));
    EXPECT_EQ(placeholder.scope, u"read:workspace,write:workspace"_qs);
    EXPECT_EQ(E2EConfig({u"b"_qs, local, u""_qs}).makeTokens(now).refreshToken, u""_qs);
}

TEST(RemoteModeConfig, BaseURLOverrideStoredFlagAndURLs) {
    // Base URL: first parsable, acceptable value; http only to loopback.
    EXPECT_EQ(resolveServerBaseURL({{u"QUENLARK_BASE_URL"_qs, u"http://exa mple"_qs},
                                    {u"QUENLARK_DEV_BASE_URL"_qs, u"https://dev.example/api"_qs}},
                                   std::nullopt),
              QUrl(u"https://dev.example/api"_qs));
    EXPECT_EQ(resolveServerBaseURL({{u"QUENLARK_BASE_URL"_qs, u"http://example.org"_qs}}, std::nullopt),
              QUrl(defaultServiceBaseURL));
    EXPECT_EQ(resolveServerBaseURL({{u"QUENLARK_VORN_URL"_qs, u"http://localhost:4000"_qs}}, std::nullopt),
              QUrl(u"http://localhost:4000"_qs));
    EXPECT_EQ(
        resolveServerBaseURL({{u"QUENLARK_BASE_URL"_qs, u"https://a.example"_qs}}, QUrl(u"http://127.0.0.1:1"_qs)),
        QUrl(u"http://127.0.0.1:1"_qs));

    struct OverrideCase {
        RemoteEnvironment env;
        std::optional<bool> expected;
    };
    const std::vector<OverrideCase> overrides = {
        {{{u"QUENLARK_REMOTE_SANDBOX_ENABLED"_qs, u"Yes"_qs}}, true},
        {{{u"QUENLARK_REMOTE_SANDBOX_ENABLED"_qs, u"ON"_qs}}, true},
        {{{u"QUENLARK_REMOTE_SANDBOX_ENABLED"_qs, u"OFF"_qs}}, false},
        {{{u"QUENLARK_REMOTE_SANDBOX_ENABLED"_qs, u" yes"_qs}}, std::nullopt},
        {{{u"QUENLARK_REMOTE_SANDBOX_ENABLED"_qs, u"enabled"_qs}}, std::nullopt},
        {{{u"QUENLARK_REMOTE_SANDBOX_ENABLED"_qs, u"maybe"_qs}, {u"VORN_REMOTE_SANDBOX_ENABLED"_qs, u"1"_qs}},
         std::nullopt},
        {{{u"VORN_REMOTE_SANDBOX_ENABLED"_qs, u"true"_qs}}, true},
        {{}, std::nullopt},
    };
    for (const auto &c : overrides)
        EXPECT_EQ(remoteSandboxOverride(c.env), c.expected) << c.env.keys().join(u',').toStdString();

    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"s.ini"_qs), QSettings::IniFormat);
    EXPECT_FALSE(storedRemoteSandboxFlag(settings));
    settings.setValue(u"remote_sandbox_enabled"_qs, true);
    settings.sync();
    EXPECT_TRUE(storedRemoteSandboxFlag(QSettings(dir.filePath(u"s.ini"_qs), QSettings::IniFormat)));
    settings.setValue(u"remote_sandbox_enabled"_qs, 1);
    EXPECT_FALSE(storedRemoteSandboxFlag(settings)) << "only a stored boolean counts";
    settings.setValue(u"remote_sandbox_enabled"_qs, u"yes"_qs);
    EXPECT_FALSE(storedRemoteSandboxFlag(settings));

    EXPECT_EQ(ptyWebSocketURL(u"https://a.example/pty"_qs), u"wss://a.example/pty"_qs);
    EXPECT_EQ(ptyWebSocketURL(u"http://127.0.0.1:4000/pty"_qs), u"ws://127.0.0.1:4000/pty"_qs);
    EXPECT_EQ(ptyWebSocketURL(u"HTTPS://a.example/pty"_qs), u"HTTPS://a.example/pty"_qs) << "exact scheme only";
    EXPECT_EQ(ptyWebSocketURL(u"//a.example/pty"_qs), u"//a.example/pty"_qs);
    const EngineConfig config = remoteEngineConfig(QUrl(u"https://a.example/api"_qs), u"/c"_qs);
    EXPECT_EQ(config.shapeProxyURL, "https://a.example/api/shapes");
    EXPECT_EQ(config.wsPtyURL, "wss://a.example/api/pty");
    EXPECT_EQ(loggableURL(QUrl(u"https://user:secret@a.example/"_qs)), u"https://a.example/"_qs);
}

namespace {

struct ProviderRig {
    std::shared_ptr<FakeStoreSession> session = std::make_shared<FakeStoreSession>();
    std::shared_ptr<QuenlarkSessionLifecycle> lifecycle;
    std::unique_ptr<StoreRemoteProvider> provider;
    ProviderRig() {
        session->setTable("workflow_runs", R"([{"run_id":"r1","workflow_slug":"review","status":"running",
            "started_at":"2026-01-05T09:30:00Z","workspace_id":"w1"},{"run_id":"r2","status":"weird",
            "started_at":1767605400123.9,"finished_at":-1500.5}])");
        session->setTable("approvals", R"([{"approval_id":"a1","run_id":"r1","node_id":"gate","status":"pending"},
            {"approval_id":"a2","run_id":"r1","node_id":"gate","status":"Approved","decided_at":1767605400000,
             "decided_by":"ana","iteration":0,"created_at":1767605399999.9,"reason":"fine"}])");
        session->setTable("workspaces", R"([{"workspace_id":"w1","name":"one","status":"running",
            "repo_owner":"acme","repo_name":"tools","created_at":1767605400900}])");
        session->setNextFutureId(100);
        lifecycle = QuenlarkSessionLifecycle::adopt(session, 2000ms);
        provider = std::make_unique<StoreRemoteProvider>(lifecycle);
    }
};

// Keeps the outcome of a write started and not awaited.
QCoro::Task<> keepResult(QCoro::Task<RemoteWriteResult> write, std::shared_ptr<std::optional<RemoteWriteResult>> out) {
    *out = co_await std::move(write);
}

} // namespace

TEST(StoreRemoteProvider, ListsTheStoresRowsAsTheEnginesModels) {
    ProviderRig rig;
    const auto runs = rig.provider->listRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].runId, "r1");
    EXPECT_EQ(runs[0].workflowName, "review");
    EXPECT_EQ(runs[0].startedAtMs, 1767605400000);
    EXPECT_FALSE(runs[0].finishedAtMs.has_value());
    EXPECT_EQ(runs[0].status, RunStatus::running);
    // Fractions of a millisecond are cut off, toward zero.
    EXPECT_EQ(runs[1].startedAtMs, 1767605400123);
    EXPECT_EQ(runs[1].finishedAtMs, -1500);
    EXPECT_EQ(runs[1].status, RunStatus::unknown);
    EXPECT_EQ(runs[1].workflowName, std::nullopt);
    const auto pending = rig.provider->listPendingApprovals();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].id, "a1");
    EXPECT_EQ(pending[0].requestedAt, 0) << "no createdAt";
    EXPECT_EQ(pending[0].resolvedAt, std::nullopt);
    EXPECT_EQ(pending[0].source, "electric");
    EXPECT_EQ(pending[0].gate, std::nullopt);
    const auto decided = rig.provider->listRecentDecisions();
    ASSERT_EQ(decided.size(), 1u);
    EXPECT_EQ(decided[0].action, "Approved") << "the stored status, not normalised";
    EXPECT_EQ(decided[0].iteration, 0);
    EXPECT_EQ(decided[0].reason, "fine");
    EXPECT_EQ(decided[0].resolvedAt, 1767605400000);
    EXPECT_EQ(decided[0].resolvedBy, "ana");
    EXPECT_EQ(decided[0].requestedAt, 1767605399999);
    EXPECT_EQ(decided[0].source, "electric");
    const auto workspaces = rig.provider->listWorkspaces();
    ASSERT_EQ(workspaces.size(), 1u);
    EXPECT_EQ(workspaces[0].createdAt, "2026-01-05T09:30:00Z") << "whole seconds, floored";
    EXPECT_EQ(rig.provider->approvalId("r1", "gate", std::nullopt), "a1");
    EXPECT_FALSE(rig.provider->approvalId("r1", "gate", 0).has_value());
    // A run's repository is that of its workspace; the store's rows carry none of their own.
    EXPECT_EQ(rig.provider->repoOfRun("r1"), (RemoteRepoRef{"acme", "tools"}));
    EXPECT_EQ(rig.provider->repoOfRun("r2"), std::nullopt);
    EXPECT_EQ(rig.provider->repoOfApproval("a1", "r9"), (RemoteRepoRef{"acme", "tools"}));
    EXPECT_EQ(rig.provider->firstWorkspaceRepo(), (RemoteRepoRef{"acme", "tools"}));
}

// A shape delta announces its table once, after the store has taken it in,
// and only that table.
TEST(StoreRemoteProvider, AStoreChangeAnnouncesItsTable) {
    ProviderRig rig;
    QStringList announced;
    QObject::connect(rig.provider.get(), &QuenlarkRemoteProvider::rowsChanged,
                     [&](const QString &table) { announced << table; });
    rig.session->setTable("workflow_runs", R"([{"run_id":"r1","status":"running"},{"run_id":"r3","status":"running"},
        {"run_id":"r4","status":"running"}])");
    rig.session->raise(3, R"({"shape":"workflow_runs","rows":[]})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !announced.isEmpty(); }));
    QTest::qWait(30);
    EXPECT_EQ(announced, QStringList{QStringLiteral("workflow_runs")});
    EXPECT_EQ(rig.provider->listRuns().size(), 3u);

    announced.clear();
    rig.session->setTable("approvals", "[]");
    rig.session->raise(3, R"({"shape":"approvals"})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !announced.isEmpty(); }));
    QTest::qWait(30);
    EXPECT_EQ(announced, QStringList{QStringLiteral("approvals")});
}

TEST(StoreRemoteProvider, EachWriteSendsItsActionAndWaitsForItsEcho) {
    using Write = std::function<QCoro::Task<RemoteWriteResult>(StoreRemoteProvider &)>;
    const RemoteRepoRef repo{"acme", "tools"};
    struct Case {
        const char *name;
        Write write;
        std::string kind;
        nlohmann::json payload;
        std::optional<std::string> echo;
    };
    const std::vector<Case> cases = {
        {"cancel",
         [&](auto &p) { return p.cancelRun(repo, "r1"); },
         "workflow_run.cancel",
         {{"repo_owner", "acme"}, {"repo_name", "tools"}, {"run_id", "r1"}},
         "workflow_runs"},
        {"rerun",
         [&](auto &p) { return p.rerunRun(repo, "r1"); },
         "workflow_run.rerun",
         {{"repo_owner", "acme"}, {"repo_name", "tools"}, {"run_id", "r1"}},
         "workflow_runs"},
        {"create",
         [&](auto &p) { return p.createWorkspace(repo, "new", std::nullopt); },
         "workspace.create",
         {{"repo_owner", "acme"}, {"repo_name", "tools"}, {"name", "new"}, {"snapshot_id", nullptr}},
         "workspaces"},
        {"delete",
         [&](auto &p) { return p.deleteWorkspace(repo, "w1"); },
         "workspace.delete",
         {{"repo_owner", "acme"}, {"repo_name", "tools"}, {"workspace_id", "w1"}},
         "workspaces"},
        {"suspend",
         [&](auto &p) { return p.suspendWorkspace(repo, "w1"); },
         "workspace.suspend",
         {{"repo_owner", "acme"}, {"repo_name", "tools"}, {"workspace_id", "w1"}},
         "workspaces"},
        {"resume",
         [&](auto &p) { return p.resumeWorkspace(repo, "w1"); },
         "workspace.resume",
         {{"repo_owner", "acme"}, {"repo_name", "tools"}, {"workspace_id", "w1"}},
         "workspaces"},
        {"fork",
         [&](auto &p) { return p.forkWorkspace(repo, "w1", std::nullopt); },
         "workspace.fork",
         {{"repo_owner", "acme"}, {"repo_name", "tools"}, {"workspace_id", "w1"}, {"name", nullptr}},
         "workspaces"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProviderRig rig;
        auto result = std::make_shared<std::optional<RemoteWriteResult>>();
        keepResult(c.write(*rig.provider), result);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.session->writes().empty(); }));
        const auto written = rig.session->writes().front();
        EXPECT_EQ(written.first, c.kind);
        EXPECT_EQ(nlohmann::json::parse(written.second), c.payload);
        rig.session->raise(4, nlohmann::json{{"future_id", 100}, {"ok", true}, {"status", 200}, {"body", "{}"}}.dump());
        QTest::qWait(30);
        EXPECT_FALSE(result->has_value()) << "waits for the echo";
        rig.session->raise(
            3, nlohmann::json{{"shape", *c.echo}, {"pk", "x"}, {"op", "upsert"}, {"future_id", 100}}.dump());
        ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }));
        EXPECT_TRUE(result->value().has_value());
    }
}

TEST(StoreRemoteProvider, AFailedOrClosedWriteCarriesTheStoresText) {
    ProviderRig rig;
    rig.session->failWrite(QuenlarkRuntimeError{7, "offline"});
    auto failed = QCoro::waitFor(rig.provider->cancelRun({"acme", "tools"}, "r1"));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().description(), "QuenlarkRuntimeError(code=7): offline");

    rig.session->failWrite(std::nullopt);
    auto result = std::make_shared<std::optional<RemoteWriteResult>>();
    keepResult(rig.provider->suspendWorkspace({"acme", "tools"}, "w1"), result);
    rig.lifecycle->wipeCache();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }));
    ASSERT_FALSE(result->value().has_value());
    EXPECT_EQ(result->value().error().description(), "remote session closed");
}
