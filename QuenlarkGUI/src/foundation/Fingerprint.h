#pragma once
// Fingerprints: the byte layout from which models without an identifier derive
// a stable one. A fingerprint starts with a versioned header line of the model
// and goes on with length-prefixed fields; the identifier is a prefix followed
// by the SHA-256 of the buffer in lower-case hexadecimal.

#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

// Appends `key`, "=", then for a value its UTF-8 byte count in decimal, ":" and
// its bytes, for no value "-1:", and finally a line feed.
void appendFingerprintField(std::string_view key, const std::optional<std::string_view> &value, std::string &buffer);

// `prefix` followed by the 64 hexadecimal digits of the buffer's SHA-256.
std::string fingerprintIdentifier(std::string_view prefix, std::string_view buffer);

} // namespace Quenlark
