// PKCE, Base64URL, the OAuth 2 client's requests and answer mapping, the
// failure texts and the callback parser.
#include "RemoteTestSupport.h"

#include "remote/AuthErrorMessage.h"
#include "remote/Base64URL.h"
#include "remote/OAuth2Client.h"
#include "remote/TokenJSON.h"

#include <QTimeZone>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace Quenlark;
using Quenlark::Testing::answer;
using Quenlark::Testing::ScriptedTransport;

namespace {

// The server address has a path of its own, so the tests below show that endpoints are appended to
// "/base" and do not replace it.
OAuth2ClientConfig config() {
    return {QUrl(QStringLiteral("http://127.0.0.1:9/base")),
            QStringLiteral("quenlark-macos"),
            QStringLiteral("quenlark://auth/callback"),
            {QStringLiteral("read"), QStringLiteral("write")},
            std::nullopt};
}

// A fixed time in UTC keeps expiry values and printed dates independent of the machine's clock and
// time zone.
const QDateTime fixedNow = QDateTime::fromSecsSinceEpoch(1767225600, QTimeZone::utc()); // 2026-01-01

} // namespace

TEST(PKCE, RFC7636AppendixBVector) {
    const QByteArray octets =
        QByteArray::fromHex(QByteArray("74 18 df b4 97 99 e0 25 4f fa 60 7d d8 ad bb ba 16 d4 25 4d 69 d6 bf f0 5b 58 "
                                       "05 58 53 84 8d 79")
                                .replace(" ", ""));
    ASSERT_EQ(octets.size(), 32);
    // The random source is passed in, which makes the pair predictable. It must be asked for 32
    // bytes, and its bytes are used unchanged.
    auto pair = PKCE::generate([&](int count) -> std::expected<QByteArray, PKCEError> {
        EXPECT_EQ(count, 32);
        return octets;
    });
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->verifier, u"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    // The challenge is the hash of the verifier's text, not of the 32 octets behind it.
    EXPECT_EQ(pair->challenge, u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    EXPECT_EQ(pair->method, u"S256");
}

TEST(PKCE, RandomPairsAreUrlSafeAndDistinct) {
    auto a = PKCE::generate();
    auto b = PKCE::generate();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->verifier, b->verifier);
    for (const auto &text : {a->verifier, a->challenge}) {
        // Verifier and challenge both encode 32 bytes: 256 bits at 6 bits a character need 43
        // characters once padding is dropped.
        EXPECT_EQ(text.size(), 43);
        EXPECT_FALSE(text.contains(u'=') || text.contains(u'+') || text.contains(u'/')) << text.toStdString();
    }
    EXPECT_TRUE(PKCE::validateVerifier(a->verifier));
}

TEST(PKCE, RandomSourceFailurePassesThrough) {
    auto pair = PKCE::generate([](int) -> std::expected<QByteArray, PKCEError> {
        // The number -7 is arbitrary; it shows that the source's error comes back unchanged and is
        // not replaced by a general one.
        return std::unexpected(PKCEError{PKCEError::Kind::randomGenerationFailed, -7});
    });
    ASSERT_FALSE(pair);
    EXPECT_EQ(pair.error(), (PKCEError{PKCEError::Kind::randomGenerationFailed, -7}));
}

TEST(PKCE, VerifierRules) {
    struct Case {
        QString verifier;
        std::optional<PKCEError> error;
    };
    // Lengths from 43 to 128 are accepted, both ends included. A length error carries the length
    // found, such as 42 or 129, while a character error carries 0. The last row has 43 characters
    // but 44 bytes, so its length is fine however it is counted and the character itself is what
    // gets refused.
    const Case cases[] = {
        {QString(42, u'a'), PKCEError{PKCEError::Kind::invalidVerifierLength, 42}},
        {QString(129, u'a'), PKCEError{PKCEError::Kind::invalidVerifierLength, 129}},
        {QString(), PKCEError{PKCEError::Kind::invalidVerifierLength, 0}},
        {QString(43, u'a'), std::nullopt},
        {QString(128, u'~'), std::nullopt},
        {QString(42, u'a') + u"-._~Z9"_qs, std::nullopt},
        {QString(42, u'a') + u" "_qs, PKCEError{PKCEError::Kind::invalidVerifierCharacters, 0}},
        {QString(42, u'a') + u"+"_qs, PKCEError{PKCEError::Kind::invalidVerifierCharacters, 0}},
        {QString(42, u'a') + u"é"_qs, PKCEError{PKCEError::Kind::invalidVerifierCharacters, 0}}, // 44 bytes
    };
    for (const auto &c : cases) {
        auto result = PKCE::validateVerifier(c.verifier);
        if (c.error) {
            // Stops here because calling error() on a result that holds a value is undefined.
            ASSERT_FALSE(result) << c.verifier.toStdString();
            EXPECT_EQ(result.error(), *c.error) << c.verifier.toStdString();
        } else {
            EXPECT_TRUE(result) << c.verifier.toStdString();
        }
    }
}

TEST(Base64URL, EncodeAndDecode) {
    // These bits split into the values 62, 63, 63, 62, which standard Base64 writes as "+//+"; the
    // URL alphabet replaces both characters.
    EXPECT_EQ(Base64URL::encode(QByteArray("\xfb\xff\xfe", 3)), u"-__-");
    // Standard Base64 would give "Zg==" here and "Zm8=" for the next one; the padding is left out.
    EXPECT_EQ(Base64URL::encode("f"), u"Zg");
    EXPECT_EQ(Base64URL::encode("fo"), u"Zm8");
    EXPECT_EQ(Base64URL::encode({}), u"");
    const QByteArray sixteen = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QString encoded = Base64URL::encode(sixteen);
    // 128 bits at 6 bits a character need 22 characters, and decoding must cope without the two
    // padding characters.
    EXPECT_EQ(encoded.size(), 22);
    EXPECT_EQ(Base64URL::decode(encoded), sixteen);
    EXPECT_EQ(Base64URL::decode(u"-__-"_qs), QByteArray("\xfb\xff\xfe", 3));
    // One character carries 6 bits, too few for a byte, so the text is refused.
    EXPECT_EQ(Base64URL::decode(u"a"_qs), std::nullopt);
    // A character outside the alphabet makes the whole text fail; Qt's own lenient decoding would
    // skip it.
    EXPECT_EQ(Base64URL::decode(u"ab$d"_qs), std::nullopt);
}

TEST(OAuth2Client, AuthorizeURLItemsInOrder) {
    ScriptedTransport transport;
    PKCEPair pair{QStringLiteral("v"), QStringLiteral("challenge+/"), QStringLiteral("S256")};
    auto withAudience = config();
    // The audience is now present, though empty, and is still sent: this case expects eight items
    // where the plain configuration gives seven.
    withAudience.audience = QString();
    struct Case {
        OAuth2ClientConfig config;
        std::optional<QString> redirect;
        int items;
    };
    for (const auto &c : {Case{config(), std::nullopt, 7}, Case{withAudience, std::nullopt, 8},
                          Case{config(), QStringLiteral("http://127.0.0.1:5555/auth/callback"), 7}}) {
        OAuth2Client client(c.config, &transport);
        const QUrl url = client.authorizeURL(pair, QStringLiteral("st ate"), c.redirect);
        EXPECT_EQ(url.path(), u"/base/api/oauth2/authorize");
        // Decoded values are compared, so the checks see the original "st ate" and "challenge+/";
        // the escaping is checked separately on the encoded URL.
        const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        ASSERT_EQ(items.size(), c.items);
        const QStringList names = {u"response_type"_qs, u"client_id"_qs,      u"redirect_uri"_qs,         u"scope"_qs,
                                   u"state"_qs,         u"code_challenge"_qs, u"code_challenge_method"_qs};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(items[i].first, names[i]);
        // A redirect passed to the call takes precedence over the configured one, as the loopback
        // sign-in needs because its port is known just at run time.
        EXPECT_EQ(items[2].second, c.redirect.value_or(u"quenlark://auth/callback"_qs));
        EXPECT_EQ(items[3].second, u"read write");
        EXPECT_EQ(items[4].second, u"st ate");
        EXPECT_EQ(items[5].second, u"challenge+/");
        if (c.items == 8) {
            // The audience comes last, after the seven fixed items, so their positions do not
            // shift.
            EXPECT_EQ(items[7], qMakePair(u"audience"_qs, QString()));
        }
        // "+" must be escaped, or a server reads it as a space.
        EXPECT_TRUE(url.toEncoded().contains("challenge%2B%2F"));
    }
}

TEST(OAuth2Client, TokenRequestsCarryEncodedForms) {
    // The lifetime is a fraction on purpose: 1.5 seconds must not be cut to 1.
    ScriptedTransport transport([](const HTTPRequest &) {
        return answer(200, R"({"access_token":"a","refresh_token":"r","expires_in":1.5,"scope":"read"})");
    });
    // The clock is passed in too, so the expiry can be compared exactly: fixedNow plus 1500 ms.
    OAuth2Client client(config(), &transport, [] { return fixedNow; });
    auto tokens = QCoro::waitFor(client.exchangeCode(u"co+de/="_qs, u"ver ifier"_qs));
    ASSERT_TRUE(tokens);
    EXPECT_EQ(*tokens, (OAuth2Tokens{u"a"_qs, u"r"_qs, fixedNow.addMSecs(1500), u"read"_qs}));
    auto refreshed = QCoro::waitFor(client.refresh(u"re+fresh"_qs));
    ASSERT_TRUE(refreshed);
    ASSERT_EQ(transport.requests.size(), 2);
    const HTTPRequest &exchange = transport.requests[0];
    EXPECT_EQ(exchange.method, u"POST");
    EXPECT_EQ(exchange.url.toString(), u"http://127.0.0.1:9/base/api/oauth2/token");
    EXPECT_EQ(exchange.header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(exchange.header("Accept"), "application/json");
    // Form values are percent-encoded: "+" becomes %2B, "/" becomes %2F, "=" becomes %3D, and a
    // space becomes %20 rather than "+".
    EXPECT_EQ(*exchange.body, "grant_type=authorization_code&code=co%2Bde%2F%3D&redirect_uri=quenlark%3A%2F%2Fauth%2F"
                              "callback&client_id=quenlark-macos&code_verifier=ver%20ifier");
    // A refresh sends neither a redirect URI nor a code verifier; those belong to the code
    // exchange.
    EXPECT_EQ(*transport.requests[1].body,
              "grant_type=refresh_token&refresh_token=re%2Bfresh&client_id=quenlark-macos");
}

TEST(OAuth2Client, TokenAnswerMapping) {
    const QByteArray html(1000, 'x');
    // The two-byte letter starts at byte 256, so a cut after 256 bytes leaves half of it. The
    // remainder is not valid UTF-8, and the expected text is empty.
    QByteArray cutUtf8(255, 'a');
    cutUtf8 += "\xc3\xa9 more";
    struct Case {
        const char *name;
        HTTPTransportResult result;
        std::expected<OAuth2Tokens, OAuth2Error> expected;
    };
    // A known error code in the body outranks the status: a 401 with "invalid_request" is a
    // rejected grant, while a 401 with an unknown code is unauthorized. A description replaces the
    // code as the text when there is one. Unknown fields in a 200 are ignored, but a lifetime
    // given as text makes the answer invalid instead of being treated as absent. For other
    // statuses the body is cut, here from 1000 characters to 256.
    const Case cases[] = {
        {"bare 200", answer(200, R"({"access_token":"a","refresh_token":"r","extra":1})"),
         OAuth2Tokens{u"a"_qs, u"r"_qs, std::nullopt, std::nullopt}},
        {"no refresh token", answer(200, R"({"access_token":"a"})"), std::unexpected(OAuth2Error::invalidResponse())},
        {"text expires_in", answer(200, R"({"access_token":"a","refresh_token":"r","expires_in":"60"})"),
         std::unexpected(OAuth2Error::invalidResponse())},
        {"not json", answer(200, "<html>"), std::unexpected(OAuth2Error::invalidResponse())},
        {"invalid_grant", answer(400, R"({"error":"invalid_grant"})"),
         std::unexpected(OAuth2Error::invalidGrant(u"invalid_grant"_qs))},
        {"invalid_grant described", answer(400, R"({"error":"invalid_grant","error_description":"expired"})"),
         std::unexpected(OAuth2Error::invalidGrant(u"expired"_qs))},
        {"invalid_request on 401", answer(401, R"({"error":"invalid_request"})"),
         std::unexpected(OAuth2Error::invalidGrant(u"invalid_request"_qs))},
        {"not yet granted", answer(403, R"({"error":"access_not_yet_granted"})"),
         std::unexpected(OAuth2Error::whitelistDenied(u"Access not yet granted."_qs))},
        {"whitelist described", answer(403, R"({"error":"whitelist_denied","error_description":"Ask Ann."})"),
         std::unexpected(OAuth2Error::whitelistDenied(u"Ask Ann."_qs))},
        {"401 empty", answer(401), std::unexpected(OAuth2Error::unauthorized())},
        {"401 other error", answer(401, R"({"error":"invalid_client"})"), std::unexpected(OAuth2Error::unauthorized())},
        {"500 html", answer(500, html), std::unexpected(OAuth2Error::badStatus(500, QString(256, u'x')))},
        {"502 cut utf8", answer(502, cutUtf8), std::unexpected(OAuth2Error::badStatus(502, QString()))},
    };
    // The mapping is called directly with ready answers, so this transport receives no request.
    ScriptedTransport transport;
    OAuth2Client client(config(), &transport);
    for (const auto &c : cases)
        EXPECT_EQ(client.mapTokenResponse(c.result), c.expected) << c.name;
}

TEST(OAuth2Client, TransportFailurePassesThrough) {
    ScriptedTransport transport([](const HTTPRequest &) -> std::expected<HTTPTransportResult, OAuth2Error> {
        return std::unexpected(OAuth2Error::transport(u"Connection refused"_qs));
    });
    OAuth2Client client(config(), &transport);
    EXPECT_EQ(QCoro::waitFor(client.refresh(u"r"_qs)).error(), OAuth2Error::transport(u"Connection refused"_qs));
    // Without an answer the token is not judged invalid, so a lost connection can be told apart
    // from a rejected token.
    EXPECT_EQ(QCoro::waitFor(client.validateAccessToken(u"a"_qs)), AccessTokenValidationResult::indeterminate);
    EXPECT_EQ(QCoro::waitFor(client.revokeAll(u"a"_qs)), RevokeAllOutcome::failed);
}

TEST(OAuth2Client, ValidationAndRevocationOutcomes) {
    // The transport reads this variable by reference, so changing it before a call sets the status
    // of the next answer.
    int status = 200;
    ScriptedTransport transport([&](const HTTPRequest &) { return answer(status); });
    OAuth2Client client(config(), &transport);
    // Rejection is tied to single codes and not to the 4xx range: 400, 401 and 403 mean invalid,
    // while 402 and 404 between and beside them leave the question open.
    const std::pair<int, AccessTokenValidationResult> checks[] = {
        {204, AccessTokenValidationResult::valid},         {400, AccessTokenValidationResult::invalid},
        {401, AccessTokenValidationResult::invalid},       {403, AccessTokenValidationResult::invalid},
        {402, AccessTokenValidationResult::indeterminate}, {404, AccessTokenValidationResult::indeterminate},
        {503, AccessTokenValidationResult::indeterminate}};
    for (const auto &[code, expected] : checks) {
        status = code;
        EXPECT_EQ(QCoro::waitFor(client.validateAccessToken(u"tok"_qs)), expected) << code;
    }
    // A reference into the recorded list, to be used before the next request is sent, because
    // appending may move the elements.
    const HTTPRequest &check = transport.requests.last();
    EXPECT_EQ(check.method, u"GET");
    EXPECT_EQ(check.url.path(), u"/base/api/user");
    EXPECT_EQ(check.timeout, std::chrono::seconds(10));
    EXPECT_EQ(check.header("Authorization"), "Bearer tok");

    // 404 and 405 are kept apart from 500: they mean the server does not offer the call, not that
    // the call went wrong.
    const std::pair<int, RevokeAllOutcome> revokes[] = {{200, RevokeAllOutcome::revoked},
                                                        {404, RevokeAllOutcome::unsupported},
                                                        {405, RevokeAllOutcome::unsupported},
                                                        {500, RevokeAllOutcome::failed}};
    for (const auto &[code, expected] : revokes) {
        status = code;
        EXPECT_EQ(QCoro::waitFor(client.revokeAll(u"tok"_qs)), expected) << code;
    }
    // The body is absent, not merely empty, and accordingly no content type is sent.
    EXPECT_EQ(transport.requests.last().body, std::nullopt);
    EXPECT_TRUE(transport.requests.last().header("Content-Type").isEmpty());

    // The server fails here on purpose, and the call is still expected to finish; what gets
    // checked is the form that was sent.
    status = 500;
    QCoro::waitFor(client.revokeRefreshToken(u"r+1"_qs));
    EXPECT_EQ(*transport.requests.last().body, "token=r%2B1&client_id=quenlark-macos&token_type_hint=refresh_token");
    EXPECT_TRUE(transport.requests.last().header("Accept").isEmpty());
}

TEST(AuthErrorMessage, EveryCaseHasItsText) {
    // Texts from the server or system are shown in different ways: a whitelist refusal and an
    // underlying error stand alone, a rejected grant and a network error get a prefix, and the
    // body of a bad status, "x" here, is dropped.
    const std::pair<QString, QString> cases[] = {
        {authErrorMessage(OAuth2Error::invalidGrant(u"expired"_qs)), u"Sign-in rejected: expired"_qs},
        {authErrorMessage(OAuth2Error::whitelistDenied(u"Wait."_qs)), u"Wait."_qs},
        {authErrorMessage(OAuth2Error::badStatus(500, u"x"_qs)), u"Server returned status 500."_qs},
        {authErrorMessage(OAuth2Error::transport(u"offline"_qs)), u"Network error: offline"_qs},
        {authErrorMessage(OAuth2Error::unauthorized()), u"Authentication failed. Please try again."_qs},
        {authErrorMessage(OAuth2Error::invalidResponse()), u"Server returned an unexpected response."_qs},
        {authErrorMessage(AuthorizeSessionError{AuthorizeSessionError::Kind::underlying, u"boom"_qs}), u"boom"_qs},
        {authErrorMessage(AuthorizeSessionError{AuthorizeSessionError::Kind::userCancelled, {}}),
         u"Sign-in cancelled."_qs},
        {authErrorMessage(AuthorizeSessionError{AuthorizeSessionError::Kind::missingCode, {}}),
         u"Browser did not return an authorization code."_qs},
        {authErrorMessage(AuthorizeSessionError{AuthorizeSessionError::Kind::stateMismatch, {}}),
         u"Browser response failed the CSRF check."_qs},
        {authErrorMessage(AuthorizeSessionError{AuthorizeSessionError::Kind::presenterUnavailable, {}}),
         u"No window available to present sign-in."_qs},
    };
    for (const auto &[actual, expected] : cases)
        EXPECT_EQ(actual, expected);
}

TEST(AuthorizeCallback, Parse) {
    using Kind = AuthorizeSessionError::Kind;
    struct Case {
        const char *url;
        std::expected<AuthorizeCallback, AuthorizeSessionError> expected;
    };
    // The expected state is "S1" in each row and is compared exactly, so "s1" fails. Of two codes
    // the first counts, an empty code is the same as none, and %2B is decoded to "+". With both
    // values absent the result is missingCode, so the code is checked before the state.
    const Case cases[] = {
        {"http://127.0.0.1/auth/callback?code=abc&state=S1", AuthorizeCallback{u"abc"_qs, u"S1"_qs}},
        {"quenlark://auth/callback?state=S1&code=a%2Bb", AuthorizeCallback{u"a+b"_qs, u"S1"_qs}},
        {"http://127.0.0.1/auth/callback?code=first&code=second&state=S1", AuthorizeCallback{u"first"_qs, u"S1"_qs}},
        {"http://127.0.0.1/auth/callback?state=S1", std::unexpected(AuthorizeSessionError{Kind::missingCode, {}})},
        {"http://127.0.0.1/auth/callback?code=&state=S1",
         std::unexpected(AuthorizeSessionError{Kind::missingCode, {}})},
        {"http://127.0.0.1/auth/callback", std::unexpected(AuthorizeSessionError{Kind::missingCode, {}})},
        {"http://127.0.0.1/auth/callback?code=abc", std::unexpected(AuthorizeSessionError{Kind::stateMismatch, {}})},
        {"http://127.0.0.1/auth/callback?code=abc&state=S2",
         std::unexpected(AuthorizeSessionError{Kind::stateMismatch, {}})},
        {"http://127.0.0.1/auth/callback?code=abc&state=s1",
         std::unexpected(AuthorizeSessionError{Kind::stateMismatch, {}})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AuthorizeCallback::parse(QUrl(QString::fromLatin1(c.url)), u"S1"_qs), c.expected) << c.url;
}

TEST(TokenJSON, RoundTripsAndRefusesBadDocuments) {
    const OAuth2Tokens plain{u"a"_qs, u"r"_qs, std::nullopt, std::nullopt};
    auto document = TokenJSON::encode(plain);
    ASSERT_TRUE(document);
    // The text is compared exactly: compact, with unset fields left out.
    EXPECT_EQ(*document, R"({"access_token":"a","refresh_token":"r"})");
    EXPECT_EQ(TokenJSON::decode(*document), plain);
    // The quarter second in the expiry must survive writing and reading.
    const OAuth2Tokens full{u"a"_qs, u"r"_qs, QDateTime::fromMSecsSinceEpoch(1767225600250, QTimeZone::utc()),
                            u"read write"_qs};
    EXPECT_EQ(TokenJSON::decode(*TokenJSON::encode(full)), full);
    EXPECT_EQ(TokenJSON::decode(R"({"access_token":"a","expires_at":1})").error(), TokenStoreError::decodingFailed());
    // An array is valid JSON but not an object, and it gives the same error as a document with
    // missing fields.
    EXPECT_EQ(TokenJSON::decode("[]").error(), TokenStoreError::decodingFailed());
    // The description gives token lengths instead of the tokens, 3 bytes for "abc" and 4 for
    // "defg", so a logged value does not reveal them.
    EXPECT_EQ(OAuth2Tokens({u"abc"_qs, u"defg"_qs, fixedNow, std::nullopt}).description(),
              u"OAuth2Tokens(access: <redacted 3B>, refresh: <redacted 4B>, expiresAt: 2026-01-01 00:00:00 +0000)");
}
