/*
 * Reads loosely typed JSON by trying one representation after another and giving nullopt when none
 * fits. The reads by key go through KeyedContainer, whose strict errors are dropped here, so a
 * type mismatch just leads on to the next attempt. The text helpers at the top decide what counts
 * as blank, and the timestamp, loose-value and identifier readers build on them. The run id search
 * walks a whole payload recursively, including JSON held inside strings, under one depth limit.
 * The key sort at the end is independent of the readers.
 */
#include "foundation/LenientJSON.h"

#include "foundation/DateFormatters.h"
#include "foundation/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace Quenlark {

namespace {

// Kept as a string, not a char, because the dash takes three bytes in UTF-8.
constexpr std::string_view emDash = "\u2014";

} // namespace

std::optional<std::string> normalizedText(const std::optional<std::string_view> &text) {
    if (!text)
        return std::nullopt;
    const std::string_view trimmed = trimmedWhitespaceAndNewlines(*text);
    // The placeholders are compared after trimming and only as the whole text, so " - " is absent
    // while "-5" stays.
    if (trimmed.empty() || trimmed == "-" || trimmed == emDash)
        return std::nullopt;
    // The trimmed view still points into the caller's text; the copy lets the result outlive it.
    return std::string(trimmed);
}

std::optional<std::string> nonEmptyTrimmed(const std::optional<std::string_view> &text) {
    if (!text)
        return std::nullopt;
    const std::string_view trimmed = trimmedWhitespaceAndNewlines(*text);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

namespace {

std::optional<std::int64_t> lenientIntegerFromText(const KeyedContainer &container, std::string_view key) {
    auto text = container.decodeStringIfPresent(key);
    // Three cases end here: an error (the value is not a string), an empty optional (key missing
    // or null) and an empty string.
    if (!text || !*text || (*text)->empty())
        return std::nullopt;
    return decimalIntegerText(**text);
}

// Folds the type-mismatch error and the missing key into one nullopt, which is what lets the
// callers go on to the text read.
std::optional<std::int64_t> readInteger(const KeyedContainer &container, std::string_view key) {
    auto value = container.decodeInt64IfPresent(key);
    if (value && *value)
        return **value;
    return std::nullopt;
}

} // namespace

// A JSON 42 is taken by the first read. The string "42" is a mismatch there and is parsed by the
// second. 4.5 fails both and is absent.
std::optional<std::int64_t> decodeLenientInt64(const KeyedContainer &container, std::string_view key) {
    // The 64-bit and the platform-width reads are one read here.
    if (auto value = readInteger(container, key))
        return value;
    return lenientIntegerFromText(container, key);
}

std::optional<std::int64_t> decodeLenientInt(const KeyedContainer &container, std::string_view key) {
    if (auto value = readInteger(container, key))
        return value;
    return lenientIntegerFromText(container, key);
}

// A value that is not an object makes the container fail, which becomes absent. The container only
// refers to the object, so it is not kept beyond the call.
std::optional<std::int64_t> decodeLenientInt64(const nlohmann::json &object, std::string_view key) {
    auto container = KeyedContainer::make(object);
    return container ? decodeLenientInt64(*container, key) : std::nullopt;
}

std::optional<std::int64_t> decodeLenientInt(const nlohmann::json &object, std::string_view key) {
    auto container = KeyedContainer::make(object);
    return container ? decodeLenientInt(*container, key) : std::nullopt;
}

std::optional<std::int64_t> lenientTimestampMs(const std::optional<std::string_view> &text) {
    const std::optional<std::string> normalized = normalizedText(text);
    if (!normalized)
        return std::nullopt;
    // Integers come first, so an all-digit text is never taken for a date: "2024" gives 2024
    // milliseconds, not a year.
    if (auto integer = decimalIntegerText(*normalized))
        return integer;
    if (auto date = parseISO8601Date(*normalized))
        return millisecondsSince1970(*date);
    return parseRelativeDateMillis(*normalized);
}

// Works on the raw value, since the type decides which rule applies. Null, lists and objects match
// no branch and fall through to absent.
std::optional<bool> decodeLenientBool(const KeyedContainer &container, std::string_view key) {
    const nlohmann::json *value = container.find(key);
    if (!value)
        return std::nullopt;
    if (value->is_boolean())
        return value->get<bool>();
    // Integer reads (platform width, then 64-bit), then any number.
    if (auto integer = decodeInt64Value(*value, {}))
        return *integer != 0;
    // Reached by numbers the integer read refuses: fractions such as 0.5, which gives true, and
    // values beyond the signed 64-bit range.
    if (value->is_number())
        return value->get<double>() != 0.0;
    // Texts are matched against fixed words, not read as numbers: "YES" is true, but "2" is absent
    // although the number 2 is true.
    if (value->is_string()) {
        const std::string lower = lowercased(value->get_ref<const std::string &>());
        if (lower == "true" || lower == "1" || lower == "yes")
            return true;
        if (lower == "false" || lower == "0" || lower == "no")
            return false;
    }
    return std::nullopt;
}

std::optional<bool> decodeLenientBool(const nlohmann::json &object, std::string_view key) {
    auto container = KeyedContainer::make(object);
    return container ? decodeLenientBool(*container, key) : std::nullopt;
}

std::optional<std::string> scalarText(const JSONValue &value) {
    if (const bool *flag = value.asBool())
        return *flag ? "true" : "false";
    if (const double *number = value.asNumber())
        return numberText(*number);
    if (const std::string *text = value.asString())
        return *text;
    return std::nullopt;
}

namespace {

// Tries the members in array order, so the order is their priority. A member holding null, a list
// or an object is passed over: {"pattern": null, "cron": "0 5 * * *"} gives the cron text. An
// empty string is a scalar and ends the search with an empty text.
template <std::size_t N>
std::optional<std::string> memberScalarText(const JSONValue &value, const std::array<std::string_view, N> &members) {
    switch (value.kind()) {
    case JSONValue::Kind::Bool:
    case JSONValue::Kind::Number:
    case JSONValue::Kind::String: return scalarText(value);
    case JSONValue::Kind::Object:
        for (std::string_view member : members) {
            const JSONValue *candidate = value.find(member);
            if (!candidate)
                continue;
            const auto kind = candidate->kind();
            if (kind == JSONValue::Kind::Bool || kind == JSONValue::Kind::Number || kind == JSONValue::Kind::String)
                return scalarText(*candidate);
        }
        return std::nullopt;
    default: return std::nullopt;
    }
}

// Order matters: with both "path" and "file" present, "path" wins. A new name belongs where its
// priority should be.
constexpr std::array<std::string_view, 12> workflowPathMembers = {
    "workflowPath", "workflow_path", "workflowFile", "workflow_file", "entryFile", "entry_file",
    "relativePath", "relative_path", "filePath",     "file_path",     "path",      "file"};

constexpr std::array<std::string_view, 12> cronPatternMembers = {"pattern",
                                                                 "cronPattern",
                                                                 "cron_pattern",
                                                                 "cron",
                                                                 "schedule",
                                                                 "scheduleExpression",
                                                                 "schedule_expression",
                                                                 "cronExpression",
                                                                 "cron_expression",
                                                                 "expression",
                                                                 "expr",
                                                                 "value"};

} // namespace

std::optional<std::string> workflowPathText(const JSONValue &value) {
    return memberScalarText(value, workflowPathMembers);
}

std::optional<std::string> cronPatternText(const JSONValue &value) {
    return memberScalarText(value, cronPatternMembers);
}

// Integers are printed from their own 64-bit type, signed or unsigned, so every digit is kept,
// even above the signed range. Going through double would round large identifiers.
std::optional<std::string> looseStringValue(const nlohmann::json &value) {
    switch (value.type()) {
    case nlohmann::json::value_t::string: return nonEmptyTrimmed(value.get_ref<const std::string &>());
    case nlohmann::json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return numberText(value.get<double>());
    default: return std::nullopt;
    }
}

std::optional<std::string> looseStringValue(const nlohmann::json *value) {
    return value ? looseStringValue(*value) : std::nullopt;
}

// Unlike scalarText, this trims strings, treats blank ones as absent and gives nothing for
// booleans.
std::optional<std::string> looseStringValue(const JSONValue *value) {
    if (!value)
        return std::nullopt;
    if (const std::string *text = value->asString())
        return nonEmptyTrimmed(*text);
    if (const double *number = value->asNumber())
        return numberText(*number);
    return std::nullopt;
}

// Compares texts, not JSON types, so 7 and " 7 " match. Only two present and different identifiers
// give false; a null, boolean or blank side cannot contradict the other.
bool optionalIdentifierMatches(const nlohmann::json *expected, const nlohmann::json *actual) {
    const auto left = looseStringValue(expected);
    const auto right = looseStringValue(actual);
    if (!left || !right)
        return true;
    return *left == *right;
}

namespace {

constexpr std::array<std::string_view, 4> runIdKeys = {"runId", "run_id", "workflowRunId", "workflow_run_id"};
constexpr std::array<std::string_view, 5> nestedKeys = {"event", "data", "block", "payload", "message"};

// Looks at the object's own id keys, then the nested keys, then the rest, and the first hit wins.
// Each step into a member, an element or a parsed string adds one to the depth. For {"data":
// "{\"run_id\": 7}"} the object is depth 0, the string 1 and the parsed object 2, giving "7".
std::optional<std::string> searchRunId(const nlohmann::json &value, int depth) {
    if (depth > JSONValue::maxDepth)
        return std::nullopt;
    if (value.is_object()) {
        for (std::string_view key : runIdKeys) {
            auto it = value.find(key);
            if (it != value.end()) {
                // A null, boolean, blank or structured value does not end the search; the next key
                // is tried. A list or object under such a key is still entered by the last loop.
                if (auto text = looseStringValue(*it))
                    return text;
            }
        }
        for (std::string_view key : nestedKeys) {
            auto it = value.find(key);
            if (it != value.end()) {
                if (auto hit = searchRunId(*it, depth + 1))
                    return hit;
            }
        }
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string &key = it.key();
            // These members were already searched in full above. Entering them again would double
            // the work at each nesting level.
            if (std::find(nestedKeys.begin(), nestedKeys.end(), key) != nestedKeys.end())
                continue;
            if (auto hit = searchRunId(*it, depth + 1))
                return hit;
        }
        return std::nullopt;
    }
    if (value.is_array()) {
        for (const auto &element : value) {
            if (auto hit = searchRunId(element, depth + 1))
                return hit;
        }
        return std::nullopt;
    }
    if (value.is_string()) {
        const std::string_view trimmed = trimmedWhitespaceAndNewlines(value.get_ref<const std::string &>());
        // Only text that starts like an object or a list is parsed, so ordinary strings cost no
        // parse and a string such as "42" is not read as JSON.
        if (trimmed.empty() || (trimmed.front() != '{' && trimmed.front() != '['))
            return std::nullopt;
        // With exceptions turned off, malformed text comes back as a discarded value instead of
        // throwing.
        const nlohmann::json parsed = nlohmann::json::parse(trimmed, nullptr, false);
        if (parsed.is_discarded())
            return std::nullopt;
        return searchRunId(parsed, depth + 1);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> extractRunId(const nlohmann::json &value) { return searchRunId(value, 0); }

std::optional<std::string> extractRunIdFromJSONText(std::string_view text) {
    const std::string_view trimmed = trimmedWhitespaceAndNewlines(text);
    if (trimmed.empty())
        return std::nullopt;
    const nlohmann::json parsed = nlohmann::json::parse(trimmed, nullptr, false);
    // A top-level JSON string is refused here; searchRunId would otherwise unpack it and search
    // its contents.
    if (parsed.is_discarded() || !(parsed.is_object() || parsed.is_array()))
        return std::nullopt;
    return extractRunId(parsed);
}

void sortCanonically(std::vector<std::string> &keys) {
    // Byte order of UTF-8 is code point order; only a text outside ASCII can
    // have an NFC form of its own, so only those are composed (once each).
    const bool allAscii = std::all_of(keys.begin(), keys.end(), [](const std::string &key) {
        // The cast is needed where char is signed: bytes from 0x80 up would be negative there and
        // pass as ASCII.
        return std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    });
    if (allAscii) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    // Pairs compare by the composed form first and by the original bytes on a tie. U+00E9 and "e"
    // followed by U+0301 compose alike, so the latter comes first, as 0x65 is below 0xC3.
    std::vector<std::pair<std::string, std::string>> composed;
    composed.reserve(keys.size());
    for (std::string &key : keys) {
        // Composed in its own statement before the key is moved: inside one call the order of the
        // two arguments is not fixed, and the key could be emptied first.
        std::string nfc = canonicalComposition(key);
        composed.emplace_back(std::move(nfc), std::move(key));
    }
    std::sort(composed.begin(), composed.end());
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = std::move(composed[i].second);
}

} // namespace Quenlark
