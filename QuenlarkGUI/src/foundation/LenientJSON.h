#pragma once
// The lenient readers with which the engine model types read replies whose
// fields come under different keys and types. None of them ever fails: a
// missing key, JSON null, a value of the wrong type and a text that does not
// parse all give "absent". Integers in text use the one syntax of
// decimalIntegerText (optional sign, ASCII digits, signed 64-bit range).
// Times are signed 64-bit milliseconds since 1970-01-01T00:00:00Z.

#include "foundation/JSONValue.h"
#include "foundation/KeyedContainer.h"
#include "foundation/NumberText.h"

#include <nlohmann/json_fwd.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

// --- Texts -------------------------------------------------------------------

// Trimmed of whitespace and newlines; absent when the result is empty, "-" or
// an em dash.
std::optional<std::string> normalizedText(const std::optional<std::string_view> &text);
// The same reader under its other name in the decoders.
inline std::optional<std::string> lenientText(const std::optional<std::string_view> &text) {
    return normalizedText(text);
}

// Trimmed of whitespace and newlines; absent when empty (keeps "-" and an em dash).
std::optional<std::string> nonEmptyTrimmed(const std::optional<std::string_view> &text);
inline std::optional<std::string> trimmedNonEmpty(const std::optional<std::string_view> &text) {
    return nonEmptyTrimmed(text);
}

// --- Integers and times ------------------------------------------------------

// One key as a signed 64-bit integer: a JSON integer (integral numbers within
// range), else a text holding a decimal integer (untrimmed).
std::optional<std::int64_t> decodeLenientInt64(const KeyedContainer &container, std::string_view key);
// The same with the platform-integer read first; on this platform both reads
// are 64-bit, so the result is the same.
std::optional<std::int64_t> decodeLenientInt(const KeyedContainer &container, std::string_view key);
// Overloads on a raw JSON object (anything else gives absent).
std::optional<std::int64_t> decodeLenientInt64(const nlohmann::json &object, std::string_view key);
std::optional<std::int64_t> decodeLenientInt(const nlohmann::json &object, std::string_view key);

// Milliseconds from a text: a decimal integer as milliseconds unchanged, else an
// ISO-8601 date-time, else a relative text ("now", "5 minutes ago") against the
// current time.
std::optional<std::int64_t> lenientTimestampMs(const std::optional<std::string_view> &text);
inline std::optional<std::int64_t> parseTimestampMs(const std::optional<std::string_view> &text) {
    return lenientTimestampMs(text);
}

// --- Booleans and scalar texts -----------------------------------------------

// One key as yes/no: a JSON boolean; a number, true when non-zero; a text,
// lower-cased but not trimmed: "true", "1", "yes" / "false", "0", "no".
std::optional<bool> decodeLenientBool(const KeyedContainer &container, std::string_view key);
std::optional<bool> decodeLenientBool(const nlohmann::json &object, std::string_view key);

// The text of a scalar: "true"/"false"; integral numbers in the signed 64-bit
// range as integer digits, other numbers in shortest form (2.5, 1e-05, 1e+20);
// a string unchanged. Arrays, objects and null give absent.
std::optional<std::string> scalarText(const JSONValue &value);
inline std::optional<std::string> jsonScalarText(const JSONValue &value) { return scalarText(value); }

// scalarText of a scalar; for an object, of the first workflow-path member
// holding a scalar ("workflowPath", "workflow_path", "workflowFile", ...).
std::optional<std::string> workflowPathText(const JSONValue &value);
// The same with the cron-pattern members ("pattern", "cronPattern", ...).
std::optional<std::string> cronPatternText(const JSONValue &value);

// --- Loose values of untyped JSON ---------------------------------------------

// Text of an untyped value: a string trimmed (absent when empty); an integer
// as decimal digits; a fractional number in shortest form (1.5); an integral
// float as integer digits (3.0 gives "3"). Null, booleans, lists and maps give
// absent, and so does a null pointer.
std::optional<std::string> looseStringValue(const nlohmann::json *value);
std::optional<std::string> looseStringValue(const nlohmann::json &value);
std::optional<std::string> looseStringValue(const JSONValue *value);

// True when either side is absent (by looseStringValue), else whether the two
// texts are equal.
bool optionalIdentifierMatches(const nlohmann::json *expected, const nlohmann::json *actual);

// Searches a JSON payload depth first for a run identifier ("runId", "run_id",
// "workflowRunId", "workflow_run_id"; then the members "event", "data",
// "block", "payload", "message"; then the others; JSON texts inside strings
// are parsed and searched). Stops at depth 256.
std::optional<std::string> extractRunId(const nlohmann::json &value);
// The same on JSON text whose top level is an object or a list.
std::optional<std::string> extractRunIdFromJSONText(std::string_view text);

// Sorts texts by their Unicode code points after canonical composition (NFC),
// no locale rules ("Z" before "a"); texts of equal NFC form keep byte order.
void sortCanonically(std::vector<std::string> &keys);

// The keys of a map, in ascending order by sortCanonically.
template <typename Map> std::vector<std::string> sortedKeys(const Map &map) {
    std::vector<std::string> keys;
    keys.reserve(map.size());
    for (const auto &entry : map)
        keys.emplace_back(entry.first);
    sortCanonically(keys);
    return keys;
}

} // namespace Quenlark
