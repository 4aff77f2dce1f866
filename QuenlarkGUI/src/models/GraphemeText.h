#pragma once

// A text split into user-perceived characters (extended grapheme clusters).
// Every character gets a small integer id; canonically equivalent characters
// share an id, so sequence algorithms (prefix function, searches) can compare
// ids instead of strings. Ids are only comparable between texts split by the
// same GraphemeInterner. Not thread-safe; one interner per operation.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Quenlark {

struct GraphemeText {
    std::string_view text;         // the original UTF-8 bytes (not owned)
    std::vector<uint32_t> ids;     // one id per character
    std::vector<uint32_t> offsets; // byte offset of each character, plus text.size() at the end

    size_t size() const { return ids.size(); }
    bool empty() const { return ids.empty(); }
    // The bytes of the characters [from, to).
    std::string_view slice(size_t from, size_t to) const;
    // The bytes from character `from` to the end.
    std::string_view dropFirst(size_t count) const { return slice(count, size()); }
    // The characters from `from` on, as a text of their own (same ids).
    GraphemeText suffix(size_t from) const;
};

class GraphemeInterner {
public:
    GraphemeInterner();
    // Splits `text`, which must outlive the result.
    GraphemeText split(std::string_view text);

private:
    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using IdMap = std::unordered_map<std::string, uint32_t, StringHash, std::equal_to<>>;

    uint32_t internCluster(std::string_view cluster);
    uint32_t normalizedId(std::string_view cluster);
    IdMap m_rawIds; // cluster bytes as written -> id (most clusters repeat)
    IdMap m_ids;    // NFC form -> id
    uint32_t m_next;
};

} // namespace Quenlark
