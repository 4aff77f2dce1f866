#pragma once
// Base64URL (RFC 4648 section 5) without padding, as PKCE and the state value use it.

#include <QByteArray>
#include <QString>

#include <optional>

namespace Quenlark::Base64URL {

// Standard base64 with "+" -> "-", "/" -> "_" and the trailing "=" removed.
QString encode(const QByteArray &bytes);
// The reverse; nothing when the text is not valid base64 once padded.
std::optional<QByteArray> decode(const QString &text);

} // namespace Quenlark::Base64URL
