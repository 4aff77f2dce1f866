#include "models/TextOverlap.h"

#include <algorithm>

namespace Quenlark {

std::vector<uint32_t> prefixFunction(std::span<const uint32_t> pattern) {
    std::vector<uint32_t> pi(pattern.size(), 0);
    for (size_t i = 1; i < pattern.size(); ++i) {
        uint32_t k = pi[i - 1];
        while (k > 0 && pattern[i] != pattern[k])
            k = pi[k - 1];
        if (pattern[i] == pattern[k])
            ++k;
        pi[i] = k;
    }
    return pi;
}

namespace {

// Runs the matcher of `pattern` over `text`, calling onState(endPosition, matched)
// after every character of `text`, where `matched` is the length of the longest
// prefix of `pattern` ending there. Returns false early when onState does.
template <typename F>
void matchPrefixes(std::span<const uint32_t> pattern, const std::vector<uint32_t> &pi, std::span<const uint32_t> text,
                   F &&onState) {
    if (pattern.empty())
        return;
    uint32_t state = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (state == pattern.size())
            state = pi[state - 1];
        while (state > 0 && text[i] != pattern[state])
            state = pi[state - 1];
        if (text[i] == pattern[state])
            ++state;
        if (!onState(i + 1, state))
            return;
    }
}

} // namespace

size_t suffixPrefixOverlap(const GraphemeText &a, const GraphemeText &b) {
    if (a.empty() || b.empty())
        return 0;
    // Only the last min(|a|, |b|) characters of a can take part.
    std::span<const uint32_t> tail(a.ids);
    if (tail.size() > b.size())
        tail = tail.subspan(tail.size() - b.size());
    const auto pi = prefixFunction(b.ids);
    uint32_t last = 0;
    matchPrefixes(b.ids, pi, tail, [&](size_t, uint32_t state) {
        last = state;
        return true;
    });
    return last;
}

size_t suffixPrefixOverlap(std::string_view a, std::string_view b) {
    GraphemeInterner interner;
    const GraphemeText ta = interner.split(a);
    const GraphemeText tb = interner.split(b);
    return suffixPrefixOverlap(ta, tb);
}

bool hasPrefix(const GraphemeText &text, const GraphemeText &prefix) {
    return prefix.size() <= text.size() && std::equal(prefix.ids.begin(), prefix.ids.end(), text.ids.begin());
}

bool sameCharacters(const GraphemeText &a, const GraphemeText &b) { return a.ids == b.ids; }

bool contains(const GraphemeText &text, const GraphemeText &needle) {
    if (needle.empty())
        return true;
    if (needle.size() > text.size())
        return false;
    const auto pi = prefixFunction(needle.ids);
    bool found = false;
    matchPrefixes(needle.ids, pi, text.ids, [&](size_t, uint32_t state) {
        found = state == needle.size();
        return !found;
    });
    return found;
}

std::vector<uint32_t> lastPrefixOccurrenceEnds(const GraphemeText &a, const GraphemeText &b) {
    std::vector<uint32_t> lastEnd(b.size() + 1, 0);
    if (a.empty() || b.empty())
        return lastEnd;
    const auto pi = prefixFunction(b.ids);
    // The longest prefix of b ending at each position; later positions overwrite.
    matchPrefixes(b.ids, pi, a.ids, [&](size_t end, uint32_t state) {
        lastEnd[state] = static_cast<uint32_t>(end);
        return true;
    });
    // A prefix of length L also ends wherever a longer prefix whose border chain
    // reaches L ends: push each last end down the border tree (pi[L-1] < L).
    for (size_t length = b.size(); length >= 1; --length) {
        const uint32_t border = pi[length - 1];
        if (border > 0)
            lastEnd[border] = std::max(lastEnd[border], lastEnd[length]);
    }
    lastEnd[0] = 0;
    return lastEnd;
}

} // namespace Quenlark
