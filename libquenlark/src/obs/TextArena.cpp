/*
 * Copies texts into heap chunks, so the returned views stay in place while more chunks are added.
 * Copying only moves forward through the chunks, leaving any gap at the end of one unused until
 * reset. Reset keeps the memory for reuse, so earlier views must not be read afterwards.
 */
#include "obs/TextArena.h"

#include <cstring>
#include <new>

namespace quenlark::obs {

TextArena::TextArena(size_t chunkSize) : m_chunkSize(chunkSize) {}

std::optional<std::string_view> TextArena::copy(std::string_view text) {
    if (text.empty())
        return std::string_view();
    // Find room in the current chunk or the reused ones after it.
    while (m_current < m_chunks.size()) {
        Chunk &chunk = m_chunks[m_current];
        if (chunk.size - chunk.used >= text.size()) {
            char *dest = chunk.data.get() + chunk.used;
            std::memcpy(dest, text.data(), text.size());
            chunk.used += text.size();
            return std::string_view(dest, text.size());
        }
        if (m_current + 1 == m_chunks.size())
            break;
        ++m_current;
    }
    try {
        Chunk chunk;
        // A text longer than the chunk size gets a chunk of exactly its own length, so no text is
        // ever split.
        chunk.size = text.size() > m_chunkSize ? text.size() : m_chunkSize;
        chunk.data.reset(new char[chunk.size]);
        m_chunks.push_back(std::move(chunk));
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
    m_current = m_chunks.size() - 1;
    Chunk &chunk = m_chunks.back();
    std::memcpy(chunk.data.get(), text.data(), text.size());
    chunk.used = text.size();
    return std::string_view(chunk.data.get(), text.size());
}

void TextArena::reset() {
    for (Chunk &chunk : m_chunks)
        chunk.used = 0;
    m_current = 0;
}

} // namespace quenlark::obs
