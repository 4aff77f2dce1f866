/*
 * Renders a token set as one line of text; the scope is left out.
 */
#include "remote/OAuth2Tokens.h"

#include <QTimeZone>

namespace Quenlark {

QString OAuth2Tokens::description() const {
    // Converted to UTC first, because the "+0000" suffix is fixed text.
    const QString expiry =
        expiresAt ? expiresAt->toTimeZone(QTimeZone::utc()).toString(u"yyyy-MM-dd HH:mm:ss") + QStringLiteral(" +0000")
                  : QStringLiteral("nil");
    return QStringLiteral("OAuth2Tokens(access: <redacted %1B>, refresh: <redacted %2B>, expiresAt: %3)")
        .arg(accessToken.size())
        .arg(refreshToken.size())
        .arg(expiry);
}

} // namespace Quenlark
