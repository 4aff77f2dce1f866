#pragma once
// Hand-written character scanners that colour TypeScript/JavaScript (with or
// without JSX tags), Markdown and MDX. They never fail and report no errors:
// they colour what they recognise. Ranges are in UTF-16 code units of the
// whole text; each scanner takes the location of its piece in that text, so
// a line or a brace expression yields ranges of the whole. A character is a
// code point (a surrogate pair counts once). Pure; any thread.

#include "editor/SourceCodeLanguage.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace Quenlark {

enum class SyntaxKind { keyword, string, comment, function, number, type, property, punctuation, heading };

struct SyntaxSpan {
    std::size_t location = 0;
    std::size_t length = 0;
    SyntaxKind kind = SyntaxKind::keyword;
    bool operator==(const SyntaxSpan &) const = default;
};

using SyntaxSpans = std::vector<SyntaxSpan>;

// The spans of a whole text in a language (none for plain text).
SyntaxSpans syntaxSpans(std::u16string_view text, SourceCodeLanguage language);

// Script tokens: comments, strings, numbers, keywords, type names,
// properties (after a "."), calls, and JSX tags when `jsx` is set.
SyntaxSpans scriptSpans(std::u16string_view text, bool jsx, std::size_t offset);
// Markdown line by line: frontmatter, fences (script fences tokenised as
// their language), headings, block markers and inline spans.
SyntaxSpans markdownSpans(std::u16string_view text, bool mdx);
// Inline Markdown of one line: HTML comments, code, links, emphasis marks,
// and JSX tags and brace expressions when `mdx` is set.
SyntaxSpans inlineMarkdownSpans(std::u16string_view line, bool mdx, std::size_t offset);
// One JSX tag starting at the "<" at `start`; the spans and the index after
// the tag (the text's end when the tag is not closed).
std::pair<SyntaxSpans, std::size_t> jsxTagSpans(std::u16string_view text, std::size_t start, std::size_t offset);
// A Markdown link "[text](target)" starting at the "[" at `start`: five spans
// and the index after the ")"; none when the line holds no such link there.
std::optional<std::pair<SyntaxSpans, std::size_t>> linkSpans(std::u16string_view line, std::size_t start,
                                                             std::size_t offset);

// Membership in the keyword and type-name sets (exact, case-sensitive).
bool isScriptKeyword(std::u16string_view word);
bool isScriptTypeName(std::u16string_view word);

} // namespace Quenlark
