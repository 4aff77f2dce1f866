#pragma once

// Merging of streamed assistant text. One assistant turn reaches the
// transcript in pieces that may repeat the text so far, only add to it,
// overlap it or arrive out of order; these functions decide whether two
// pieces belong together and join them. Lengths and positions count
// user-perceived characters; canonically equivalent texts compare equal.
// Every function runs in linear time in the length of its inputs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

struct OverlapAnchor {
    size_t end = 0;    // character position in the existing text where the re-entered part ends
    size_t length = 0; // number of characters of the incoming text that match there
    bool operator==(const OverlapAnchor &) const = default;
};

// Smallest seam accepted between two texts whose shorter one has `n` characters;
// absent when no seam is accepted at all (n <= 5).
std::optional<size_t> minimumOverlap(size_t n);

// a followed by b without the seam they share; absent when the seam is too short.
std::optional<std::string> appendWithOverlap(std::string_view a, std::string_view b);

// Where the beginning of b re-enters a (not at a's very end).
std::optional<OverlapAnchor> overlapAnchor(std::string_view a, std::string_view b);

// Whether incoming content b continues existing content a.
bool chatContentContinues(std::string_view a, std::string_view b);

// The merge of existing content a (time ta) with incoming content b (time tb).
std::string mergeStreamedContent(std::string_view a, std::string_view b, std::optional<int64_t> ta,
                                 std::optional<int64_t> tb);

// The content of a block combined from existing content a and incoming content b:
// their merge when b continues a or both times are known, else b.
std::string combinedChatContent(std::string_view a, std::string_view b, std::optional<int64_t> ta,
                                std::optional<int64_t> tb);

} // namespace Quenlark
