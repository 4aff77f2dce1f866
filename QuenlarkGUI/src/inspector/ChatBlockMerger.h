#pragma once
// ChatBlockMerger: folds a node's recorded and streamed blocks into one
// transcript. A block that arrives again under its lifecycle key (item id,
// else id) takes its earlier place; streamed fragments of one assistant turn
// are joined into one block. Blocks are only appended or replaced in place.
// Every placed block's key is recorded, so a key that is not in the index
// belongs to no block and is answered at once (linear total time). A plain
// value owned by one transcript model; main thread.

#include "models/ChatBlock.h"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Quenlark {

struct ChatBlockMergeResult {
    int appended = 0;
    int replaced = 0;
    int merged = 0;
    std::size_t position = 0; // where the block went
    friend bool operator==(const ChatBlockMergeResult &a, const ChatBlockMergeResult &b) {
        return a.appended == b.appended && a.replaced == b.replaced && a.merged == b.merged;
    }
};

class ChatBlockMerger {
public:
    ChatBlockMergeResult ingest(ChatBlock incoming);

    const std::vector<ChatBlock> &blocks() const { return m_blocks; }

    std::optional<std::size_t> indexOfLifecycleId(const std::string &key) const;
    void recordIndex(const ChatBlock &block, std::size_t position);
    static bool haveDistinctLifecycleIds(const ChatBlock &a, const ChatBlock &b);
    // Whether the incoming block's content continues the final block's.
    static bool contentContinues(const ChatBlock &existing, const ChatBlock &incoming);

private:
    std::vector<ChatBlock> m_blocks;
    std::unordered_map<std::string, std::size_t> m_indexByLifecycleId;
};

} // namespace Quenlark
