#pragma once
// The engine version texts: reading the version probe's reply and comparing
// versions against the minimum the application supports. Any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

// The oldest engine version the application supports.
inline constexpr std::string_view minimumOrchestratorVersion = "0.16.0";

// The trimmed text when it starts with a decimal digit and is not "unknown";
// anything after the number is kept.
std::optional<std::string> parseOrchestratorVersionText(std::string_view text);

// Three integers from "v1.2.3-pre+build" style texts; missing parts are 0.
std::optional<std::array<std::int64_t, 3>> parseVersionComponents(std::string_view text);

// True when the version is at least the minimum, or either does not parse.
bool versionMeetsMinimum(std::string_view version, std::string_view minimum);

} // namespace Quenlark
