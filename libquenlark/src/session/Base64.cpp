/*
 * Converts bytes to padded base64 text and back, three bytes to four characters. Both directions
 * gather a group into one 24-bit number, most significant part first, and share one alphabet:
 * encoding indexes it, and decoding uses a reverse table built from it at compile time.
 */
#include "Base64.h"

#include <array>
#include <cstdint>

namespace quenlark::session {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> t{};
    // Characters outside the alphabet keep -1, which the decoder takes as invalid; 0 would not do,
    // since it is the value of 'A'.
    for (auto &v : t)
        v = -1;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}
constexpr auto kDecode = makeDecodeTable();
} // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Going through unsigned char keeps a byte of 0x80 or more from sign-extending over its
    // neighbours' bits.
    auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out.push_back(kAlphabet[n >> 18 & 63]);
        out.push_back(kAlphabet[n >> 12 & 63]);
        out.push_back(kAlphabet[n >> 6 & 63]);
        out.push_back(kAlphabet[n & 63]);
    }
    std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        std::uint32_t n = at(i) << 16;
        out.push_back(kAlphabet[n >> 18 & 63]);
        out.push_back(kAlphabet[n >> 12 & 63]);
        out += "==";
    } else if (rest == 2) {
        std::uint32_t n = at(i) << 16 | at(i + 1) << 8;
        out.push_back(kAlphabet[n >> 18 & 63]);
        out.push_back(kAlphabet[n >> 12 & 63]);
        out.push_back(kAlphabet[n >> 6 & 63]);
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        std::uint32_t n = 0;
        for (int k = 0; k < 4; ++k) {
            unsigned char c = static_cast<unsigned char>(text[i + k]);
            // Padding counts only in the last two places of the final group; any other '=' reaches
            // the table and is refused.
            if (c == '=' && last && k >= 2) {
                ++pad;
                n <<= 6;
                continue;
            }
            if (pad || kDecode[c] < 0)
                return std::nullopt;
            n = n << 6 | static_cast<std::uint32_t>(kDecode[c]);
        }
        // "QQ==" gives 16 << 18 | 16 << 12 = 0x410000, and with two pads only the top byte, 0x41,
        // is written.
        out.push_back(static_cast<char>(n >> 16 & 0xFF));
        if (pad < 2)
            out.push_back(static_cast<char>(n >> 8 & 0xFF));
        if (pad < 1)
            out.push_back(static_cast<char>(n & 0xFF));
    }
    return out;
}

} // namespace quenlark::session
