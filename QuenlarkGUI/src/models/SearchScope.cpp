/*
 * Maps search scopes to their wire texts and back; both directions rest on rawValue, so each
 * spelling is kept in one place.
 */
#include "models/SearchScope.h"

#include "foundation/KeyedContainer.h"

#include <nlohmann/json.hpp>

#include <string>

namespace Quenlark {

namespace SearchScopes {

std::string_view rawValue(SearchScope scope) {
    switch (scope) {
    case SearchScope::code: return "code";
    case SearchScope::issues: return "issues";
    case SearchScope::repos: return "repos";
    }
    // Reached only when the value is none of the three named cases, for example after a cast from
    // an integer.
    return "code";
}

std::optional<SearchScope> fromRawValue(std::string_view text) {
    // A new scope must also be added to allCases, or its text is rejected on reading. The match is
    // case-sensitive: "Code" gives nothing.
    for (SearchScope scope : allCases) {
        if (rawValue(scope) == text)
            return scope;
    }
    return std::nullopt;
}

std::expected<SearchScope, DecodingError> decode(const nlohmann::json &json, const CodingPath &path) {
    auto text = decodeStringValue(json, path);
    if (!text)
        return std::unexpected(std::move(text.error()));
    if (auto scope = fromRawValue(*text))
        return *scope;
    return std::unexpected(
        DecodingError::dataCorrupted(path, "Cannot initialize SearchScope from invalid String value " + *text));
}

nlohmann::json encode(SearchScope scope) { return std::string(rawValue(scope)); }

} // namespace SearchScopes

} // namespace Quenlark
