#pragma once
// LogEntry: one immutable log record and its JSON-lines form: keys "id" (upper-
// case canonical UUID), "timestamp" (ISO-8601 UTC, whole seconds, "Z"),
// "level", "category", "message" and "metadata" (left out when none).

#include "foundation/DateFormatters.h"
#include "foundation/LogCategory.h"
#include "foundation/LogLevel.h"
#include "foundation/LogMetadata.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

struct LogEntry {
    std::string id;
    Date timestamp;
    LogLevel level = LogLevel::info;
    LogCategory category = LogCategory::network;
    std::string message;
    std::optional<LogMetadata> metadata;

    // A new entry: new random id, the current time, metadata as given.
    static LogEntry make(LogLevel level, LogCategory category, std::string message,
                         std::optional<LogMetadata> metadata);

    nlohmann::json toJson() const;
    // The JSON form on one line, without the line feed.
    std::string jsonLine() const;

    // Reads an entry; keys in any order, unknown keys ignored, missing or null
    // "metadata" as none. Absent when another key is missing or "id", "level",
    // "category" or "timestamp" does not parse.
    static std::optional<LogEntry> fromJson(const nlohmann::json &json);
    static std::optional<LogEntry> fromJSONLine(std::string_view line);

    friend bool operator==(const LogEntry &, const LogEntry &) = default;
};

// A new random (version 4) UUID in canonical upper-case form.
std::string makeUUIDString();
// The canonical upper-case form of a UUID text (either case); absent when the
// text is not 8-4-4-4-12 hexadecimal digits.
std::optional<std::string> canonicalUUIDString(std::string_view text);

} // namespace Quenlark
