#pragma once

// A hit of the hosted repository's search with its optional snippet ranges,
// and the snippet text the search screen shows. Every key is read strictly
// (a value of the wrong JSON type fails); null counts as absent for the
// optional fields. Identity: id.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

struct SearchSnippetRange {
    std::string content;
    std::optional<std::int64_t> startLine;

    static std::expected<SearchSnippetRange, DecodingError> decode(const nlohmann::json &json,
                                                                   const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const SearchSnippetRange &, const SearchSnippetRange &) = default;
};

struct SearchResult {
    std::string id;
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> snippet;
    std::optional<std::string> filePath;
    std::optional<std::int64_t> lineNumber;
    std::optional<std::string> kind;
    std::optional<std::vector<SearchSnippetRange>> snippetRanges;

    static std::expected<SearchResult, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    // The snippet ranges with their line numbers ("L10: a"), else the snippet
    // (numbered from lineNumber when it has one); absent when there is nothing.
    std::optional<std::string> displaySnippet() const;

    friend bool operator==(const SearchResult &, const SearchResult &) = default;
};

// The text split at every line feed; with a start line s, piece i becomes
// "L<s+i>: <piece>".
std::vector<std::string> numberedSnippetLines(std::string_view text, std::optional<std::int64_t> startLine);

// The display lines of a snippet: the text split at every line feed; unless
// `unnumbered`, piece i becomes "L<startLine+i>: <piece>".
std::vector<std::string> formatSnippetLines(std::string_view text, std::int64_t startLine, bool unnumbered);

} // namespace Quenlark
