#include "base/Utf8.h"

#include <cstdint>
#include <cstring>

namespace quenlark::core {

namespace {

// Bytes of the well-formed sequence at the front of `text`, or, when it is
// ill-formed, minus the length of its maximal ill-formed part (at least 1).
int sequenceAt(std::string_view text) {
    const auto b0 = static_cast<uint8_t>(text[0]);
    if (b0 < 0x80)
        return 1;
    int length = 0;
    uint8_t low = 0x80, high = 0xBF; // the range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0)
            low = 0xA0; // no overlong forms
        else if (b0 == 0xED)
            high = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<size_t>(i) >= text.size())
            return -i;
        const auto b = static_cast<uint8_t>(text[static_cast<size_t>(i)]);
        if (i == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80)
            return -i;
    }
    return length;
}

} // namespace

bool isValidUtf8(std::string_view text) {
    while (!text.empty()) {
        // ASCII, the bulk of most text, eight bytes at a time.
        while (text.size() >= 8) {
            uint64_t word;
            std::memcpy(&word, text.data(), 8);
            if (word & 0x8080808080808080ULL)
                break;
            text.remove_prefix(8);
        }
        if (text.empty())
            break;
        const int n = sequenceAt(text);
        if (n < 0)
            return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string repairedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    while (!text.empty()) {
        const int n = sequenceAt(text);
        if (n > 0) {
            out.append(text.substr(0, static_cast<size_t>(n)));
            text.remove_prefix(static_cast<size_t>(n));
        } else {
            out.append("\xEF\xBF\xBD");
            text.remove_prefix(static_cast<size_t>(-n));
        }
    }
    return out;
}

} // namespace quenlark::core
