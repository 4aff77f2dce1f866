#pragma once
// PKCE (RFC 7636) on OpenSSL: the verifier from the system's secure random
// source, its S256 challenge and the verifier rules of section 4.1.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <expected>
#include <functional>

namespace Quenlark {

struct PKCEPair {
    QString verifier;
    QString challenge;
    QString method = QStringLiteral("S256");
    bool operator==(const PKCEPair &) const = default;
};

struct PKCEError {
    enum class Kind { randomGenerationFailed, invalidVerifierLength, invalidVerifierCharacters };
    Kind kind = Kind::randomGenerationFailed;
    std::int32_t status = 0; // random source status, or the verifier's length in UTF-8 bytes
    bool operator==(const PKCEError &) const = default;
    QString description() const;
};

namespace PKCE {

using RandomSource = std::function<std::expected<QByteArray, PKCEError>(int count)>;

// `count` bytes from OpenSSL's RAND_bytes; a failure carries OpenSSL's error code.
std::expected<QByteArray, PKCEError> randomBytes(int count);
// 32 random bytes as the verifier (43 characters), its challenge, "S256".
std::expected<PKCEPair, PKCEError> generate(const RandomSource &random = randomBytes);
// Base64URL of SHA-256 over the verifier's UTF-8 bytes (43 characters); no validation.
QString challenge(const QString &verifier);
// 43 to 128 bytes, each one of A-Z a-z 0-9 - . _ ~
std::expected<void, PKCEError> validateVerifier(const QString &verifier);

} // namespace PKCE
} // namespace Quenlark
