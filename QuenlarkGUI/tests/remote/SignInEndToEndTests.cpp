// The sign-in model with the system-browser driver against quenlark-cloud;
// the test browser stands in for the user's browser.
#include "RemoteTestSupport.h"
#include "support/CloudStandin.h"

#include "remote/AuthViewModel.h"
#include "remote/AuthenticatedHTTPClient.h"
#include "remote/FeatureFlagsClient.h"
#include "remote/InMemoryTokenStore.h"
#include "remote/SystemBrowserAuthorizeDriver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Quenlark;
using testsupport::CloudStandin;

namespace {

// Opens a URL the way xdg-open would hand it to a browser: another process.
bool openInTestBrowser(const QUrl &url) {
    // Full encoding keeps reserved characters inside query values escaped on the command line. The
    // result only says whether the process started, not whether sign-in finished.
    return QProcess::startDetached(QString::fromUtf8(QUENLARK_TEST_BROWSER_BIN), {url.toString(QUrl::FullyEncoded)});
}

// Wires the real sign-in objects together for one test. Members hold pointers to each other, so
// declaration order matters: transport precedes client, client and store precede tokens, and the
// model comes last so that it is destroyed first.
struct SignInStack {
    explicit SignInStack(const QUrl &base, SystemBrowserAuthorizeDriver::Launcher launcher = openInTestBrowser)
        : client({base, u"quenlark-macos"_qs, u"quenlark://auth/callback"_qs, {u"read"_qs, u"write"_qs}, std::nullopt},
                 &transport),
          driver(std::move(launcher)) {
        // Restoring has to finish before the model is built, because the model takes its starting
        // phase from the tokens.
        QCoro::waitFor(tokens.restore());
        model = std::make_unique<AuthViewModel>(&client, &tokens, &driver, u"quenlark"_qs);
    }
    NetworkHTTPTransport transport;
    OAuth2Client client;
    InMemoryTokenStore store;
    TokenManager tokens{&client, &store};
    SystemBrowserAuthorizeDriver driver;
    std::unique_ptr<AuthViewModel> model;
};

int counter(CloudStandin &cloud, const char *name) {
    return cloud.admin(u"GET"_qs, u"/__admin/oauth"_qs)[name].toInt();
}

} // namespace

TEST(SignInEndToEnd, SignsInFetchesFlagsRefreshesAfterExpiryAndSignsOut) {
    CloudStandin cloud;
    ASSERT_NE(cloud.port(), 0);
    SignInStack stack(cloud.baseURL());
    EXPECT_EQ(stack.model->phase(), AuthViewModel::Phase::signedOut);

    // Attached after construction, so it counts only the changes made by the sign-in below.
    QSignalSpy phases(stack.model.get(), &AuthViewModel::phaseChanged);
    QCoro::waitFor(stack.model->signInAsync());
    ASSERT_EQ(stack.model->phase(), AuthViewModel::Phase::signedIn) << stack.model->message().toStdString();
    EXPECT_EQ(phases.count(), 2); // signingIn, signedIn
    // Asserted rather than expected, since the next line dereferences the stored tokens.
    ASSERT_TRUE(stack.store.current());
    EXPECT_TRUE(stack.store.current()->expiresAt.has_value());
    EXPECT_EQ(counter(cloud, "exchanges"), 1);
    // The authorize request went out with a loopback redirect and an S256 challenge.
    const QJsonArray requests = cloud.admin(u"GET"_qs, u"/__admin/requests"_qs).array();
    // Calling first() on an empty array is invalid, so the test stops here if nothing was
    // recorded.
    ASSERT_FALSE(requests.isEmpty());
    const QJsonObject authorize = requests.first().toObject()[u"query"_qs].toObject();
    EXPECT_TRUE(authorize[u"redirect_uri"_qs].toString().startsWith(u"http://127.0.0.1:"));
    EXPECT_TRUE(authorize[u"redirect_uri"_qs].toString().endsWith(u"/auth/callback"));
    EXPECT_EQ(authorize[u"code_challenge_method"_qs].toString(), u"S256");
    // The two configured scopes, read and write, are joined by a single space.
    EXPECT_EQ(authorize[u"scope"_qs].toString(), u"read write");

    // The callback supplies the current token when flags are fetched. Having no token is passed on
    // as a successful empty optional, not as the error side of the expected.
    FeatureFlagsClient flags(cloud.baseURL(), &stack.transport, [&] {
        auto token = stack.tokens.currentAccessToken();
        return std::expected<std::optional<QString>, QString>(token ? std::optional<QString>(*token) : std::nullopt);
    });
    auto snapshot = QCoro::waitFor(flags.refresh());
    ASSERT_TRUE(snapshot) << snapshot.error().description().toStdString();
    EXPECT_TRUE(snapshot->remoteSandboxEnabled());
    EXPECT_EQ(counter(cloud, "flag_fetches"), 1);

    // The access token expires; the next request refreshes once and goes through.
    const QString before = *stack.tokens.currentAccessToken();
    cloud.admin(u"POST"_qs, u"/__admin/oauth"_qs, R"({"expire_access_tokens":true})");
    AuthenticatedHTTPClient api(&stack.tokens, &stack.transport);
    HTTPRequest user;
    user.url = appendingPath(cloud.baseURL(), u"api/user"_qs);
    auto answer = QCoro::waitFor(api.send(user));
    ASSERT_TRUE(answer) << answer.error().description().toStdString();
    EXPECT_EQ(answer->statusCode, 200);
    // Exactly one refresh: zero would mean the old token still worked, and two would mean a
    // repeated attempt.
    EXPECT_EQ(counter(cloud, "refreshes"), 1);
    EXPECT_NE(*stack.tokens.currentAccessToken(), before);
    // The refreshed token must reach the store as well as memory, or a later restore would bring
    // back the expired one.
    EXPECT_EQ(stack.store.current()->accessToken, *stack.tokens.currentAccessToken());

    QCoro::waitFor(stack.model->signOutAsync());
    EXPECT_EQ(stack.model->phase(), AuthViewModel::Phase::signedOut);
    EXPECT_FALSE(stack.store.current());
    // Comparing the whole array also proves that sign-out sent a single revocation.
    EXPECT_EQ(cloud.admin(u"GET"_qs, u"/__admin/oauth"_qs)[u"revocations"_qs].toArray(),
              QJsonArray({u"revoke-all"_qs}));
    EXPECT_EQ(cloud.admin(u"GET"_qs, u"/__admin/oauth"_qs)[u"live_access_tokens"_qs].toInt(), 0);
}

TEST(SignInEndToEnd, AccessNotYetGranted) {
    CloudStandin cloud;
    // The fault is set before sign-in and hits the token path only, so authorization succeeds and
    // the code exchange gets the 403. The error_description in its body is what the model later
    // shows as its message.
    cloud.admin(u"POST"_qs, u"/__admin/faults"_qs,
                R"([{"path":"/api/oauth2/token","action":"status","status":403,
                     "body":"{\"error\":\"access_not_yet_granted\",\"error_description\":\"Your account is on the waitlist.\"}"}])");
    SignInStack stack(cloud.baseURL());
    QCoro::waitFor(stack.model->signInAsync());
    EXPECT_EQ(stack.model->phase(), AuthViewModel::Phase::whitelistDenied);
    EXPECT_EQ(stack.model->message(), u"Your account is on the waitlist.");
    EXPECT_FALSE(stack.tokens.isSignedIn());
    // No new sign-in from here without a sign-out.
    QCoro::waitFor(stack.model->signInAsync());
    // Still 1 after two calls, so the second signInAsync returned without starting an
    // authorization.
    EXPECT_EQ(counter(cloud, "authorizations"), 1);
}

TEST(SignInEndToEnd, CancelWhileWaitingForTheBrowser) {
    CloudStandin cloud;
    // Declared before the stack because the launcher writes to it by reference.
    QUrl opened;
    SignInStack stack(cloud.baseURL(), [&](const QUrl &url) {
        opened = url; // the user never finishes in the browser
        return true;
    });
    // The task runs at once up to its first suspension, so the phase and the opened URL can be
    // checked before anything waits on it.
    auto signIn = stack.model->signInAsync();
    EXPECT_EQ(stack.model->phase(), AuthViewModel::Phase::signingIn);
    EXPECT_TRUE(opened.isValid());
    // Cancelling has to come before waitFor. No callback will ever arrive from this launcher, so
    // waiting first would leave the test stuck on the browser.
    stack.model->cancelSignIn();
    QCoro::waitFor(std::move(signIn));
    EXPECT_EQ(stack.model->phase(), AuthViewModel::Phase::signedOut);
    // A cancel is not reported as an error, so no message is left behind.
    EXPECT_EQ(stack.model->message(), QString());
    EXPECT_FALSE(stack.tokens.isSignedIn());
}

TEST(SignInEndToEnd, ServerErrorDuringTheExchange) {
    CloudStandin cloud;
    // The body is HTML rather than an OAuth error, so there is no description to show and the
    // message is built from the status, here 500. Nothing clears the fault later, so the retry at
    // the end depends on it applying to one exchange only.
    cloud.admin(u"POST"_qs, u"/__admin/faults"_qs,
                R"([{"path":"/api/oauth2/token","action":"status","status":500,"body":"<html>down</html>"}])");
    SignInStack stack(cloud.baseURL());
    QCoro::waitFor(stack.model->signInAsync());
    EXPECT_EQ(stack.model->phase(), AuthViewModel::Phase::error);
    EXPECT_EQ(stack.model->message(), u"Server returned status 500.");
    // Try again works once the service is back.
    QCoro::waitFor(stack.model->signInAsync());
    EXPECT_EQ(stack.model->phase(), AuthViewModel::Phase::signedIn) << stack.model->message().toStdString();
}

TEST(AuthViewModel, ScriptedDriverPaths) {
    // One driver outcome together with the phase and message the model must end in; name labels a
    // failing case.
    struct Case {
        const char *name;
        MockAuthorizeSessionDriver::Behavior behavior;
        AuthViewModel::Phase phase;
        QString message;
    };
    const Case cases[] = {
        {"cancel", MockAuthorizeSessionDriver::Cancel{}, AuthViewModel::Phase::signedOut, {}},
        {"state", MockAuthorizeSessionDriver::StateMismatch{}, AuthViewModel::Phase::error,
         u"Browser response failed the CSRF check."_qs},
        {"error", MockAuthorizeSessionDriver::Error{u"Browser crashed."_qs}, AuthViewModel::Phase::error,
         u"Browser crashed."_qs},
    };
    // Each case builds its own objects, so no phase, token or request carries over to the next.
    for (const auto &c : cases) {
        Testing::ScriptedTransport transport;
        // Nothing contacts this address, because requests end in the scripted transport.
        OAuth2Client client({QUrl(u"http://127.0.0.1:9"_qs), u"id"_qs, u"quenlark://auth/callback"_qs, {}, {}},
                            &transport);
        InMemoryTokenStore store;
        TokenManager tokens(&client, &store);
        MockAuthorizeSessionDriver driver;
        driver.behavior = c.behavior;
        AuthViewModel model(&client, &tokens, &driver, u"quenlark"_qs);
        QCoro::waitFor(model.signInAsync());
        EXPECT_EQ(model.phase(), c.phase) << c.name;
        EXPECT_EQ(model.message(), c.message) << c.name;
        EXPECT_EQ(driver.lastCallbackScheme, u"quenlark"_qs) << c.name;
        // The transport would have answered 200 to anything, so an empty log proves that the flow
        // stopped before reaching the token endpoint.
        EXPECT_TRUE(transport.requests.isEmpty()) << c.name; // no code exchange
    }
    // A stored session starts signed in.
    Testing::ScriptedTransport transport;
    OAuth2Client client({QUrl(u"http://127.0.0.1:9"_qs), u"id"_qs, u"quenlark://auth/callback"_qs, {}, {}}, &transport);
    InMemoryTokenStore store(OAuth2Tokens{u"a"_qs, u"r"_qs, {}, {}});
    TokenManager tokens(&client, &store);
    // Moves the preloaded tokens from the store into the manager. Without it the model below would
    // not start signed in.
    QCoro::waitFor(tokens.restore());
    MockAuthorizeSessionDriver driver;
    AuthViewModel model(&client, &tokens, &driver, u"quenlark"_qs);
    EXPECT_EQ(model.phase(), AuthViewModel::Phase::signedIn);
    QCoro::waitFor(model.signInAsync()); // nothing to do
    // An unset URL shows that the driver was never asked to authorize.
    EXPECT_FALSE(driver.lastAuthorizeURL);
}
