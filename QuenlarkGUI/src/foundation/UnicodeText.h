#pragma once
// Unicode text rules shared by the readers and the logger, on UTF-8 text:
// trimming of the whitespace-and-newline set, full lower-casing, user-perceived
// character (grapheme cluster) counts and canonical equivalence. Backed by ICU;
// bytes that are not valid UTF-8 are kept and never count as whitespace.

#include <cstddef>
#include <string>
#include <string_view>

namespace Quenlark {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool isValidUtf8(std::string_view text);

// True for a code point of the Unicode whitespace-and-newline set.
bool isWhitespaceOrNewline(char32_t codePoint);

// The text without leading and trailing whitespace and newline characters.
std::string_view trimmedWhitespaceAndNewlines(std::string_view text);

// Full Unicode lower-casing (root locale); ASCII-only text takes a fast path.
std::string lowercased(std::string_view text);

// The first `maxCharacters` user-perceived characters of the text, and whether
// the text held more than that.
struct GraphemePrefix {
    std::string_view prefix;
    bool truncated = false;
};
GraphemePrefix graphemePrefix(std::string_view text, std::size_t maxCharacters);

// Number of user-perceived characters.
std::size_t graphemeCount(std::string_view text);

// Equal under Unicode canonical equivalence (NFC forms compared).
bool canonicallyEquivalent(std::string_view a, std::string_view b);

// The NFC form of the text (unchanged when it is not valid UTF-8).
std::string canonicalComposition(std::string_view text);

// The text folded for comparisons that ignore case and diacritics: lower-cased,
// case-folded, decomposed with the combining marks removed, then recomposed
// ("Café" and "CAFE" both give "cafe"). Invalid UTF-8 is only ASCII-lower-cased.
std::string foldedCaseAndDiacritics(std::string_view text);

// True when the code point is a letter or a number (Unicode general categories
// L* and N*).
bool isLetterOrNumber(char32_t codePoint);

} // namespace Quenlark
