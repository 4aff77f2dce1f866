/*
 * Creates the PKCE verifier and challenge for a sign-in and checks verifiers against the allowed
 * length and characters. Random bytes come through a replaceable source, and a failure there ends
 * generation with its error. Generated verifiers are not run through the check.
 */
#include "remote/PKCE.h"

#include "remote/Base64URL.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace Quenlark {

QString PKCEError::description() const {
    switch (kind) {
    case Kind::randomGenerationFailed:
        return QStringLiteral("The secure random source failed (status %1).").arg(status);
    case Kind::invalidVerifierLength:
        return QStringLiteral("The PKCE verifier has %1 bytes; 43 to 128 are allowed.").arg(status);
    case Kind::invalidVerifierCharacters: return QStringLiteral("The PKCE verifier holds characters it may not hold.");
    }
    return {};
}

namespace PKCE {

std::expected<QByteArray, PKCEError> randomBytes(int count) {
    QByteArray bytes(count, '\0');
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1) {
        // Takes the oldest entry off OpenSSL's error queue, narrowed to the 32-bit status.
        const auto code = static_cast<std::int32_t>(ERR_get_error());
        return std::unexpected(PKCEError{PKCEError::Kind::randomGenerationFailed, code});
    }
    return bytes;
}

std::expected<PKCEPair, PKCEError> generate(const RandomSource &random) {
    // 32 bytes are 256 bits; at 6 bits per character that makes 43 characters, exactly the minimum
    // length allowed.
    auto bytes = random(32);
    if (!bytes)
        return std::unexpected(bytes.error());
    PKCEPair pair;
    pair.verifier = Base64URL::encode(*bytes);
    pair.challenge = challenge(pair.verifier);
    return pair;
}

QString challenge(const QString &verifier) {
    const QByteArray input = verifier.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.constData(), static_cast<size_t>(input.size()), digest, &length, EVP_sha256(), nullptr);
    // The raw digest is encoded, 32 bytes for SHA-256, and not its hex text, as S256 requires.
    return Base64URL::encode(QByteArray(reinterpret_cast<const char *>(digest), static_cast<int>(length)));
}

std::expected<void, PKCEError> validateVerifier(const QString &verifier) {
    const QByteArray bytes = verifier.toUtf8();
    // Length is checked first, so a 42-byte verifier with bad characters reports its length, with
    // status 42.
    if (bytes.size() < 43 || bytes.size() > 128)
        return std::unexpected(
            PKCEError{PKCEError::Kind::invalidVerifierLength, static_cast<std::int32_t>(bytes.size())});
    for (const char c : bytes) {
        // Bytes of a non-ASCII character fall outside these ranges, whether char is signed or not.
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '.' || c == '_' || c == '~';
        if (!allowed)
            return std::unexpected(PKCEError{PKCEError::Kind::invalidVerifierCharacters, 0});
    }
    return {};
}

} // namespace PKCE
} // namespace Quenlark
