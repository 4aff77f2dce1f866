#include "SearchResult.h"

#include "UnicodeText.h"

#include <limits>

namespace {

std::string joinLines(const std::vector<std::string> &lines)
{
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            joined.push_back('\n');
        joined.append(lines[i]);
    }
    return joined;
}

bool isBlank(std::string_view text)
{
    return trimmedWhitespaceAndNewlines(text).empty();
}

} // namespace

std::vector<std::string> numberedSnippetLines(std::string_view text, std::optional<std::int64_t> startLine)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (!startLine)
        return lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::int64_t number = 0;
        if (__builtin_add_overflow(*startLine, static_cast<std::int64_t>(i), &number))
            number = std::numeric_limits<std::int64_t>::max();
        lines[i] = "L" + std::to_string(number) + ": " + lines[i];
    }
    return lines;
}

std::optional<std::string> SearchResult::displaySnippet() const
{
    if (snippetRanges) {
        std::vector<std::string> lines;
        for (const SearchSnippetRange &range : *snippetRanges) {
            if (isBlank(range.content))
                continue;
            for (std::string &line : numberedSnippetLines(range.content, range.startLine))
                lines.push_back(std::move(line));
        }
        std::string joined = joinLines(lines);
        if (!isBlank(joined))
            return joined;
    }
    if (!snippet || isBlank(*snippet))
        return std::nullopt;
    if (!lineNumber)
        return snippet;
    return joinLines(numberedSnippetLines(*snippet, lineNumber));
}
