#pragma once
// JSON reading and writing as the gateway needs it on outside text: parsing
// with top-level scalars allowed and a nesting limit, compact writing that never
// throws on odd strings, and UTF-8 decoding that replaces invalid sequences.

#include "foundation/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace Quenlark {

// Deepest nesting accepted from outside JSON; deeper input is a parse error.
inline constexpr int maxJsonDepth = 256;

// Parses one JSON value (any top-level kind). The error is the reader's text.
std::expected<nlohmann::json, std::string> parseJson(std::string_view text);

// Compact JSON text (no spaces); invalid UTF-8 inside strings is replaced.
std::string writeJson(const nlohmann::json &value);

// Compact JSON text with object keys sorted at every level (nlohmann's objects
// are ordered maps, so this is writeJson).
inline std::string writeSortedJson(const nlohmann::json &value) { return writeJson(value); }

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string utf8Lossy(std::string_view bytes);

// The text without leading and trailing Unicode whitespace and newlines.
std::string trimmed(std::string_view text);

// The text without leading and trailing ASCII white space (space, tab, CR, LF,
// vertical tab, form feed).
std::string asciiTrimmed(std::string_view text);

// The text with ASCII capitals made small; every other byte as it is.
std::string asciiLowered(std::string_view text);

} // namespace Quenlark
