/*
 * Lays out fields as length-prefixed text and hashes the finished buffer; the digest depends on
 * the order in which fields are appended.
 */
#include "foundation/Fingerprint.h"

#include "foundation/SHA256.h"

namespace Quenlark {

void appendFingerprintField(std::string_view key, const std::optional<std::string_view> &value, std::string &buffer) {
    buffer += key;
    buffer += '=';
    if (value) {
        buffer += std::to_string(value->size());
        buffer += ':';
        buffer += *value;
    } else {
        // No size is negative, so an absent value stays distinct from an empty one, which gives
        // "0:".
        buffer += "-1:";
    }
    buffer += '\n';
}

std::string fingerprintIdentifier(std::string_view prefix, std::string_view buffer) {
    SHA256 hasher;
    sha256Update(buffer, hasher);
    std::string identifier(prefix);
    identifier += sha256HexString(hasher.finalize());
    return identifier;
}

} // namespace Quenlark
