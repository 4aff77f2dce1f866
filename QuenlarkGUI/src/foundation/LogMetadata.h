#pragma once
// Log metadata: the text map of a log entry, its cleaning before it leaves a
// log call (credential-like keys redacted, control characters escaped, long
// values cut) and its one-line "key=value" form for the system log and screens.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

// Keys sort by byte order, which for UTF-8 is Unicode scalar order.
using LogMetadata = std::map<std::string, std::string>;

// Values longer than this many user-perceived characters are cut.
inline constexpr std::size_t logMetadataValueLimit = 500;
inline constexpr std::string_view redactedLogValue = "[redacted]";
inline constexpr std::string_view truncatedLogSuffix = "...(truncated)";

// True when a metadata key names a credential (after trimming, lower-casing and
// turning "_" into "-").
bool isCredentialLogKey(std::string_view key);

// The cleaned metadata: keys trimmed (blank keys dropped), credential values
// "[redacted]", line feeds, carriage returns and tabs escaped, values over 500
// characters cut. Absent when nothing is left.
std::optional<LogMetadata> redactLogMetadata(const std::optional<LogMetadata> &metadata);

// "a=1 b=2": pairs sorted by key, joined by single spaces, nothing quoted.
// Absent for no or empty metadata.
std::optional<std::string> formatLogMetadata(const std::optional<LogMetadata> &metadata);

} // namespace Quenlark
