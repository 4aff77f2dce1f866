#pragma once
// Decoding of the texts the core's observability calls return: the drained
// event array and the metrics object, strictly typed (a missing key or a
// wrong type fails the whole text; integers stay 64-bit, never a double), and
// the JSON texts of event fields. Pure functions, any thread.

#include "diagnostics/DevTelemetryValues.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

struct DrainedEvents {
    std::vector<DevTelemetryEvent> events; // the last `keepLast` of the array, in array order
    std::uint64_t highestSeq = 0;          // over the whole array
    std::size_t total = 0;                 // elements in the array
};

// The drained array: every element is checked, only the last `keepLast` are
// built (the rest could not stay in a buffer of that size). The error
// describes the first fault (text nested deeper than 256 levels included).
std::expected<DrainedEvents, std::string> decodeDrainedEvents(std::string_view text,
                                                              std::size_t keepLast = std::size_t(-1));

// The metrics object as a snapshot captured at `capturedAt`, counters and
// methods sorted by name.
std::expected<DevTelemetrySnapshot, std::string> decodeMetricsSnapshot(std::string_view text, Date capturedAt);

// An event's "fields" value as text: arrays and objects as compact JSON with
// sorted keys, any other value wrapped as {"v": value}; none for null.
std::optional<std::string> fieldsJSONText(const nlohmann::json &fields);

// JSON string escaping of the fields map: tab, line feed, carriage return,
// quotation mark and backslash by their short escapes, other scalars below
// U+0020 as \u00XX (lower-case hex), everything else unchanged.
std::string escapeJSONString(std::string_view text);

// The fields map as a JSON object of strings, keys in ascending order; none
// for an empty map.
std::optional<std::string> fieldsJSON(const std::map<std::string, std::string> &fields);

} // namespace Quenlark
