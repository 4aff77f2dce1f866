#include "remote/TokenStoreError.h"

namespace Quenlark {

QString TokenStoreError::description() const {
    switch (kind) {
    case Kind::keychainWriteFailed:
        return QStringLiteral("The keyring refused to store the sign-in (status %1).").arg(status);
    case Kind::keychainReadFailed:
        return QStringLiteral("The keyring could not read the sign-in (status %1).").arg(status);
    case Kind::keychainDeleteFailed:
        return QStringLiteral("The keyring refused to remove the sign-in (status %1).").arg(status);
    case Kind::encodingFailed: return QStringLiteral("The sign-in could not be encoded for storage.");
    case Kind::decodingFailed: return QStringLiteral("The stored sign-in could not be read.");
    case Kind::notFound: return QStringLiteral("No stored sign-in was found.");
    }
    return {};
}

} // namespace Quenlark
