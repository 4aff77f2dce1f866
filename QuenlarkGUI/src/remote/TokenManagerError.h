#pragma once
// Failures of the token manager.

#include "remote/OAuth2Error.h"
#include "remote/TokenStoreError.h"

namespace Quenlark {

struct TokenManagerError {
    enum class Kind { refreshFailed, persistenceFailed, whitelistDenied, notSignedIn };
    Kind kind = Kind::notSignedIn;
    OAuth2Error oauth;     // refreshFailed
    TokenStoreError store; // persistenceFailed
    QString message;       // whitelistDenied

    static TokenManagerError refreshFailed(OAuth2Error e) { return {Kind::refreshFailed, std::move(e), {}, {}}; }
    static TokenManagerError persistenceFailed(TokenStoreError e) { return {Kind::persistenceFailed, {}, e, {}}; }
    static TokenManagerError whitelistDenied(QString m) { return {Kind::whitelistDenied, {}, {}, std::move(m)}; }
    static TokenManagerError notSignedIn() { return {}; }

    bool operator==(const TokenManagerError &) const = default;
    QString description() const;
};

} // namespace Quenlark
