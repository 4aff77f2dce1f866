/*
 * Turns each failure kind into the text shown to the user.
 */
#include "remote/OAuth2Error.h"

namespace Quenlark {

QString OAuth2Error::description() const {
    switch (kind) {
    case Kind::invalidGrant: return QStringLiteral("Sign-in rejected: ") + message;
    case Kind::whitelistDenied: return message;
    // The body excerpt in `message` is left out of this text; only the status is shown.
    case Kind::badStatus: return QStringLiteral("Server returned status %1.").arg(status);
    case Kind::transport: return QStringLiteral("Network error: ") + message;
    case Kind::unauthorized: return QStringLiteral("Authentication failed. Please try again.");
    case Kind::invalidResponse: return QStringLiteral("Server returned an unexpected response.");
    }
    // Reached only if `kind` holds no listed value.
    return {};
}

} // namespace Quenlark
