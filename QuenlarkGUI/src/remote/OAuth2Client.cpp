/*
 * Builds the requests of the sign-in protocol, sends them through the borrowed transport and sorts
 * the answers into typed results. The code exchange and the refresh share one path: a form goes to
 * the token endpoint and the JSON answer is mapped to tokens or an error. The token check and the
 * revocations judge by status code alone or ignore the answer. Nothing is kept between calls, so
 * the caller stores the tokens, the verifier and the state. Client and transport must both outlive
 * each pending task, because the coroutines use them after they start.
 */
#include "remote/OAuth2Client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUrlQuery>

namespace Quenlark {

namespace {
constexpr auto formContentType = "application/x-www-form-urlencoded";

// A space becomes "%20" and not "+", and "&" and "=" inside a value are encoded too, so they
// cannot split a pair.
QString percentEncoded(const QString &text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text)); // keeps only A-Z a-z 0-9 - . _ ~
}

// The first 256 bytes of a body as UTF-8; empty when the cut (or the body) is not valid UTF-8.
QString bodyPrefix(const QByteArray &body) {
    const QByteArray prefix = body.left(256);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() works lazily: the conversion to QString does the decoding, so hasError() means
    // something only after this line. A character cut in half at byte 256 counts as an error.
    QString text = decoder.decode(prefix);
    return decoder.hasError() ? QString() : text;
}

bool is2xx(int status) { return status >= 200 && status <= 299; }
} // namespace

// Adds exactly one slash between the two when the base lacks it: "/app" and "/app/" both give
// "/app/api/oauth2/token", and an empty base path gives "/api/oauth2/token". `path` must not start
// with a slash, or the result holds two.
QUrl appendingPath(const QUrl &base, const QString &path) {
    QUrl url = base;
    QString joined = url.path();
    if (!joined.endsWith(u'/'))
        joined += u'/';
    url.setPath(joined + path);
    return url;
}

// Keeps the order of the pairs and repeated names. It serves both as the POST body and as the
// query of the authorize URL.
QByteArray formBody(const QList<QPair<QString, QString>> &pairs) {
    QString text;
    for (const auto &[name, value] : pairs) {
        if (!text.isEmpty())
            text += u'&';
        text += percentEncoded(name) + u'=' + percentEncoded(value);
    }
    return text.toUtf8();
}

// Does not take ownership of the transport. An empty clock is replaced by the system's UTC time; a
// supplied one fixes the "now" from which token expiry is counted.
OAuth2Client::OAuth2Client(OAuth2ClientConfig config, HTTPTransport *transport, Clock clock)
    : m_config(std::move(config)), m_transport(transport),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })) {}

// Only the challenge goes into the URL; the caller keeps the verifier for exchangeCode. The
// redirect URI used here must be passed to exchangeCode again, since OAuth 2 has the server
// compare the two.
QUrl OAuth2Client::authorizeURL(const PKCEPair &pair, const QString &state,
                                const std::optional<QString> &redirectURI) const {
    QUrl url = appendingPath(m_config.baseURL, QStringLiteral("api/oauth2/authorize"));
    QList<QPair<QString, QString>> items{
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("client_id"), m_config.clientID},
        {QStringLiteral("redirect_uri"), redirectURI.value_or(m_config.redirectURI)},
        {QStringLiteral("scope"), m_config.scopes.join(u' ')},
        {QStringLiteral("state"), state},
        {QStringLiteral("code_challenge"), pair.challenge},
        {QStringLiteral("code_challenge_method"), pair.method},
    };
    if (m_config.audience)
        items.append({QStringLiteral("audience"), *m_config.audience});
    // The items are already percent-encoded, so the query is set in strict mode, which takes it as
    // encoded text and does not try to repair it.
    url.setQuery(QString::fromUtf8(formBody(items)), QUrl::StrictMode);
    return url;
}

// Success needs a 2xx status and a JSON object with both tokens as strings, for a refresh as well.
// For other statuses a known OAuth error code in the body wins over the status, so a 401 with
// "invalid_grant" is an invalidGrant and not unauthorized.
std::expected<OAuth2Tokens, OAuth2Error> OAuth2Client::mapTokenResponse(const HTTPTransportResult &result) const {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(result.body, &parseError);
    // A body that is not JSON, or not an object, gives an empty object here, so the lookups below
    // find nothing and the isObject() checks decide.
    const QJsonObject object = document.object();
    if (is2xx(result.statusCode)) {
        const QJsonValue access = object.value(u"access_token");
        const QJsonValue refresh = object.value(u"refresh_token");
        const QJsonValue expiresIn = object.value(u"expires_in");
        const QJsonValue scope = object.value(u"scope");
        // The lifetime and scope may be missing or null, but a wrong type, such as "3600" as a
        // string, rejects the whole answer.
        if (!document.isObject() || !access.isString() || !refresh.isString() ||
            !(expiresIn.isUndefined() || expiresIn.isNull() || expiresIn.isDouble()) ||
            !(scope.isUndefined() || scope.isNull() || scope.isString()))
            return std::unexpected(OAuth2Error::invalidResponse());
        OAuth2Tokens tokens{access.toString(), refresh.toString(), std::nullopt, std::nullopt};
        // Seconds become milliseconds before the cast so that fractions survive: 1.5 adds 1500 ms.
        // The count starts when the answer is mapped, not when the request was sent.
        if (expiresIn.isDouble())
            tokens.expiresAt = m_clock().addMSecs(static_cast<qint64>(expiresIn.toDouble() * 1000.0));
        if (scope.isString())
            tokens.scope = scope.toString();
        return tokens;
    }
    const QJsonValue error = object.value(u"error");
    if (document.isObject() && error.isString()) {
        const QString code = error.toString();
        const QJsonValue description = object.value(u"error_description");
        const bool described = description.isString();
        if (code == u"access_not_yet_granted" || code == u"whitelist_denied")
            return std::unexpected(OAuth2Error::whitelistDenied(described ? description.toString()
                                                                          : QStringLiteral("Access not yet granted.")));
        if (code == u"invalid_grant" || code == u"invalid_request")
            return std::unexpected(OAuth2Error::invalidGrant(described ? description.toString() : code));
    }
    // Reached for an unknown error code too, which then falls back to the status.
    if (result.statusCode == 401)
        return std::unexpected(OAuth2Error::unauthorized());
    return std::unexpected(OAuth2Error::badStatus(result.statusCode, bodyPrefix(result.body)));
}

// The form is taken by value because the coroutine's frame must own it. A transport error passes
// through unchanged; anything the server answered goes to mapTokenResponse.
QCoro::Task<std::expected<OAuth2Tokens, OAuth2Error>> OAuth2Client::tokenRequest(QList<QPair<QString, QString>> form) {
    HTTPRequest request;
    request.method = QStringLiteral("POST");
    request.url = appendingPath(m_config.baseURL, QStringLiteral("api/oauth2/token"));
    request.setHeader("Content-Type", formContentType);
    request.setHeader("Accept", "application/json");
    request.body = formBody(form);
    auto result = co_await m_transport->send(std::move(request));
    if (!result)
        co_return std::unexpected(result.error());
    co_return mapTokenResponse(*result);
}

// Not a coroutine itself: it copies its arguments into the form and hands on the task of
// tokenRequest, so nothing here needs to outlive the call.
QCoro::Task<std::expected<OAuth2Tokens, OAuth2Error>> OAuth2Client::exchangeCode(QString code, QString verifier,
                                                                                 std::optional<QString> redirectURI) {
    return tokenRequest({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                         {QStringLiteral("code"), code},
                         {QStringLiteral("redirect_uri"), redirectURI.value_or(m_config.redirectURI)},
                         {QStringLiteral("client_id"), m_config.clientID},
                         {QStringLiteral("code_verifier"), verifier}});
}

QCoro::Task<std::expected<OAuth2Tokens, OAuth2Error>> OAuth2Client::refresh(QString refreshToken) {
    return tokenRequest({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                         {QStringLiteral("refresh_token"), refreshToken},
                         {QStringLiteral("client_id"), m_config.clientID}});
}

QCoro::Task<AccessTokenValidationResult> OAuth2Client::validateAccessToken(QString accessToken) {
    HTTPRequest request;
    request.url = appendingPath(m_config.baseURL, QStringLiteral("api/user"));
    request.timeout = std::chrono::seconds(10);
    request.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setHeader("Accept", "application/json");
    auto result = co_await m_transport->send(std::move(request));
    // No answer says nothing about the token, so being offline must not make it look invalid.
    if (!result)
        co_return AccessTokenValidationResult::indeterminate;
    if (is2xx(result->statusCode))
        co_return AccessTokenValidationResult::valid;
    // Only these statuses count against the token. Others, such as 429 or 503, leave the question
    // open.
    if (result->statusCode == 400 || result->statusCode == 401 || result->statusCode == 403)
        co_return AccessTokenValidationResult::invalid;
    co_return AccessTokenValidationResult::indeterminate;
}

QCoro::Task<RevokeAllOutcome> OAuth2Client::revokeAll(QString accessToken) {
    HTTPRequest request;
    request.method = QStringLiteral("POST");
    request.url = appendingPath(m_config.baseURL, QStringLiteral("api/oauth2/revoke-all"));
    request.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setHeader("Accept", "application/json");
    auto result = co_await m_transport->send(std::move(request));
    if (!result)
        co_return RevokeAllOutcome::failed;
    if (is2xx(result->statusCode))
        co_return RevokeAllOutcome::revoked;
    // Tells a server without this endpoint from a failed attempt, so the caller can choose another
    // way to revoke.
    if (result->statusCode == 404 || result->statusCode == 405)
        co_return RevokeAllOutcome::unsupported;
    co_return RevokeAllOutcome::failed;
}

// Reports no outcome, but the task completes only once the transport has answered or given up. The
// client ID goes in the form, and no Authorization header is set.
QCoro::Task<> OAuth2Client::revoke(QString token, QString hint) {
    HTTPRequest request;
    request.method = QStringLiteral("POST");
    request.url = appendingPath(m_config.baseURL, QStringLiteral("api/oauth2/revoke"));
    request.setHeader("Content-Type", formContentType);
    request.body = formBody({{QStringLiteral("token"), token},
                             {QStringLiteral("client_id"), m_config.clientID},
                             {QStringLiteral("token_type_hint"), hint}});
    co_await m_transport->send(std::move(request)); // RFC 7009: the outcome changes nothing for us
}

QCoro::Task<> OAuth2Client::revokeAccessToken(QString accessToken) {
    return revoke(std::move(accessToken), QStringLiteral("access_token"));
}

QCoro::Task<> OAuth2Client::revokeRefreshToken(QString refreshToken) {
    return revoke(std::move(refreshToken), QStringLiteral("refresh_token"));
}

} // namespace Quenlark
