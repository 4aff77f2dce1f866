#include "remote/TokenManagerError.h"

namespace Quenlark {

QString TokenManagerError::description() const {
    switch (kind) {
    case Kind::refreshFailed: return oauth.description();
    case Kind::persistenceFailed: return store.description();
    case Kind::whitelistDenied: return message;
    case Kind::notSignedIn: return QStringLiteral("Not signed in.");
    }
    return {};
}

} // namespace Quenlark
