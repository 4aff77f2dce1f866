/*
 * Decides whether two pieces of text belong together and joins them through a fixed sequence of
 * rules, from equality and containment over shared seams to plain concatenation. The public
 * functions split both texts into a ContentPair and pass it to the overloads in the anonymous
 * namespace, which do the work. combinedChatContent splits once and uses that pair for both the
 * test and the merge.
 */
#include "models/ChatContentMerge.h"

#include "models/GraphemeText.h"
#include "models/TextOverlap.h"

namespace Quenlark {

namespace {

// Both texts split once with a shared interner, so every rule compares ids.
struct ContentPair {
    // Must stay declared before a and b: members are initialized in declaration order, and both
    // splits use the interner.
    GraphemeInterner interner;
    GraphemeText a;
    GraphemeText b;
    ContentPair(std::string_view textA, std::string_view textB) : a(interner.split(textA)), b(interner.split(textB)) {}
};

std::string concat(std::string_view x, std::string_view y) {
    std::string out;
    out.reserve(x.size() + y.size());
    out.append(x);
    out.append(y);
    return out;
}

std::optional<std::string> appendWithOverlap(const GraphemeText &a, const GraphemeText &b) {
    if (b.empty())
        return std::string(a.text);
    const size_t n = std::min(a.size(), b.size());
    const auto minimum = minimumOverlap(n);
    if (!minimum)
        return std::nullopt;
    // The required seam grows with the shorter text: with 30 and 200 characters it is 30 / 3 = 10.
    const size_t seam = suffixPrefixOverlap(a, b);
    if (seam >= *minimum)
        return concat(a.text, b.dropFirst(seam));
    return std::nullopt;
}

std::optional<OverlapAnchor> overlapAnchor(const GraphemeText &a, const GraphemeText &b) {
    const size_t n = std::min(a.size(), b.size());
    const auto minimum = minimumOverlap(n);
    if (!minimum)
        return std::nullopt;
    // For each length L the last occurrence of b's first L characters in a;
    // the longest L whose last occurrence does not end at a's end wins.
    const auto lastEnd = lastPrefixOccurrenceEnds(a, b);
    // The minimum is at least 6, so the unsigned counter stops long before it could wrap below
    // zero.
    for (size_t length = n; length >= *minimum; --length) {
        const size_t end = lastEnd[length];
        // A real match ends at 1 or later, which leaves 0 free to mean no occurrence. A match that
        // ends at a's end is an ordinary seam and is left to suffixPrefixOverlap.
        if (end != 0 && end < a.size())
            return OverlapAnchor{end, length};
    }
    return std::nullopt;
}

bool chatContentContinues(const GraphemeText &a, const GraphemeText &b) {
    if (a.empty() || b.empty())
        return false;
    if (sameCharacters(a, b) || hasPrefix(a, b) || hasPrefix(b, a) || contains(a, b) || contains(b, a))
        return true;
    if (overlapAnchor(a, b))
        return true;
    // One shared character is enough here, in either order: "abc" and "cde" continue each other.
    return suffixPrefixOverlap(a, b) > 0 || suffixPrefixOverlap(b, a) > 0;
}

std::string mergeStreamedContent(const GraphemeText &a, const GraphemeText &b, std::optional<int64_t> ta,
                                 std::optional<int64_t> tb) {
    if (a.empty())
        return std::string(b.text);
    if (b.empty() || sameCharacters(a, b))
        return std::string(a.text);
    if (hasPrefix(b, a)) {
        // A cumulative piece: keep what it adds, without a repeated seam.
        const GraphemeText tail = b.suffix(a.size());
        // For a "abcdef" and b "abcdefabcdef" the tail is "abcdef"; its seam of 6 reaches the
        // minimum of 6, so the result is "abcdef". A tail of five characters or fewer has no
        // minimum, and b is returned whole.
        if (auto joined = appendWithOverlap(a, tail))
            return *joined;
        return std::string(b.text);
    }
    if (hasPrefix(a, b) || contains(a, b))
        return std::string(a.text);
    if (contains(b, a))
        return std::string(b.text);
    const size_t f = suffixPrefixOverlap(a, b);
    const size_t g = suffixPrefixOverlap(b, a);
    if (f > 0 || g > 0) {
        // The longer overlap decides which text goes first, and a tie keeps a in front. For a
        // "cde" and b "abc", f is 0 and g is 1, which gives "abcde".
        if (f < g)
            return concat(b.text, a.dropFirst(g));
        return concat(a.text, b.dropFirst(f));
    }
    // What a holds after the anchor is replaced by the rest of b: "0123456789XY" and "456789Z"
    // match over 6 characters ending at 10, giving "0123456789Z".
    if (auto anchor = overlapAnchor(a, b))
        return concat(a.slice(0, anchor->end), b.dropFirst(anchor->length));
    // Equal or missing times keep a in front.
    if (ta && tb && *tb < *ta)
        return concat(b.text, a.text);
    return concat(a.text, b.text);
}

} // namespace

std::optional<size_t> minimumOverlap(size_t n) {
    if (n <= 5)
        return std::nullopt;
    // The steps meet without a jump: 17 and 18 both give 6, 71 gives 23 and 72 gives 24.
    if (n < 18)
        return 6;
    if (n < 72)
        return n / 3;
    return 24;
}

std::optional<std::string> appendWithOverlap(std::string_view a, std::string_view b) {
    ContentPair pair(a, b);
    return appendWithOverlap(pair.a, pair.b);
}

std::optional<OverlapAnchor> overlapAnchor(std::string_view a, std::string_view b) {
    ContentPair pair(a, b);
    return overlapAnchor(pair.a, pair.b);
}

bool chatContentContinues(std::string_view a, std::string_view b) {
    ContentPair pair(a, b);
    return chatContentContinues(pair.a, pair.b);
}

std::string mergeStreamedContent(std::string_view a, std::string_view b, std::optional<int64_t> ta,
                                 std::optional<int64_t> tb) {
    ContentPair pair(a, b);
    return mergeStreamedContent(pair.a, pair.b, ta, tb);
}

std::string combinedChatContent(std::string_view a, std::string_view b, std::optional<int64_t> ta,
                                std::optional<int64_t> tb) {
    ContentPair pair(a, b);
    if (chatContentContinues(pair.a, pair.b) || (ta && tb))
        return mergeStreamedContent(pair.a, pair.b, ta, tb);
    return std::string(b);
}

} // namespace Quenlark
