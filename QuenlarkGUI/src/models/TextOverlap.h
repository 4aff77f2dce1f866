#pragma once

// Overlap searches over texts split into characters (GraphemeText). All of
// them run in linear time on the prefix function (Knuth-Morris-Pratt), so a
// 100 KB streamed turn is compared in milliseconds.

#include "models/GraphemeText.h"

#include <optional>
#include <span>
#include <string_view>

namespace Quenlark {

// Prefix function of `pattern`: entry i is the length of the longest proper
// border of pattern[0..i].
std::vector<uint32_t> prefixFunction(std::span<const uint32_t> pattern);

// Length of the longest suffix of `a` that equals a prefix of `b` (0 when none).
size_t suffixPrefixOverlap(const GraphemeText &a, const GraphemeText &b);
// The same for two texts, counted in user-perceived characters.
size_t suffixPrefixOverlap(std::string_view a, std::string_view b);

bool hasPrefix(const GraphemeText &text, const GraphemeText &prefix);
bool contains(const GraphemeText &text, const GraphemeText &needle);
bool sameCharacters(const GraphemeText &a, const GraphemeText &b);

// For every length L in [1, |b|] the end position (in characters) of the last
// occurrence of b's first L characters in `a`, or 0 when they do not occur.
// Entry 0 is unused.
std::vector<uint32_t> lastPrefixOccurrenceEnds(const GraphemeText &a, const GraphemeText &b);

} // namespace Quenlark
