/*
 * Filters chat blocks by the words of a query. Query and block text pass through the same entity
 * decoding and folding, which is what lets a plain substring search match them.
 */
#include "inspector/TranscriptSearch.h"

#include "foundation/ChatBlockText.h"
#include "foundation/UnicodeText.h"

#include <cstdint>

namespace Quenlark {

std::vector<std::string> transcriptSearchTerms(std::string_view query) {
    const std::string folded = foldedCaseAndDiacritics(decodeHTMLEntities(query));
    std::vector<std::string> terms;
    for (std::string_view piece : splitOnWhitespace(folded, SIZE_MAX, true)) {
        const std::string_view trimmed = trimmedWhitespaceAndNewlines(piece);
        if (!trimmed.empty())
            terms.emplace_back(trimmed);
    }
    return terms;
}

// Each search starts at the beginning of the text, so terms may occur in a different order or
// overlap: "error" and "err" both match "error". An empty list matches.
bool containsAllSearchTerms(const std::vector<std::string> &terms, std::string_view text) {
    for (const auto &term : terms)
        if (text.find(term) == std::string_view::npos)
            return false;
    return true;
}

std::string transcriptSearchText(const ChatBlock &block) {
    // Terms hold no whitespace, so the newlines prevent a match running from the role into the
    // content.
    const std::string joined =
        block.role + '\n' + chatRoleDisplayName(block.role) + '\n' + decodeHTMLEntities(block.content);
    return foldedCaseAndDiacritics(decodeHTMLEntities(joined));
}

std::vector<ChatBlock> filterBlocksBySearch(const std::vector<ChatBlock> &blocks, std::string_view query) {
    const auto terms = transcriptSearchTerms(query);
    if (terms.empty())
        return blocks;
    std::vector<ChatBlock> kept;
    for (const auto &block : blocks)
        if (containsAllSearchTerms(terms, transcriptSearchText(block)))
            kept.push_back(block);
    return kept;
}

} // namespace Quenlark
