// The token manager's shared refresh, sign-out and revocation, the
// authenticated client over it, the feature-flags client and the in-memory
// and file token stores.
#include "RemoteTestSupport.h"

#include "remote/AuthenticatedHTTPClient.h"
#include "remote/FeatureFlagsClient.h"
#include "remote/FileTokenStore.h"
#include "remote/InMemoryTokenStore.h"
#include "remote/TokenManager.h"
#include "support/RecordingSystemLogSink.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <algorithm>

#include <sys/stat.h>

using namespace Quenlark;
using Quenlark::Testing::answer;
using Quenlark::Testing::ScriptedTransport;

namespace {

// The number 1 matches Service::issued, so the service accepts this access token until a test or a
// refresh raises the count.
const OAuth2Tokens initialTokens{u"access-1"_qs, u"refresh-1"_qs, std::nullopt, std::nullopt};

// The body is dereferenced unchecked, so pass only requests that have one, such as the revoke
// posts. FullyDecoded undoes the percent-encoding of the form.
QByteArray formValue(const HTTPRequest &request, const QString &name) {
    return QUrlQuery(QString::fromUtf8(*request.body)).queryItemValue(name, QUrl::FullyDecoded).toUtf8();
}

// A service stand-in: the token endpoint hands out access-N/refresh-N; the
// resource path accepts only the newest access token.
struct Service {
    // Number of the newest access token. Setting it to 7 makes the stored access-1 stale, and the
    // next refresh hands out access-8 and refresh-8.
    int issued = 1;
    // When set, it replaces the token endpoint's answer and leaves the issued count alone; when
    // empty, new tokens are handed out.
    std::function<std::expected<HTTPTransportResult, OAuth2Error>()> refreshAnswer;
    // The lambda reads members declared further down, such as revokeAllStatus. That works because
    // the first request can only come after all members are initialised.
    ScriptedTransport transport{[this](const HTTPRequest &request) -> std::expected<HTTPTransportResult, OAuth2Error> {
        const QString path = request.url.path();
        if (path.endsWith(u"/api/oauth2/token")) {
            if (refreshAnswer)
                return refreshAnswer();
            // Counts up before answering, so from this moment the resource path rejects the
            // previous access token.
            ++issued;
            return answer(
                200,
                QStringLiteral(R"({"access_token":"access-%1","refresh_token":"refresh-%1"})").arg(issued).toUtf8());
        }
        if (path.endsWith(u"/resource"))
            return answer(request.header("Authorization") == "Bearer access-" + QByteArray::number(issued) ? 200 : 401,
                          "ok");
        if (path.endsWith(u"/api/oauth2/revoke-all"))
            return answer(revokeAllStatus);
        return answer(200);
    }};
    int revokeAllStatus = 200;
    OAuth2Client client{{QUrl(u"http://127.0.0.1:9"_qs), u"quenlark-macos"_qs, u"quenlark://auth/callback"_qs, {}, {}},
                        &transport};
    InMemoryTokenStore store{initialTokens};
    TokenManager manager{&client, &store};

    // Loads the seeded tokens into the manager, so each test begins signed in with access-1.
    Service() { QCoro::waitFor(manager.restore()); }
};

// Carries an Authorization header of its own, which the authenticated client must replace with the
// manager's token.
HTTPRequest resourceRequest() {
    HTTPRequest request;
    request.url = QUrl(u"http://127.0.0.1:9/resource"_qs);
    request.setHeader("Authorization", "Bearer stale-value");
    return request;
}

// Starts all the sends before awaiting the first, because a QCoro task runs as soon as it is
// created. The requests therefore overlap, and the results keep the order of the tasks. The client
// is held by reference and must outlive the returned task.
QCoro::Task<QList<std::expected<AuthenticatedHTTPResponse, AuthenticatedHTTPClientError>>>
sendAll(AuthenticatedHTTPClient &client, int count) {
    std::vector<QCoro::Task<std::expected<AuthenticatedHTTPResponse, AuthenticatedHTTPClientError>>> tasks;
    for (int i = 0; i < count; ++i)
        tasks.push_back(client.send(resourceRequest()));
    QList<std::expected<AuthenticatedHTTPResponse, AuthenticatedHTTPClientError>> results;
    for (auto &task : tasks)
        results.append(co_await task);
    co_return results;
}

} // namespace

// Fifty requests go out with access-1 and get 401, because the service now accepts only access-7.
// One refresh yields access-8, and the fifty retries succeed with it: 100 resource requests, one
// token request and one save.
TEST(TokenManager, FiftyConcurrentRejectionsShareOneRefresh) {
    Service service;
    service.issued = 7; // the stored access-1 is stale
    // The delay keeps the refresh in flight while the other rejections come in, so they have
    // something to join.
    service.transport.delay = std::chrono::milliseconds(20);
    AuthenticatedHTTPClient client(&service.manager, &service.transport);
    auto results = QCoro::waitFor(sendAll(client, 50));
    ASSERT_EQ(results.size(), 50);
    for (const auto &result : results) {
        ASSERT_TRUE(result) << int(result.error().kind) << " " << result.error().message.toStdString();
        EXPECT_EQ(result->statusCode, 200);
        EXPECT_EQ(result->body, "ok");
    }
    EXPECT_EQ(service.transport.count(u"/api/oauth2/token"_qs), 1);
    EXPECT_EQ(service.transport.count(u"/resource"_qs), 100);
    EXPECT_EQ(service.store.current()->accessToken, u"access-8");
    EXPECT_EQ(service.store.saveCount(), 1);
    // Every retry carried the refreshed token, never the request's own header.
    EXPECT_EQ(service.transport.requests.last().header("Authorization"), "Bearer access-8");
}

// A refresh the server refuses ends the session, while one that fails for a passing reason keeps
// it, so that an outage does not force the user to sign in again.
TEST(TokenManager, RefreshFailuresSignOutOnlyWhenTheGrantIsRefused) {
    struct Case {
        const char *name;
        std::expected<HTTPTransportResult, OAuth2Error> answer;
        TokenManagerError error;
        bool signsOut;
    };
    // The first three answers (invalid_grant, whitelist_denied and a plain 401) reject the grant.
    // A refused connection and a 503 say nothing about it, so the tokens must survive both.
    const Case cases[] = {
        {"invalid_grant", answer(400, R"({"error":"invalid_grant"})"),
         TokenManagerError::refreshFailed(OAuth2Error::invalidGrant(u"invalid_grant"_qs)), true},
        {"whitelist", answer(403, R"({"error":"whitelist_denied","error_description":"Revoked."})"),
         TokenManagerError::whitelistDenied(u"Revoked."_qs), true},
        {"401", answer(401), TokenManagerError::refreshFailed(OAuth2Error::unauthorized()), true},
        {"outage", std::unexpected(OAuth2Error::transport(u"Connection refused"_qs)),
         TokenManagerError::refreshFailed(OAuth2Error::transport(u"Connection refused"_qs)), false},
        {"503", answer(503, "busy"), TokenManagerError::refreshFailed(OAuth2Error::badStatus(503, u"busy"_qs)), false},
    };
    for (const auto &c : cases) {
        Service service;
        service.refreshAnswer = [&] { return c.answer; };
        auto first = QCoro::waitFor(service.manager.refreshTokens());
        ASSERT_FALSE(first) << c.name;
        EXPECT_EQ(first.error(), c.error) << c.name;
        // Runs events still queued after the refresh has returned, so the checks see the settled
        // state.
        QCoreApplication::processEvents();
        EXPECT_EQ(service.manager.isSignedIn(), !c.signsOut) << c.name;
        EXPECT_EQ(service.store.current().has_value(), !c.signsOut) << c.name;
        if (!c.signsOut) {
            EXPECT_EQ(service.store.current()->accessToken, initialTokens.accessToken) << c.name;
            // Compares the whole set, since the refresh token must also be intact for a later
            // attempt.
            EXPECT_EQ(service.store.current(), std::optional<OAuth2Tokens>(initialTokens)) << c.name;
        }
    }
}

// The refresh succeeds but the new token is rejected too. The client must stop after that one
// retry, giving two resource requests, and report authExpired. The session stays, because the
// grant itself was accepted.
TEST(TokenManager, RejectedAgainAfterRefreshStaysSignedIn) {
    Service service;
    // Takes over from the Service responder. It answers 401 to everything except the token
    // endpoint, so the revocation during sign-out is refused as well, and the user must still end
    // up signed out.
    service.transport.responder = [&](const HTTPRequest &request) -> std::expected<HTTPTransportResult, OAuth2Error> {
        if (request.url.path().endsWith(u"/token"))
            return answer(200, R"({"access_token":"a2","refresh_token":"r2"})");
        return answer(401);
    };
    AuthenticatedHTTPClient client(&service.manager, &service.transport);
    auto result = QCoro::waitFor(client.send(resourceRequest()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, AuthenticatedHTTPClientError::Kind::authExpired);
    EXPECT_TRUE(service.manager.isSignedIn());
    EXPECT_EQ(service.transport.count(u"/resource"_qs), 2);

    QCoro::waitFor(service.manager.signOut());
    auto signedOut = QCoro::waitFor(client.send(resourceRequest()));
    EXPECT_EQ(signedOut.error().kind, AuthenticatedHTTPClientError::Kind::authExpired);
    EXPECT_EQ(service.transport.count(u"/resource"_qs), 2); // never built or sent
}

// A refresh belongs to the session it began in. If that session ends while the request is under
// way, the caller gets notSignedIn and the late tokens are dropped, even though another session
// exists by then.
TEST(TokenManager, SignOutDuringDelayedRefreshLeavesTheNewSessionAlone) {
    Service service;
    service.transport.delay = std::chrono::milliseconds(150);
    // The task is already running when it is returned, so the refresh is under way before the
    // local sign-out begins. It is awaited only after the new session has been saved.
    auto refresh = service.manager.refreshTokens();
    QCoro::waitFor(service.manager.signOutLocally());
    const OAuth2Tokens next{u"new-access"_qs, u"new-refresh"_qs, std::nullopt, std::nullopt};
    ASSERT_TRUE(QCoro::waitFor(service.manager.saveTokens(next)));
    auto outcome = QCoro::waitFor(std::move(refresh));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), TokenManagerError::notSignedIn());
    // Let the late answer arrive: it must not replace the new session.
    QTimer wait;
    wait.setSingleShot(true);
    // Twice the transport delay of 150 ms, so the old answer has had time to come in before the
    // checks.
    wait.start(300);
    QCoro::waitFor(qCoro(&wait, &QTimer::timeout));
    // Checks both the manager and the store, as the late tokens could overwrite either.
    EXPECT_EQ(*service.manager.currentAccessToken(), u"new-access");
    EXPECT_EQ(*service.store.current(), next);
}

// Sign-out asks for revoke-all first. A 404 or 405 is taken to mean that the endpoint is not
// offered, and the access token and then the refresh token are revoked one by one. A 500 does not
// lead to this fallback. In all four cases the local session is gone afterwards.
TEST(TokenManager, SignOutRevokesInOrder) {
    struct Case {
        int revokeAll;
        QStringList hints;
    };
    for (const auto &c : {Case{200, {}}, Case{500, {}}, Case{404, {u"access_token"_qs, u"refresh_token"_qs}},
                          Case{405, {u"access_token"_qs, u"refresh_token"_qs}}}) {
        Service service;
        service.revokeAllStatus = c.revokeAll;
        QCoro::waitFor(service.manager.signOut());
        EXPECT_FALSE(service.manager.isSignedIn());
        EXPECT_EQ(service.store.current(), std::nullopt);
        QStringList hints;
        QStringList tokens;
        // Requests are read in the order they were recorded, so the lists also prove the order of
        // revocation. The suffix does not match revoke-all, which is counted separately below.
        for (const auto &request : service.transport.requests)
            if (request.url.path().endsWith(u"/api/oauth2/revoke")) {
                hints << QString::fromUtf8(formValue(request, u"token_type_hint"_qs));
                tokens << QString::fromUtf8(formValue(request, u"token"_qs));
            }
        EXPECT_EQ(hints, c.hints) << c.revokeAll;
        if (!c.hints.isEmpty()) {
            EXPECT_EQ(tokens, (QStringList{u"access-1"_qs, u"refresh-1"_qs}));
        }
        EXPECT_EQ(service.transport.count(u"/revoke-all"_qs), 1);
        // Nothing is sent when nobody is signed in.
        const auto before = service.transport.requests.size();
        QCoro::waitFor(service.manager.signOut());
        EXPECT_EQ(service.transport.requests.size(), before);
    }
}

// What a failed save means depends on who asked for it. Saving a new session leaves the old one in
// place, but a refresh has already used up the old refresh token and cannot go back.
TEST(TokenManager, StoreFailures) {
    Service service;
    // This mode stays set, so the refresh further down meets the same write failure.
    service.store.setFailureMode(InMemoryTokenStore::OnSave{TokenStoreError::writeFailed(5)});
    const OAuth2Tokens next{u"n"_qs, u"m"_qs, std::nullopt, std::nullopt};
    // An unchanged generation shows that the failed save did not count as the start of a new
    // session.
    const auto generation = service.manager.sessionGeneration();
    auto saved = QCoro::waitFor(service.manager.saveTokens(next));
    EXPECT_EQ(saved.error(), TokenManagerError::persistenceFailed(TokenStoreError::writeFailed(5)));
    EXPECT_EQ(*service.manager.currentAccessToken(), u"access-1"); // the previous session stands
    EXPECT_EQ(service.manager.sessionGeneration(), generation);
    // A refresh that cannot be stored ends the session (its refresh token is spent).
    auto refreshed = QCoro::waitFor(service.manager.refreshTokens());
    EXPECT_EQ(refreshed.error(), TokenManagerError::persistenceFailed(TokenStoreError::writeFailed(5)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(service.manager.isSignedIn());

    InMemoryTokenStore unreadable(initialTokens);
    // Tokens are present but cannot be read. Restoring must then leave the manager signed out.
    unreadable.setFailureMode(InMemoryTokenStore::OnLoad{TokenStoreError::readFailed(2)});
    TokenManager fresh(&service.client, &unreadable);
    QCoro::waitFor(fresh.restore());
    EXPECT_FALSE(fresh.isSignedIn());
}

// One failure mode is active at a time, and setting another replaces it. While saves fail, loading
// and clearing still work.
TEST(InMemoryTokenStore, FailureModesAffectOnlyTheirOperation) {
    InMemoryTokenStore store(initialTokens);
    store.setFailureMode(InMemoryTokenStore::OnSave{TokenStoreError::writeFailed(-25299)});
    EXPECT_EQ(QCoro::waitFor(store.save(OAuth2Tokens{u"x"_qs, u"y"_qs, {}, {}})).error(),
              TokenStoreError::writeFailed(-25299));
    // A failed save is not counted and leaves the earlier tokens in place, as the load below
    // confirms.
    EXPECT_EQ(store.saveCount(), 0);
    EXPECT_EQ(*QCoro::waitFor(store.load()), initialTokens);
    EXPECT_TRUE(QCoro::waitFor(store.clear()));
    EXPECT_EQ(store.clearCount(), 1);
    store.setFailureMode(InMemoryTokenStore::OnClear{TokenStoreError::deleteFailed(1)});
    EXPECT_EQ(QCoro::waitFor(store.clear()).error(), TokenStoreError::deleteFailed(1));
    store.setFailureMode(InMemoryTokenStore::None{});
    // An empty store is a successful load with no tokens, not an error. The outer dereference
    // opens the result and leaves the empty optional.
    EXPECT_EQ(*QCoro::waitFor(store.load()), std::nullopt);
}

// Covers the life of the token file: absent, saved, opened up to other users, damaged and removed.
TEST(FileTokenStore, PrivateAtomicFile) {
    QTemporaryDir home;
    // The two directories do not exist yet, so the save has to create them, and the inner one must
    // be private to its owner.
    const QString path = home.path() + u"/data/quenlark/tokens.json"_qs;
    FileTokenStore store(path);
    // With no file there, loading gives no tokens and clearing succeeds; neither counts as a
    // failure.
    EXPECT_EQ(*QCoro::waitFor(store.load()), std::nullopt);
    EXPECT_TRUE(QCoro::waitFor(store.clear()));
    // The plus sign, the slash and the 125 ms in the expiry time would expose a loss of characters
    // or of precision when the file is read back.
    const OAuth2Tokens tokens{u"a+b"_qs, u"r/s"_qs, QDateTime::fromMSecsSinceEpoch(1767225600125, QTimeZone::utc()),
                              std::nullopt};
    ASSERT_TRUE(QCoro::waitFor(store.save(tokens)));
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(QFile::encodeName(home.path() + u"/data/quenlark"_qs).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(*QCoro::waitFor(store.load()), tokens);
    // The temporary file used for the save must not be left beside the real one.
    EXPECT_FALSE(QFile::exists(path + u".tmp"_qs));
    // A file others may read is made private again before it is used, with a warning.
    {
        ScopedRecordingSink sink;
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0644), 0);
        // The load has two effects: it returns the tokens and it repairs the mode, which the next
        // stat confirms.
        EXPECT_EQ(*QCoro::waitFor(store.load()), tokens);
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(std::ranges::count_if(
                      sink->lines(),
                      [](const auto &line) { return line.text.find("set back to mode 0600") != std::string::npos; }),
                  1);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Valid JSON but without a refresh token, so it must be reported as a decoding failure instead
    // of as an incomplete session.
    file.write(R"({"access_token":"a"})");
    file.close();
    EXPECT_EQ(QCoro::waitFor(store.load()).error(), TokenStoreError::decodingFailed());
    // Clearing must work on a file that cannot be decoded, or a damaged one could not be removed.
    EXPECT_TRUE(QCoro::waitFor(store.clear()));
    EXPECT_FALSE(QFile::exists(path));
}

// Covers the two ways a request is saved: callers that overlap join one fetch, and later callers
// use the cached flags until they are 60 seconds old.
TEST(FeatureFlagsClient, SharesOneFetchAndCachesForTheTTL) {
    // The client's clock reads this variable by reference, so the test moves time forward or back
    // without waiting.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1767225600, QTimeZone::utc());
    ScriptedTransport transport(
        [](const HTTPRequest &) { return answer(200, R"({"flags":{"remote_sandbox_enabled":true}})"); });
    transport.delay = std::chrono::milliseconds(20);
    FeatureFlagsClient client(
        QUrl(u"http://127.0.0.1:9/"_qs), &transport,
        [] { return std::expected<std::optional<QString>, QString>(u"tok"_qs); }, 60, [&] { return now; });
    // Both refreshes start before either is awaited, and the second one, although called with
    // true, still joins the fetch in flight. The lambda is kept in a variable because a coroutine
    // reads its captures from the closure, which must live until the task ends.
    auto both = [&]() -> QCoro::Task<bool> {
        auto a = client.refresh();
        auto b = client.refresh(true);
        auto first = co_await a;
        auto second = co_await b;
        co_return first &&second &&*first == *second;
    };
    EXPECT_TRUE(QCoro::waitFor(both()));
    EXPECT_EQ(transport.requests.size(), 1);
    // The base URL ends in a slash, and joining it with the path must not produce two.
    EXPECT_EQ(transport.requests[0].url.toString(), u"http://127.0.0.1:9/api/feature-flags");
    EXPECT_EQ(transport.requests[0].header("Authorization"), "Bearer tok");
    EXPECT_TRUE(client.snapshot().remoteSandboxEnabled());
    // A flag the server did not send reads as off.
    EXPECT_FALSE(client.snapshot().runShapeEnabled());

    // An age of 59 seconds is within the limit and sends nothing. One second later the age equals
    // the limit of 60, which already counts as expired, so a second request goes out.
    now = now.addSecs(59);
    QCoro::waitFor(client.refresh());
    EXPECT_EQ(transport.requests.size(), 1);
    now = now.addSecs(1);
    QCoro::waitFor(client.refresh());
    EXPECT_EQ(transport.requests.size(), 2);
    EXPECT_EQ(client.debugSnapshotPublishCount(), 1); // the same flags twice publish once
    // The last fetch was at second 60 and the clock now says 50, an age of minus 10. Treating that
    // as fresh would hold old flags until the clock caught up, so the client fetches again.
    now = now.addSecs(-10);                           // the clock went back
    QCoro::waitFor(client.refresh());
    EXPECT_EQ(transport.requests.size(), 3);
}

// Each case gives a server answer, the result refresh must return and the text left for display,
// which is empty on success.
TEST(FeatureFlagsClient, DecodingAndFailures) {
    struct Case {
        const char *name;
        HTTPTransportResult result;
        std::expected<FeatureFlagsSnapshot, FeatureFlagsError> expected;
        QString text;
    };
    const FeatureFlagsSnapshot on{{{u"remote_sandbox_enabled"_qs, true}}};
    using Kind = FeatureFlagsError::Kind;
    // Flags may come inside a "flags" object or bare, and an empty object means no flags. The
    // number 1 is not accepted as true and makes the whole response invalid. The 300-character
    // error body is cut to 256 in the error value, and the displayed text leaves it out.
    const Case cases[] = {
        {"envelope", answer(200, R"({"flags":{"remote_sandbox_enabled":true},"v":2})"), on, {}},
        {"bare", answer(200, R"({"remote_sandbox_enabled":true})"), on, {}},
        {"empty", answer(200, "{}"), FeatureFlagsSnapshot{}, {}},
        {"number", answer(200, R"({"flags":{"remote_sandbox_enabled":1}})"),
         std::unexpected(FeatureFlagsError{Kind::invalidResponse, 0, {}}),
         u"Server returned an unexpected response."_qs},
        {"401", answer(401), std::unexpected(FeatureFlagsError{Kind::unauthorized, 0, {}}), u"Unauthorized."_qs},
        {"403 html", answer(403, QByteArray(300, 'h')),
         std::unexpected(FeatureFlagsError{Kind::badStatus, 403, QString(256, u'h')}),
         u"Server returned status 403."_qs},
    };
    for (const auto &c : cases) {
        ScriptedTransport transport([&](const HTTPRequest &) { return c.result; });
        // A new client for each case, so no cached flags or earlier error text can affect the next
        // one.
        FeatureFlagsClient client(QUrl(u"http://127.0.0.1:9"_qs), &transport,
                                  [] { return std::expected<std::optional<QString>, QString>(u"tok"_qs); });
        auto result = QCoro::waitFor(client.refresh());
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(client.lastErrorText(), c.text) << c.name;
    }
    // With no token, refresh must stop at notSignedIn before a request is made, which the empty
    // request list proves.
    ScriptedTransport transport;
    FeatureFlagsClient signedOut(QUrl(u"http://127.0.0.1:9"_qs), &transport,
                                 [] { return std::expected<std::optional<QString>, QString>(std::nullopt); });
    EXPECT_EQ(QCoro::waitFor(signedOut.refresh()).error().kind, Kind::notSignedIn);
    EXPECT_EQ(signedOut.lastErrorText(), u"Not signed in.");
    EXPECT_TRUE(transport.requests.isEmpty());
}

// The environment variable has three outcomes: on, off or no opinion. Only the last leaves the
// decision to the server's flag.
TEST(FeatureFlagsEnvironment, RemoteSandboxOverride) {
    // Letter case does not matter, but spaces are not trimmed, so " true" is not recognised. The
    // number 2 is not read as on either; both count as no override.
    const std::pair<const char *, std::optional<bool>> cases[] = {
        {"YES", true},           {"on", true},       {"1", true}, {"off", false}, {"False", false},
        {" true", std::nullopt}, {"2", std::nullopt}};
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(FeatureFlagsEnvironment::remoteSandboxOverride(
                      {{u"VORN_REMOTE_SANDBOX_ENABLED"_qs, QString::fromLatin1(value)}}),
                  expected)
            << value;
    EXPECT_EQ(FeatureFlagsEnvironment::remoteSandboxOverride({}), std::nullopt);
    const FeatureFlagsSnapshot on{{{u"remote_sandbox_enabled"_qs, true}}};
    // The variable wins over a flag that is on, and without it the flag's own value stands.
    EXPECT_FALSE(on.effectiveRemoteSandboxEnabled({{u"VORN_REMOTE_SANDBOX_ENABLED"_qs, u"no"_qs}}));
    EXPECT_TRUE(on.effectiveRemoteSandboxEnabled({}));
}
