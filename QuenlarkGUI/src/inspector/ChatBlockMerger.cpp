/*
 * Matches an incoming block first by lifecycle key, then against the last block, and appends it
 * when neither fits. The block list and the key index change together: a key points at a position,
 * and since blocks are not removed or reordered here, a recorded position stays valid.
 */
#include "inspector/ChatBlockMerger.h"

#include "models/ChatContentMerge.h"
#include "models/TextOverlap.h"

namespace Quenlark {

std::optional<std::size_t> ChatBlockMerger::indexOfLifecycleId(const std::string &key) const {
    const auto it = m_indexByLifecycleId.find(key);
    if (it != m_indexByLifecycleId.end() && it->second < m_blocks.size())
        return it->second;
    return std::nullopt;
}

void ChatBlockMerger::recordIndex(const ChatBlock &block, std::size_t position) {
    if (position >= m_blocks.size())
        return;
    if (auto key = block.lifecycleId())
        m_indexByLifecycleId[std::move(*key)] = position;
}

bool ChatBlockMerger::haveDistinctLifecycleIds(const ChatBlock &a, const ChatBlock &b) {
    const auto keyA = a.lifecycleId();
    const auto keyB = b.lifecycleId();
    return keyA && keyB && *keyA != *keyB;
}

// With equal or absent keys the shared content rule decides. Two different keys need stronger
// proof: equal texts, one a prefix of the other, or an overlap of at least two characters. "Hello"
// then "lo you" share "lo" and continue; "Hello" then "of" share one "o" and do not.
bool ChatBlockMerger::contentContinues(const ChatBlock &existing, const ChatBlock &incoming) {
    if (!haveDistinctLifecycleIds(existing, incoming))
        return chatContentContinues(existing.content, incoming.content);
    if (existing.content.empty() || incoming.content.empty())
        return false;
    GraphemeInterner interner;
    const GraphemeText a = interner.split(existing.content);
    const GraphemeText b = interner.split(incoming.content);
    return sameCharacters(a, b) || hasPrefix(a, b) || hasPrefix(b, a) || suffixPrefixOverlap(a, b) > 1;
}

ChatBlockMergeResult ChatBlockMerger::ingest(ChatBlock incoming) {
    if (const auto key = incoming.lifecycleId()) {
        if (const auto position = indexOfLifecycleId(*key)) {
            ChatBlock existing = m_blocks[*position];
            if (ChatBlock::continuesAssistantTurn(existing, incoming)) {
                ChatBlock merged = ChatBlock::merged(existing, incoming);
                m_blocks[*position] = merged;
                // Old, incoming and merged keys may differ, so all three are pointed here and a
                // later fragment under one of them finds this block.
                recordIndex(existing, *position);
                recordIndex(incoming, *position);
                recordIndex(merged, *position);
                return {0, 0, 1, *position};
            }
            m_blocks[*position] = incoming;
            recordIndex(existing, *position);
            recordIndex(incoming, *position);
            return {0, 1, 0, *position};
        }
    }
    if (!m_blocks.empty()) {
        const std::size_t last = m_blocks.size() - 1;
        const ChatBlock &final = m_blocks[last];
        if (ChatBlock::continuesAssistantTurn(final, incoming) && contentContinues(final, incoming)) {
            // `final` refers into the slot overwritten below, so the old block is copied first to
            // keep its key recordable.
            ChatBlock previous = final;
            ChatBlock merged = ChatBlock::merged(previous, incoming);
            m_blocks[last] = merged;
            recordIndex(previous, last);
            recordIndex(incoming, last);
            recordIndex(merged, last);
            return {0, 0, 1, last};
        }
    }
    m_blocks.push_back(std::move(incoming));
    // Reads the stored block because `incoming` has been moved from.
    recordIndex(m_blocks.back(), m_blocks.size() - 1);
    return {1, 0, 0, m_blocks.size() - 1};
}

} // namespace Quenlark
