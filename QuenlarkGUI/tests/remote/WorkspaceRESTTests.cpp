// The session routes, the presence probe and the workspace fetcher over a
// scripted transport, and the workspace switcher model with a scripted
// fetcher, live probe and deleter.

#include "RemoteTestSupport.h"

#include "remote/RemoteWorkspaceFetcher.h"
#include "remote/RemoteWorkspaceSessionPresenceProbe.h"
#include "remote/WorkspaceSessionRoutes.h"
#include "remote/WorkspaceSwitcherViewModel.h"

#include <QTest>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using Quenlark::Testing::answer;
using Quenlark::Testing::ScriptedTransport;

namespace {

QString text(const std::optional<QUrl> &url) { return url ? url->toString(QUrl::FullyEncoded) : u"<none>"_qs; }

} // namespace

TEST(WorkspaceSessionRoutes, SessionAndTerminalAddresses) {
    struct Case {
        const char *base, *owner, *repo, *session, *sessionURL, *terminalURL;
    };
    const std::vector<Case> cases{
        {"https://cloud.example", "acme", "tools", "s1",
         "https://cloud.example/api/repos/acme/tools/workspace/sessions/s1",
         "wss://cloud.example/api/repos/acme/tools/workspace/sessions/s1/terminal"},
        {"https://cloud.example/base/", "acme", "tools", "s1",
         "https://cloud.example/base/api/repos/acme/tools/workspace/sessions/s1",
         "wss://cloud.example/base/api/repos/acme/tools/workspace/sessions/s1/terminal"},
        {"HTTPS://cloud.example", "my org", "tools", "a/b",
         "https://cloud.example/api/repos/my%20org/tools/workspace/sessions/a/b",
         "wss://cloud.example/api/repos/my%20org/tools/workspace/sessions/a/b/terminal"},
        {"http://127.0.0.1:8080", "acme", "t?x#y", "s1",
         "http://127.0.0.1:8080/api/repos/acme/t%3Fx%23y/workspace/sessions/s1",
         "ws://127.0.0.1:8080/api/repos/acme/t%3Fx%23y/workspace/sessions/s1/terminal"},
        {"wss://cloud.example", "acme", "tools", "s1", "wss://cloud.example/api/repos/acme/tools/workspace/sessions/s1",
         "wss://cloud.example/api/repos/acme/tools/workspace/sessions/s1/terminal"},
        // A dot segment would lead elsewhere: no address.
        {"https://cloud.example", "acme", "..", "s1", "<none>", "<none>"},
        {"https://cloud.example", "acme", "tools", "../../../user/workspaces", "<none>", "<none>"},
        {"https://cloud.example", "acme", "tools", "a/./b", "<none>", "<none>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.session);
        const QUrl base(QString::fromLatin1(c.base));
        const auto owner = QString::fromLatin1(c.owner), repo = QString::fromLatin1(c.repo),
                   session = QString::fromLatin1(c.session);
        EXPECT_EQ(text(WorkspaceSessionRoutes::sessionURL(base, owner, repo, session)),
                  QString::fromLatin1(c.sessionURL));
        EXPECT_EQ(text(WorkspaceSessionRoutes::terminalURL(base, owner, repo, session)),
                  QString::fromLatin1(c.terminalURL));
    }
    EXPECT_TRUE(WorkspaceSessionRoutes::mayCarryBearer(QUrl(u"https://cloud.example"_qs)));
    EXPECT_TRUE(WorkspaceSessionRoutes::mayCarryBearer(QUrl(u"http://127.0.0.1:9"_qs)));
    EXPECT_TRUE(WorkspaceSessionRoutes::mayCarryBearer(QUrl(u"http://[::1]:9"_qs)));
    EXPECT_TRUE(WorkspaceSessionRoutes::mayCarryBearer(QUrl(u"http://localhost:9"_qs)));
    EXPECT_FALSE(WorkspaceSessionRoutes::mayCarryBearer(QUrl(u"http://cloud.example"_qs)));
}

TEST(PresenceProbe, MapsStatusesAndSendsTheBearer) {
    using Error = RemoteWorkspaceSessionPresenceError;
    struct Case {
        int status;
        std::expected<RemoteWorkspaceSessionPresence, Error> expected;
    };
    const std::vector<Case> cases{
        {200, RemoteWorkspaceSessionPresence::present},
        {404, RemoteWorkspaceSessionPresence::missing},
        {401, std::unexpected(Error::authExpired())},
        {403, std::unexpected(Error::authExpired())},
        {204, std::unexpected(Error::backendUnavailable(u"HTTP 204"_qs))},
        {500, std::unexpected(Error::backendUnavailable(u"HTTP 500"_qs))},
    };
    for (const auto &c : cases) {
        ScriptedTransport transport([&](const HTTPRequest &) { return answer(c.status, "{}"); });
        HTTPRemoteWorkspaceSessionPresenceProbe probe(
            QUrl(u"http://127.0.0.1:9/"_qs), [] { return std::optional<QString>(QString()); }, &transport);
        EXPECT_EQ(QCoro::waitFor(probe.checkSessionPresence(u"acme"_qs, u"tools"_qs, u"s1"_qs)), c.expected)
            << c.status;
        ASSERT_EQ(transport.requests.size(), 1);
        const auto &request = transport.requests[0];
        EXPECT_EQ(request.method, u"GET");
        EXPECT_EQ(request.url.path(), u"/api/repos/acme/tools/workspace/sessions/s1");
        EXPECT_EQ(request.header("Authorization"), "Bearer "); // an empty token is still sent
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.timeout, std::chrono::milliseconds(60000));
    }
    // No token, a dot segment, a plain-HTTP remote host or a transport failure: no answer.
    ScriptedTransport transport([](const HTTPRequest &) -> std::expected<HTTPTransportResult, OAuth2Error> {
        return std::unexpected(OAuth2Error::transport(u"connection refused"_qs));
    });
    HTTPRemoteWorkspaceSessionPresenceProbe signedOut(
        QUrl(u"http://127.0.0.1:9"_qs), [] { return std::nullopt; }, &transport);
    EXPECT_EQ(QCoro::waitFor(signedOut.checkSessionPresence(u"a"_qs, u"b"_qs, u"c"_qs)).error(), Error::authExpired());
    HTTPRemoteWorkspaceSessionPresenceProbe probe(
        QUrl(u"http://127.0.0.1:9"_qs), [] { return u"t"_qs; }, &transport);
    EXPECT_EQ(QCoro::waitFor(probe.checkSessionPresence(u"a"_qs, u".."_qs, u"c"_qs)).error().kind,
              Error::Kind::backendUnavailable);
    HTTPRemoteWorkspaceSessionPresenceProbe plain(
        QUrl(u"http://cloud.example"_qs), [] { return u"t"_qs; }, &transport);
    EXPECT_EQ(QCoro::waitFor(plain.checkSessionPresence(u"a"_qs, u"b"_qs, u"c"_qs)).error().kind,
              Error::Kind::backendUnavailable);
    EXPECT_TRUE(transport.requests.isEmpty());
    EXPECT_EQ(QCoro::waitFor(probe.checkSessionPresence(u"a"_qs, u"b"_qs, u"c"_qs)).error(),
              Error::backendUnavailable(u"connection refused"_qs));
}

TEST(WorkspaceFetcher, PayloadShapesAndStatuses) {
    using Error = RemoteWorkspaceFetchError;
    const QByteArray entry =
        R"({"workspace_id":"w1","repo_owner":"acme","repo_name":"api","title":"T","state":"running",
            "last_accessed_at":null,"created_at":1767600000000})";
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        std::optional<std::size_t> count; // none: an error
        Error::Kind kind = Error::Kind::decode;
    };
    const std::vector<Case> cases{
        {"envelope", 200, "{\"workspaces\":[" + entry + "]}", 1},
        {"bare", 200, "[" + entry + "," + entry + "]", 2},
        {"empty envelope", 200, R"({"workspaces":[]})", 0},
        {"empty bare", 200, "[]", 0},
        {"null member", 200, R"({"workspaces":null})", std::nullopt},
        {"no member", 200, R"({"items":[]})", std::nullopt},
        {"no id", 200, R"([{"title":"x"}])", std::nullopt},
        {"date with a space", 200, R"([{"workspace_id":"w","created_at":"2026-01-05 10:00:00Z"}])", std::nullopt},
        {"wrong type", 200, R"([{"workspace_id":"w","title":3}])", std::nullopt},
        {"iso dates", 200,
         R"([{"workspace_id":"w","created_at":"2026-01-05T10:00:00Z","last_activity_at":"2026-01-05T10:00:00.250Z",
              "last_accessed_at":1767607200000.5}])",
         1},
        {"401", 401, "", std::nullopt, Error::Kind::authExpired},
        {"403", 403, "", std::nullopt, Error::Kind::authExpired},
        {"502", 502, "[]", std::nullopt, Error::Kind::backendUnavailable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTransport transport([&](const HTTPRequest &) { return answer(c.status, c.body); });
        HTTPRemoteWorkspaceFetcher fetcher(
            QUrl(u"http://127.0.0.1:9/root?drop=1"_qs), [] { return u"tok"_qs; }, &transport);
        auto result = QCoro::waitFor(fetcher.fetchWorkspaces(25));
        ASSERT_EQ(transport.requests.size(), 1);
        EXPECT_EQ(transport.requests[0].url.toString(), u"http://127.0.0.1:9/root/api/user/workspaces?limit=25");
        EXPECT_EQ(transport.requests[0].header("Authorization"), "Bearer tok");
        if (c.count) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->size(), *c.count);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().kind, c.kind);
        }
        if (c.kind == Error::Kind::decode && !c.count) {
            EXPECT_EQ(result.error().message, u"unexpected payload shape");
        }
    }
    // Field by field.
    auto decoded = decodeUserWorkspaces(
        R"([{"workspace_id":"w","created_at":1767600000000,"last_activity_at":"2026-01-05T10:00:00.250Z",
             "last_accessed_at":"2026-01-05T10:00:00Z","status":"s"}])");
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)[0].createdAt->secondsSince1970, 1767600000.0);
    EXPECT_EQ((*decoded)[0].lastActivityAt->secondsSince1970, 1767607200.25);
    EXPECT_EQ((*decoded)[0].lastAccessedAt->secondsSince1970, 1767607200.0);
    EXPECT_FALSE((*decoded)[0].title.has_value());

    ScriptedTransport transport;
    HTTPRemoteWorkspaceFetcher signedOut(
        QUrl(u"http://127.0.0.1:9"_qs), [] { return std::nullopt; }, &transport);
    EXPECT_EQ(QCoro::waitFor(signedOut.fetchWorkspaces(5)).error(), Error::authExpired());
    HTTPRemoteWorkspaceFetcher plain(
        QUrl(u"http://cloud.example"_qs), [] { return u"t"_qs; }, &transport);
    EXPECT_EQ(QCoro::waitFor(plain.fetchWorkspaces(5)).error().kind, Error::Kind::backendUnavailable);
    EXPECT_TRUE(transport.requests.isEmpty());
}

namespace {

UserWorkspaceDTO dto(const char *id, std::optional<double> accessedMs = {}, const char *owner = nullptr,
                     const char *repo = nullptr) {
    UserWorkspaceDTO d;
    d.workspaceId = id;
    if (accessedMs)
        d.lastAccessedAt = StoreDate::fromMilliseconds(*accessedMs);
    if (owner)
        d.repoOwner = owner;
    if (repo)
        d.repoName = repo;
    return d;
}

class ScriptedFetcher final : public RemoteWorkspaceFetcher {
public:
    std::vector<std::expected<std::vector<UserWorkspaceDTO>, RemoteWorkspaceFetchError>> replies;
    int calls = 0;
    bool hold = false;
    bool released = false;
    QCoro::Task<std::expected<std::vector<UserWorkspaceDTO>, RemoteWorkspaceFetchError>> fetchWorkspaces(int) override {
        const auto reply = replies[std::min<std::size_t>(calls, replies.size() - 1)];
        ++calls;
        if (hold) {
            const int mine = calls;
            while (!released || (mine == 1 && !firstReleased)) {
                QTimer timer;
                timer.start(5);
                co_await timer;
            }
        }
        co_return reply;
    }
    bool firstReleased = false;
};

struct LiveProbe final : WorkspacesShapeLiveProbe {
    bool live = false;
    bool isShapeLive() const override { return live; }
};

class ScriptedDeleter final : public WorkspaceDeleter {
public:
    std::vector<std::string> deleted;
    std::optional<WorkspaceDeleteFailure> failure;
    QCoro::Task<std::expected<void, WorkspaceDeleteFailure>> deleteWorkspace(SwitcherWorkspace item) override {
        deleted.push_back(item.id);
        if (failure)
            co_return std::unexpected(*failure);
        co_return std::expected<void, WorkspaceDeleteFailure>();
    }
};

struct Switcher : ::testing::Test {
    ScriptedFetcher fetcher;
    ScriptedDeleter deleter;
    LiveProbe probe;
    std::vector<WorkspaceRow> liveRows;
    WorkspaceSwitcherViewModel model{&fetcher, &deleter, &probe, [this] { return liveRows; }, 50};

    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (const auto &item : model.items())
            out.push_back(item.id);
        return out;
    }
};

} // namespace

TEST_F(Switcher, OrdersByRecencyThenIdAndMapsFields) {
    EXPECT_EQ(model.state(), WorkspaceSwitcherViewModel::State::loading);
    EXPECT_EQ(model.repoFilterLabel(), u"All repos");
    auto titled = dto("t");
    titled.name = "named";
    auto stated = dto("s");
    stated.status = "paused";
    fetcher.replies = {std::vector{dto("a", 1000), dto("b", 1000), dto("c", 5000), dto("old"), titled, stated}};
    QCoro::waitFor(model.refresh());
    EXPECT_EQ(model.state(), WorkspaceSwitcherViewModel::State::loaded);
    EXPECT_EQ(shown(), (std::vector<std::string>{"c", "b", "a", "t", "s", "old"}));
    EXPECT_EQ(model.items()[3].title, "named");
    EXPECT_EQ(model.items()[5].title, "old");
    EXPECT_EQ(model.items()[5].state, "unknown");
    EXPECT_EQ(model.items()[4].state, "paused");
    EXPECT_EQ(model.rows()[5].toMap()["recency"].toString(), QString::fromUtf8("\u2014"));
    EXPECT_FALSE(model.isRefreshing());

    fetcher.replies = {std::vector<UserWorkspaceDTO>{}};
    QCoro::waitFor(model.refresh());
    EXPECT_EQ(model.state(), WorkspaceSwitcherViewModel::State::emptySignedIn);
}

TEST_F(Switcher, FailuresKeepShownContentOrBecomePanels) {
    using Error = RemoteWorkspaceFetchError;
    fetcher.replies = {std::unexpected(Error::backendUnavailable(u"HTTP 500"_qs))};
    QCoro::waitFor(model.refresh());
    EXPECT_EQ(model.state(), WorkspaceSwitcherViewModel::State::backendUnavailable);
    EXPECT_EQ(model.stateMessage(), u"HTTP 500");
    EXPECT_FALSE(model.errorMessage());

    fetcher.replies = {std::vector{dto("a", 1)}};
    QCoro::waitFor(model.refresh());
    fetcher.replies = {std::unexpected(Error::decode(u"unexpected payload shape"_qs))};
    QCoro::waitFor(model.refresh());
    EXPECT_EQ(model.state(), WorkspaceSwitcherViewModel::State::loaded);
    EXPECT_EQ(shown(), std::vector<std::string>{"a"});
    EXPECT_EQ(model.errorMessage(), u"decode: unexpected payload shape");

    fetcher.replies = {std::unexpected(Error::authExpired())};
    QCoro::waitFor(model.refresh());
    EXPECT_EQ(model.state(), WorkspaceSwitcherViewModel::State::signedOut);
    EXPECT_TRUE(model.unfilteredItems().empty());
    model.clearRepoFilter(); // stale items never come back
    EXPECT_EQ(model.state(), WorkspaceSwitcherViewModel::State::signedOut);
}

TEST_F(Switcher, OnlyTheNewestRefreshApplies) {
    fetcher.hold = true;
    fetcher.replies = {std::vector{dto("first")}, std::vector{dto("second")}};
    auto first = model.refresh();
    auto second = model.refresh();
    fetcher.released = true; // the second ends first
    QCoro::waitFor(std::move(second));
    EXPECT_FALSE(model.isRefreshing());
    fetcher.firstReleased = true;
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(shown(), std::vector<std::string>{"second"});
}

TEST_F(Switcher, LiveRowsFiltersAndRepos) {
    fetcher.replies = {std::vector{dto("w1", 10, "acme", "api"), dto("w2", 5, "beta", "web"), dto("w3", 1, "Acme", "x"),
                                   dto("w4", 0, "  ", "y")}};
    QCoro::waitFor(model.refresh());
    const auto repos = model.availableRepos(model.unfilteredItems());
    ASSERT_EQ(repos.size(), 3u);
    EXPECT_EQ(repos[2].owner, u"beta");

    model.selectRepoFilter(SwitcherRepoRef{u"acme"_qs, u"api"_qs});
    EXPECT_EQ(shown(), std::vector<std::string>{"w1"});
    model.selectRepoFilter(SwitcherRepoRef{u"none"_qs, u"x"_qs});
    EXPECT_EQ(model.state(), WorkspaceSwitcherViewModel::State::loaded);
    EXPECT_TRUE(model.items().empty());
    model.selectRepoFilter(SwitcherRepoRef{u"acme"_qs, u"api"_qs});

    // Live rows: no fetch; a row without owner takes the shown item's.
    probe.live = true;
    WorkspaceRow row;
    row.workspaceId = "w1";
    row.name = "live";
    row.status = "running";
    row.updatedAt = StoreDate{100};
    WorkspaceRow hidden = row;
    hidden.workspaceId = "w2"; // hidden by the filter: stays without owner
    liveRows = {row, hidden};
    const int calls = fetcher.calls;
    QCoro::waitFor(model.refresh());
    EXPECT_EQ(fetcher.calls, calls);
    ASSERT_EQ(model.unfilteredItems().size(), 2u);
    EXPECT_EQ(model.unfilteredItems()[0].id, "w2"); // equal dates: the greater id first
    EXPECT_FALSE(model.unfilteredItems()[0].repoOwner.has_value());
    EXPECT_EQ(model.unfilteredItems()[1].repoOwner, "acme");
    EXPECT_EQ(model.unfilteredItems()[1].title, "live");
}

TEST_F(Switcher, DeletePaths) {
    fetcher.replies = {std::vector{dto("w1", 10, "acme", "api"), dto("w2", 5)}};
    QCoro::waitFor(model.refresh());
    QCoro::waitFor(model.confirmDelete(u"w1"_qs)); // not pending: nothing
    EXPECT_TRUE(deleter.deleted.empty());
    model.requestDelete(u"w1"_qs);
    QCoro::waitFor(model.confirmDelete(u"w2"_qs)); // another id: nothing
    EXPECT_EQ(model.pendingDeleteID(), u"w1");

    const int calls = fetcher.calls;
    QCoro::waitFor(model.confirmDelete(u"w1"_qs));
    EXPECT_FALSE(model.pendingDeleteID());
    EXPECT_EQ(deleter.deleted, std::vector<std::string>{"w1"});
    EXPECT_EQ(fetcher.calls, calls + 1); // not live: a refresh follows

    deleter.failure = WorkspaceDeleteFailure{false, u"missing repo_owner/repo_name for remote write"_qs};
    model.requestDelete(u"w2"_qs);
    QCoro::waitFor(model.confirmDelete(u"w2"_qs));
    EXPECT_EQ(model.errorMessage(), u"Delete failed: missing repo_owner/repo_name for remote write");
    EXPECT_EQ(model.state(), WorkspaceSwitcherViewModel::State::loaded);

    model.requestDelete(u"gone"_qs);
    QCoro::waitFor(model.confirmDelete(u"gone"_qs));
    EXPECT_EQ(model.errorMessage(), u"Delete failed: missing workspace context.");

    deleter.failure.reset();
    probe.live = true;
    liveRows.clear();
    model.requestDelete(u"w1"_qs);
    const int before = fetcher.calls;
    QCoro::waitFor(model.confirmDelete(u"w1"_qs));
    EXPECT_EQ(fetcher.calls, before); // live: no refresh

    // Without a deleter a confirmation only clears the pending id.
    WorkspaceSwitcherViewModel bare(&fetcher, nullptr, nullptr, {}, 5);
    bare.requestDelete(u"w1"_qs);
    QCoro::waitFor(bare.confirmDelete(u"w1"_qs));
    EXPECT_FALSE(bare.pendingDeleteID());
}

TEST(StoreWorkspaceDeleter, RefusesWithoutRepositoryAndWaitsForTheEcho) {
    std::vector<std::pair<ActionRequest, std::optional<std::string>>> sent;
    StoreWorkspaceDeleter deleter(
        [&](ActionRequest request, std::optional<std::string> echo) -> QCoro::Task<QuenlarkStore::WriteResult> {
            sent.emplace_back(std::move(request), std::move(echo));
            co_return std::string(R"({"ok":true})");
        });
    SwitcherWorkspace item;
    item.id = " w1 ";
    item.repoOwner = " acme ";
    EXPECT_EQ(QCoro::waitFor(deleter.deleteWorkspace(item)).error().description,
              u"missing repo_owner/repo_name for remote write");
    EXPECT_TRUE(sent.empty());
    item.repoName = "api\n";
    EXPECT_TRUE(QCoro::waitFor(deleter.deleteWorkspace(item)).has_value());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, "workspaces");
    const auto payload = nlohmann::json::parse(sent[0].first.payloadJSON);
    EXPECT_EQ(payload["repo_owner"], "acme");
    EXPECT_EQ(payload["repo_name"], "api");
    EXPECT_EQ(payload["workspace_id"], " w1 ");
}
