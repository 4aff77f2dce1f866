/*
 * Turns text into UUIDs and back. Strict UUID text is parsed as it stands and other text is hashed
 * into a stable UUID, so JSON decoding fails only for a value that is not a string.
 */
#include "workspaces/TypedIdentifier.h"

#include "foundation/SHA256.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

bool isStrictUUIDText(QStringView text) {
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Hyphen positions in the 8-4-4-4-12 form, counted from 0.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

QUuid stableUUID(QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    const SHA256Digest digest = SHA256::hash(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    // Keeps the first 16 of the digest's 32 bytes.
    QByteArray bytes(reinterpret_cast<const char *>(digest.data()), 16);
    // Only the high four bits change: 0xAB becomes 0x5B.
    bytes[6] = char((quint8(bytes[6]) & 0x0F) | 0x50); // version 5
    bytes[8] = char((quint8(bytes[8]) & 0x3F) | 0x80); // RFC 4122 variant
    return QUuid::fromRfc4122(bytes);
}

// QUuid writes lower-case digits, hence the conversion.
QString uuidText(const QUuid &uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

nlohmann::json identifierJson(const QUuid &uuid) { return uuidText(uuid).toStdString(); }

std::expected<QUuid, DecodingError> identifierUuidFromJson(const nlohmann::json &value) {
    // The path is empty because none is known here; uuidAt puts in the real one.
    if (!value.is_string())
        return std::unexpected(DecodingError::typeMismatch({}, "String", value.type_name()));
    const QString text = QString::fromStdString(value.get<std::string>());
    return isStrictUUIDText(text) ? QUuid::fromString(text) : stableUUID(text);
}

} // namespace Quenlark
