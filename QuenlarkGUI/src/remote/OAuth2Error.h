#pragma once
// Failures of the OAuth 2 client and of the HTTP transport under it.

#include <QString>

namespace Quenlark {

struct OAuth2Error {
    enum class Kind { invalidGrant, whitelistDenied, badStatus, transport, unauthorized, invalidResponse };
    Kind kind = Kind::invalidResponse;
    int status = 0;  // badStatus only
    QString message; // invalidGrant, whitelistDenied, transport: the text; badStatus: up to 256 body bytes

    static OAuth2Error invalidGrant(QString m) { return {Kind::invalidGrant, 0, std::move(m)}; }
    static OAuth2Error whitelistDenied(QString m) { return {Kind::whitelistDenied, 0, std::move(m)}; }
    static OAuth2Error badStatus(int s, QString body) { return {Kind::badStatus, s, std::move(body)}; }
    static OAuth2Error transport(QString m) { return {Kind::transport, 0, std::move(m)}; }
    static OAuth2Error unauthorized() { return {Kind::unauthorized, 0, {}}; }
    static OAuth2Error invalidResponse() { return {Kind::invalidResponse, 0, {}}; }

    bool operator==(const OAuth2Error &) const = default;
    // The user-facing text (the same as authErrorMessage).
    QString description() const;
};

} // namespace Quenlark
