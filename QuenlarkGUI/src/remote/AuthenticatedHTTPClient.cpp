/*
 * Sends HTTP requests under an access token supplied by the token manager. Both send overloads end
 * in the builder form, which hands an attempt function to withValidAccessToken and translates its
 * outcome. An attempt reports three things: a response, an error of its own, or an empty optional
 * meaning that the token was rejected. Statuses other than 401 are returned as ordinary responses,
 * so callers must check statusCode themselves.
 */
#include "remote/AuthenticatedHTTPClient.h"

#include "remote/TokenManager.h"

namespace Quenlark {

QString AuthenticatedHTTPClientError::description() const {
    switch (kind) {
    case Kind::requestBuildFailed:
    case Kind::transport: return message;
    case Kind::authExpired: return QStringLiteral("Your session has expired. Please sign in again.");
    }
    return {};
}

AuthenticatedHTTPClient::AuthenticatedHTTPClient(TokenManager *tokenManager, HTTPTransport *transport)
    : m_tokenManager(tokenManager), m_transport(transport) {}

QCoro::Task<std::expected<AuthenticatedHTTPResponse, AuthenticatedHTTPClientError>>
AuthenticatedHTTPClient::send(HTTPRequest request) {
    // The builder returns a fresh copy on each call, since an attempt adds its header to the
    // request and then moves it away.
    return send(
        RequestBuilder([request]() -> std::expected<HTTPRequest, AuthenticatedHTTPClientError> { return request; }));
}

QCoro::Task<std::expected<AuthenticatedHTTPResponse, AuthenticatedHTTPClientError>>
AuthenticatedHTTPClient::send(RequestBuilder build) {
    using Attempt = std::expected<std::optional<AuthenticatedHTTPResponse>, AuthenticatedHTTPClientError>;
    HTTPTransport *transport = m_transport;
    // Captures by value and stays in this coroutine's frame until the wait below ends, so the
    // captures remain valid while an attempt is suspended.
    std::function<QCoro::Task<Attempt>(QString)> attempt = [build, transport](QString token) -> QCoro::Task<Attempt> {
        auto request = build();
        if (!request)
            co_return std::unexpected(request.error());
        request->setHeader("Authorization", "Bearer " + token.toUtf8());
        auto result = co_await transport->send(std::move(*request));
        // A transport error passes on its raw message; for other kinds the description is used as
        // the text.
        if (!result)
            co_return std::unexpected(AuthenticatedHTTPClientError{AuthenticatedHTTPClientError::Kind::transport,
                                                                   result.error().kind == OAuth2Error::Kind::transport
                                                                       ? result.error().message
                                                                       : result.error().description()});
        if (result->statusCode == 401)
            co_return std::optional<AuthenticatedHTTPResponse>(); // rejected: refresh once and try again
        co_return std::optional<AuthenticatedHTTPResponse>(
            AuthenticatedHTTPResponse{std::move(result->body), result->statusCode, std::move(result->headers)});
    };
    auto outcome =
        co_await m_tokenManager->withValidAccessToken<AuthenticatedHTTPResponse, AuthenticatedHTTPClientError>(attempt);
    if (outcome)
        co_return std::move(*outcome);
    // An error made by an attempt is returned unchanged; whatever else the token manager reports
    // becomes authExpired.
    if (auto *own = std::get_if<AuthenticatedHTTPClientError>(&outcome.error()))
        co_return std::unexpected(*own);
    co_return std::unexpected(AuthenticatedHTTPClientError{AuthenticatedHTTPClientError::Kind::authExpired, {}});
}

} // namespace Quenlark
