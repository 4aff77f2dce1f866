#pragma once
// The token set of a signed-in session. Its description shows only the
// tokens' lengths, so it is safe to log.

#include <QDateTime>
#include <QString>

#include <optional>

namespace Quenlark {

struct OAuth2Tokens {
    QString accessToken;
    QString refreshToken;
    std::optional<QDateTime> expiresAt; // absent when the server gave no lifetime
    std::optional<QString> scope;

    bool operator==(const OAuth2Tokens &) const = default;
    // "OAuth2Tokens(access: <redacted 12B>, refresh: <redacted 40B>, expiresAt: 2026-01-01 00:00:00 +0000)"
    QString description() const;
};

} // namespace Quenlark
