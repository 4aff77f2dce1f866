/*
 * Hashes a params text to 64 bits and joins the result to the shape name as a key. wyhash takes
 * one of two ways by length: up to 16 bytes are packed straight into two words, while longer input
 * is first folded block by block into the state. Both ways share the same multiply-and-xor finish.
 * A change to a constant or to the order of reads gives other hashes, and so other keys for the
 * same params.
 */
#include "transport/StreamKey.h"

#include <cstdio>
#include <cstring>

namespace quenlark::transport {

namespace {

constexpr uint64_t secret[4] = {0xa0761d6478bd642full, 0xe7037ed1a0b428dbull, 0x8ebc6af09c88c6e3ull,
                                0x589965cc75374cc3ull};

uint64_t read8(const char *p) {
    uint64_t v;
    std::memcpy(&v, p, 8); // little-endian machines only (x86_64, aarch64)
    return v;
}

// Widened to 64 bits so that callers can shift the value left by 32 without losing it.
uint64_t read4(const char *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Leaves the low half of the 128-bit product in a and the high half in b.
void mum(uint64_t &a, uint64_t &b) {
    const unsigned __int128 x = static_cast<unsigned __int128>(a) * b;
    a = static_cast<uint64_t>(x);
    b = static_cast<uint64_t>(x >> 64);
}

uint64_t mix(uint64_t a, uint64_t b) {
    mum(a, b);
    return a ^ b;
}

} // namespace

uint64_t wyhash(uint64_t seed, std::string_view input) {
    const char *data = input.data();
    const size_t length = input.size();
    uint64_t state[3];
    state[0] = seed ^ mix(seed ^ secret[0], secret[1]);
    state[1] = state[0];
    state[2] = state[0];
    uint64_t a = 0, b = 0;

    if (length <= 16) {
        if (length >= 4) {
            // The four reads overlap as needed to cover every byte. Length 16 gives end 12 and
            // quarter 8, so a reads at 0 and 8, b at 12 and 4. Length 7 gives end 3 and quarter 0,
            // so the reads fall at 0 and 3.
            const size_t end = length - 4;
            const size_t quarter = (length >> 3) << 2;
            a = (read4(data) << 32) | read4(data + quarter);
            b = (read4(data + end) << 32) | read4(data + end - quarter);
        } else if (length > 0) {
            // First, middle and last byte cover lengths 1 to 3; for length 1 all three are the
            // same byte. b stays 0.
            a = (static_cast<uint64_t>(static_cast<uint8_t>(data[0])) << 16) |
                (static_cast<uint64_t>(static_cast<uint8_t>(data[length >> 1])) << 8) |
                static_cast<uint8_t>(data[length - 1]);
        }
    } else {
        size_t i = 0;
        if (length >= 48) {
            // The strict comparison leaves 1 to 48 bytes for the code below. An input of exactly
            // 48 bytes skips this loop, and the three equal states then cancel out, leaving
            // state[0] as it was.
            while (i + 48 < length) {
                for (int k = 0; k < 3; ++k) {
                    const uint64_t x = read8(data + i + 16 * k);
                    const uint64_t y = read8(data + i + 16 * k + 8);
                    state[k] = mix(x ^ secret[k + 1], y ^ state[k]);
                }
                i += 48;
            }
            state[0] ^= state[1] ^ state[2];
        }
        const char *rest = data + i;
        const size_t restLength = length - i;
        size_t j = 0;
        while (j + 16 < restLength) {
            state[0] = mix(read8(rest + j) ^ secret[1], read8(rest + j + 8) ^ state[0]);
            j += 16;
        }
        // Always the last 16 bytes of the whole input, even if some were mixed already: at length
        // 17 the loop takes bytes 0 to 15 and these reads start at 1 and 9.
        a = read8(data + length - 16);
        b = read8(data + length - 8);
    }
    a ^= secret[1];
    b ^= state[0];
    mum(a, b);
    return mix(a ^ secret[0] ^ length, b ^ secret[1]);
}

std::string streamKey(std::string_view shape, std::string_view params) {
    // 64 bits need at most 16 hex digits and the terminating zero, 17 in all.
    char hex[20];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(wyhash(0, params)));
    std::string key(shape);
    key += ':';
    key += hex;
    return key;
}

} // namespace quenlark::transport
