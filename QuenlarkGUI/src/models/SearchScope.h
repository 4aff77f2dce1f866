#pragma once

// What the hosted repository's search looks through, written on the wire as
// "code", "issues" and "repos". Reading accepts exactly these three texts.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <expected>
#include <optional>
#include <string_view>

namespace Quenlark {

enum class SearchScope { code, issues, repos };

namespace SearchScopes {

inline constexpr std::array<SearchScope, 3> allCases = {SearchScope::code, SearchScope::issues, SearchScope::repos};

std::string_view rawValue(SearchScope scope);
std::optional<SearchScope> fromRawValue(std::string_view text);
std::expected<SearchScope, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
nlohmann::json encode(SearchScope scope);

} // namespace SearchScopes

} // namespace Quenlark
