#pragma once
// Sends one request to the cloud service with the signed-in user's bearer
// token; a 401 becomes one shared refresh and one retry. No state of its
// own; main thread only.

#include "remote/HTTPTransport.h"

#include <functional>

namespace Quenlark {

class TokenManager;

struct AuthenticatedHTTPResponse {
    QByteArray body;
    int statusCode = 0;
    QMap<QString, QString> headers;
    bool operator==(const AuthenticatedHTTPResponse &) const = default;
};

struct AuthenticatedHTTPClientError {
    enum class Kind { requestBuildFailed, transport, authExpired };
    Kind kind = Kind::transport;
    QString message;
    bool operator==(const AuthenticatedHTTPClientError &) const = default;
    QString description() const;
};

class AuthenticatedHTTPClient {
public:
    // Called once per attempt.
    using RequestBuilder = std::function<std::expected<HTTPRequest, AuthenticatedHTTPClientError>()>;

    AuthenticatedHTTPClient(TokenManager *tokenManager, HTTPTransport *transport);

    QCoro::Task<std::expected<AuthenticatedHTTPResponse, AuthenticatedHTTPClientError>> send(HTTPRequest request);
    QCoro::Task<std::expected<AuthenticatedHTTPResponse, AuthenticatedHTTPClientError>> send(RequestBuilder build);

private:
    TokenManager *m_tokenManager;
    HTTPTransport *m_transport;
};

} // namespace Quenlark
