// Storage for the texts of kept observability events: copies are bumped out of
// large chunks and released all at once when the event ring wraps.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quenlark::obs {

// Not thread-safe: the registry lock guards it.
class TextArena {
public:
    explicit TextArena(size_t chunkSize = 64 * 1024);

    // A copy of `text` that stays valid until reset(); none when memory is exhausted.
    std::optional<std::string_view> copy(std::string_view text);
    // Forgets every copy but keeps the chunks for reuse.
    void reset();

private:
    struct Chunk {
        std::unique_ptr<char[]> data;
        size_t size = 0;
        size_t used = 0;
    };
    size_t m_chunkSize;
    std::vector<Chunk> m_chunks;
    size_t m_current = 0; // index of the chunk being filled
};

} // namespace quenlark::obs
