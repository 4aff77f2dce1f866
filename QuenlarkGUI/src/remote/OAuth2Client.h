#pragma once
// The OAuth 2 client of the cloud sign-in: the authorize URL, the code
// exchange, the refresh, the access-token check and the revocations, each
// HTTP outcome turned into a typed result or an OAuth2Error. Stateless apart
// from its configuration and transport; main thread only (as its transport).

#include "remote/HTTPTransport.h"
#include "remote/OAuth2Tokens.h"
#include "remote/PKCE.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace Quenlark {

struct OAuth2ClientConfig {
    QUrl baseURL;
    QString clientID;
    QString redirectURI;
    QStringList scopes;
    std::optional<QString> audience;
    bool operator==(const OAuth2ClientConfig &) const = default;
};

enum class AccessTokenValidationResult { valid, invalid, indeterminate };
enum class RevokeAllOutcome { revoked, unsupported, failed };

// `base` with `path` appended as path components ("api/oauth2/token").
QUrl appendingPath(const QUrl &base, const QString &path);
// "a=b&c=d", names and values percent-encoded except the unreserved
// characters of RFC 3986, so a "+" in a token arrives as a "+".
QByteArray formBody(const QList<QPair<QString, QString>> &pairs);

class OAuth2Client {
public:
    using Clock = std::function<QDateTime()>;
    OAuth2Client(OAuth2ClientConfig config, HTTPTransport *transport, Clock clock = {});

    const OAuth2ClientConfig &config() const { return m_config; }
    HTTPTransport *transport() const { return m_transport; }

    // The browser URL of a sign-in; `redirectURI` replaces the configured one
    // (a loopback redirect knows its port only once its server listens).
    QUrl authorizeURL(const PKCEPair &pair, const QString &state,
                      const std::optional<QString> &redirectURI = std::nullopt) const;
    QCoro::Task<std::expected<OAuth2Tokens, OAuth2Error>>
    exchangeCode(QString code, QString verifier, std::optional<QString> redirectURI = std::nullopt);
    QCoro::Task<std::expected<OAuth2Tokens, OAuth2Error>> refresh(QString refreshToken);
    QCoro::Task<AccessTokenValidationResult> validateAccessToken(QString accessToken);
    QCoro::Task<RevokeAllOutcome> revokeAll(QString accessToken);
    QCoro::Task<> revokeAccessToken(QString accessToken);
    QCoro::Task<> revokeRefreshToken(QString refreshToken);

    // The mapping of a token endpoint answer (exposed for tests).
    std::expected<OAuth2Tokens, OAuth2Error> mapTokenResponse(const HTTPTransportResult &result) const;

private:
    QCoro::Task<std::expected<OAuth2Tokens, OAuth2Error>> tokenRequest(QList<QPair<QString, QString>> form);
    QCoro::Task<> revoke(QString token, QString hint);

    OAuth2ClientConfig m_config;
    HTTPTransport *m_transport;
    Clock m_clock;
};

} // namespace Quenlark
