/*
 * Converts between bytes and unpadded base64url text by way of the standard alphabet.
 */
#include "remote/Base64URL.h"

#include <openssl/evp.h>

namespace Quenlark::Base64URL {

QString encode(const QByteArray &bytes) {
    // Four characters per started group of three bytes, plus the terminating NUL that
    // EVP_EncodeBlock writes. For 16 bytes that is 24 + 1; without the NUL and the two "=" 22
    // characters remain.
    QByteArray out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                        reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<int>(bytes.size()));
    out.truncate(written);
    out.replace('+', '-').replace('/', '_');
    while (out.endsWith('='))
        out.chop(1);
    return QString::fromLatin1(out);
}

std::optional<QByteArray> decode(const QString &text) {
    QByteArray standard = text.toUtf8();
    standard.replace('-', '+').replace('_', '/');
    // Restores the padding the strict decoder expects: 22 characters gain two "=".
    while (standard.size() % 4 != 0)
        standard.append('=');
    auto decoded = QByteArray::fromBase64Encoding(standard, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace Quenlark::Base64URL
