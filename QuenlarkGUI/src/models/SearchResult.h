#pragma once

// A hit of the hosted repository's search. The decoder and encoder of these
// records live beside them (engine models II); this file holds their fields
// and the snippet text the search screen shows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SearchSnippetRange {
    std::string content;
    std::optional<std::int64_t> startLine;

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

    // The snippet ranges with their line numbers ("L10: a"), else the snippet
    // (numbered from lineNumber when it has one); absent when there is nothing.
    std::optional<std::string> displaySnippet() const;

    friend bool operator==(const SearchResult &, const SearchResult &) = default;
};

// The text split at every line feed; with a start line s, piece i becomes
// "L<s+i>: <piece>".
std::vector<std::string> numberedSnippetLines(std::string_view text, std::optional<std::int64_t> startLine);
