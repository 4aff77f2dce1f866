/*
 * Reads and writes search hits and builds the text shown for them. The display text comes from the
 * snippet ranges when they hold anything visible, and otherwise from the single snippet. Both
 * ways, and formatSnippetLines too, go through numberedSnippetLines, so a change to the line
 * labels there reaches all of them.
 */
#include "models/SearchResult.h"

#include "foundation/UnicodeText.h"
#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace Quenlark {

namespace {

// The separator goes before each piece but the first, so no line feed is added at the end. This
// exactly undoes the split made by numberedSnippetLines when no numbers are added.
std::string joinLines(const std::vector<std::string> &lines) {
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            joined.push_back('\n');
        joined.append(lines[i]);
    }
    return joined;
}

bool isBlank(std::string_view text) { return trimmedWhitespaceAndNewlines(text).empty(); }

} // namespace

std::vector<std::string> numberedSnippetLines(std::string_view text, std::optional<std::int64_t> startLine) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        // The piece after the last line feed is added even when it is empty: "a", a line feed, "b"
        // and a line feed give three lines. Empty text gives one empty line, so the result always
        // has at least one entry.
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (!startLine)
        return lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::int64_t number = 0;
        // With a start line of 10, the piece at i = 1 is labelled "L11: ". Signed overflow would
        // be undefined behaviour, so a sum past the 64-bit range is replaced by the largest value.
        if (__builtin_add_overflow(*startLine, static_cast<std::int64_t>(i), &number))
            number = std::numeric_limits<std::int64_t>::max();
        lines[i] = "L" + std::to_string(number) + ": " + lines[i];
    }
    return lines;
}

std::optional<std::string> SearchResult::displaySnippet() const {
    if (snippetRanges) {
        std::vector<std::string> lines;
        for (const SearchSnippetRange &range : *snippetRanges) {
            // A blank range is dropped whole, otherwise it would leave a bare label such as "L10:
            // ". Blank lines inside a range that has other text are kept.
            if (isBlank(range.content))
                continue;
            // The loop keeps the returned vector alive until it ends, so its strings can be moved
            // out instead of copied.
            for (std::string &line : numberedSnippetLines(range.content, range.startLine))
                lines.push_back(std::move(line));
        }
        std::string joined = joinLines(lines);
        // This is blank when the list was empty or held only blank ranges; the single snippet
        // below then gets its turn.
        if (!isBlank(joined))
            return joined;
    }
    if (!snippet || isBlank(*snippet))
        return std::nullopt;
    // Without a line number the snippet is returned as stored, with its outer white space.
    if (!lineNumber)
        return snippet;
    return joinLines(numberedSnippetLines(*snippet, lineNumber));
}

// An absent start line is what turns numbering off, so startLine has no effect when unnumbered is
// set.
std::vector<std::string> formatSnippetLines(std::string_view text, std::int64_t startLine, bool unnumbered) {
    return numberedSnippetLines(text, unnumbered ? std::nullopt : std::optional<std::int64_t>(startLine));
}

std::expected<SearchSnippetRange, DecodingError> SearchSnippetRange::decode(const nlohmann::json &json,
                                                                            const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    SearchSnippetRange range;
    QLK_TRY_ASSIGN(range.content, c.decodeString("content"));
    // A range without a start line is still valid; displaySnippet then shows its lines without
    // labels.
    QLK_TRY_ASSIGN(range.startLine, c.decodeIntIfPresent("startLine"));
    return range;
}

nlohmann::json SearchSnippetRange::encode() const {
    nlohmann::json out = {{"content", content}};
    putIfPresent(out, "startLine", startLine);
    return out;
}

std::expected<SearchResult, DecodingError> SearchResult::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    SearchResult result;
    QLK_TRY_ASSIGN(result.id, c.decodeString("id"));
    QLK_TRY_ASSIGN(result.title, c.decodeString("title"));
    QLK_TRY_ASSIGN(result.description, c.decodeStringIfPresent("description"));
    QLK_TRY_ASSIGN(result.snippet, c.decodeStringIfPresent("snippet"));
    QLK_TRY_ASSIGN(result.filePath, c.decodeStringIfPresent("filePath"));
    QLK_TRY_ASSIGN(result.lineNumber, c.decodeIntIfPresent("lineNumber"));
    QLK_TRY_ASSIGN(result.kind, c.decodeStringIfPresent("kind"));
    QLK_TRY_ASSIGN(result.snippetRanges, decodeModelListIfPresent<SearchSnippetRange>(c, "snippetRanges"));
    return result;
}

nlohmann::json SearchResult::encode() const {
    nlohmann::json out = {{"id", id}, {"title", title}};
    putIfPresent(out, "description", description);
    putIfPresent(out, "snippet", snippet);
    putIfPresent(out, "filePath", filePath);
    putIfPresent(out, "lineNumber", lineNumber);
    putIfPresent(out, "kind", kind);
    // The test is on presence, not on size, so an empty list still gets its key.
    if (snippetRanges)
        out["snippetRanges"] = encodeModelList(*snippetRanges);
    return out;
}

} // namespace Quenlark
