#include "foundation/LogMetadata.h"

#include "foundation/UnicodeText.h"

#include <array>

namespace Quenlark {

namespace {

constexpr std::array<std::string_view, 9> exactCredentialKeys = {
    "api-key", "apikey", "authorization", "bearer", "cookie", "password", "private-key", "secret", "token"};

// The design's eleven texts plus those that also name secrets on this system
// (PKCE verifiers, credentials, passwd files, JWTs).
constexpr std::array<std::string_view, 15> credentialSubstrings = {
    "authorization", "api-key", "apikey",        "access-token",  "auth-token", "bearer", "cookie", "password",
    "private-key",   "secret",  "session-token", "code-verifier", "credential", "passwd", "jwt"};

std::string normalizedLogKey(std::string_view trimmedKey) {
    std::string key = lowercased(trimmedKey);
    for (char &c : key) {
        if (c == '_')
            c = '-';
    }
    return key;
}

bool isCredentialNormalizedKey(std::string_view key) {
    for (std::string_view exact : exactCredentialKeys) {
        if (key == exact)
            return true;
    }
    if (key.ends_with("-token"))
        return true;
    for (std::string_view part : credentialSubstrings) {
        if (key.find(part) != std::string_view::npos)
            return true;
    }
    return false;
}

std::string escapedLogValue(std::string_view value) {
    std::string result;
    result.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        case '\t': result += "\\t"; break;
        default: result += c; break;
        }
    }
    return result;
}

} // namespace

bool isCredentialLogKey(std::string_view key) {
    return isCredentialNormalizedKey(normalizedLogKey(trimmedWhitespaceAndNewlines(key)));
}

std::optional<LogMetadata> redactLogMetadata(const std::optional<LogMetadata> &metadata) {
    if (!metadata || metadata->empty())
        return std::nullopt;
    LogMetadata cleaned;
    for (const auto &[key, value] : *metadata) {
        const std::string_view trimmedKey = trimmedWhitespaceAndNewlines(key);
        if (trimmedKey.empty())
            continue;
        if (isCredentialNormalizedKey(normalizedLogKey(trimmedKey))) {
            cleaned.insert_or_assign(std::string(trimmedKey), std::string(redactedLogValue));
            continue;
        }
        std::string escaped = escapedLogValue(value);
        const GraphemePrefix prefix = graphemePrefix(escaped, logMetadataValueLimit);
        if (prefix.truncated) {
            std::string cut(prefix.prefix);
            cut += truncatedLogSuffix;
            escaped = std::move(cut);
        }
        cleaned.insert_or_assign(std::string(trimmedKey), std::move(escaped));
    }
    if (cleaned.empty())
        return std::nullopt;
    return cleaned;
}

std::optional<std::string> formatLogMetadata(const std::optional<LogMetadata> &metadata) {
    if (!metadata || metadata->empty())
        return std::nullopt;
    std::string text;
    for (const auto &[key, value] : *metadata) {
        if (!text.empty())
            text += ' ';
        text += key;
        text += '=';
        text += value;
    }
    return text;
}

} // namespace Quenlark
