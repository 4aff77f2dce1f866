/*
 * Creates log entries and converts them to and from single-line JSON. A new entry gets a random id
 * and the current time, and is written by building a JSON object and dumping it compactly. Reading
 * goes the other way, from line to JSON value to entry, and is all or nothing: one bad field
 * rejects the record. The level and category texts come from the same tables in both directions.
 */
#include "foundation/LogEntry.h"

#include <nlohmann/json.hpp>

#include <random>

namespace Quenlark {

std::string makeUUIDString() {
    // Entry ids need uniqueness, not secrecy: a per-thread generator seeded
    // from the system's random source keeps the log call cheap.
    thread_local std::mt19937_64 generator([] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }());
    std::uint64_t high = generator();
    std::uint64_t low = generator();
    // Clears bits 12 to 15 and sets them to 4, which print as the first digit of the third group.
    // The next line forces the top two bits to binary 10, so the fourth group starts with 8, 9, A
    // or B.
    high = (high & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL; // version 4
    low = (low & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;   // RFC 4122 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    // Prefilled with dashes, so the loop only has to step over their places.
    std::string text(36, '-');
    std::size_t position = 0;
    for (int i = 0; i < 32; ++i) {
        // The position counts characters while i counts hex digits: after eight digits it is 8, a
        // dash place, and moves on to 9.
        if (position == 8 || position == 13 || position == 18 || position == 23)
            ++position;
        const std::uint64_t word = i < 16 ? high : low;
        // Takes the highest digit first: i = 0 and i = 16 shift by 60, i = 15 and i = 31 by 0.
        const int shift = 60 - 4 * (i % 16);
        text[position++] = digits[(word >> shift) & 0xF];
    }
    return text;
}

// Checks the shape only; any version and variant digits pass. Raising letters to upper case lets
// equal ids compare equal as strings.
std::optional<std::string> canonicalUUIDString(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    std::string result(text);
    for (std::size_t i = 0; i < result.size(); ++i) {
        char &c = result[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return std::nullopt;
            continue;
        }
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return std::nullopt;
    }
    return result;
}

LogEntry LogEntry::make(LogLevel level, LogCategory category, std::string message,
                        std::optional<LogMetadata> metadata) {
    return LogEntry{makeUUIDString(), currentDate(), level, category, std::move(message), std::move(metadata)};
}

nlohmann::json LogEntry::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["id"] = id;
    json["timestamp"] = DateFormatters::iso8601Formatter().string(timestamp);
    json["level"] = logLevelText(level);
    json["category"] = logCategoryText(category);
    json["message"] = message;
    // An empty map is still written, as {}, and so stays distinct from no metadata when read back.
    if (metadata)
        json["metadata"] = *metadata;
    return json;
}

// Line feeds inside the message are escaped by the dump, so an entry never spans two lines.
std::string LogEntry::jsonLine() const {
    // Invalid UTF-8 in a message becomes U+FFFD rather than losing the entry.
    return toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<LogEntry> LogEntry::fromJson(const nlohmann::json &json) {
    if (!json.is_object())
        return std::nullopt;
    // Returns a pointer into the JSON value, not a copy, and null for a missing key or a
    // non-string.
    auto text = [&json](const char *key) -> const std::string * {
        auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return nullptr;
        return &it->get_ref<const std::string &>();
    };
    const std::string *idText = text("id");
    const std::string *timestampText = text("timestamp");
    const std::string *levelText = text("level");
    const std::string *categoryText = text("category");
    const std::string *messageText = text("message");
    if (!idText || !timestampText || !levelText || !categoryText || !messageText)
        return std::nullopt;
    auto id = canonicalUUIDString(*idText);
    auto timestamp = DateFormatters::iso8601Formatter().date(*timestampText);
    auto level = parseLogLevel(*levelText);
    auto category = parseLogCategory(*categoryText);
    if (!id || !timestamp || !level || !category)
        return std::nullopt;
    std::optional<LogMetadata> metadata;
    auto it = json.find("metadata");
    if (it != json.end() && !it->is_null()) {
        if (!it->is_object())
            return std::nullopt;
        LogMetadata values;
        for (const auto &[key, value] : it->items()) {
            // Values are not converted: a single number or null among them rejects the entry.
            if (!value.is_string())
                return std::nullopt;
            values.emplace(key, value.get<std::string>());
        }
        metadata = std::move(values);
    }
    return LogEntry{std::move(*id), *timestamp, *level, *category, *messageText, std::move(metadata)};
}

std::optional<LogEntry> LogEntry::fromJSONLine(std::string_view line) {
    // An empty or cut-off line parses as discarded and gives nullopt without throwing.
    const nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return fromJson(json);
}

} // namespace Quenlark
