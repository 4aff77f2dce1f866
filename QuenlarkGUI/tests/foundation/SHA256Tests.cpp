/*
 * Checks the digest against published vectors and then against itself: input fed in slices or
 * pieces must hash like the same bytes in one go. Data passes through sha256Update into a hasher,
 * finalize yields 32 bytes, and sha256HexString prints them.
 */
#include "foundation/SHA256.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Quenlark;

namespace {

std::string hexOf(std::string_view bytes) {
    SHA256 hasher;
    sha256Update(bytes, hasher);
    return sha256HexString(hasher.finalize());
}

// The third message has 56 bytes, too many for the padding to fit in the same 64-byte block. The
// million bytes fill exactly 15625 blocks, so the padding needs one of its own.
TEST(SHA256, KnownVectors) {
    // FIPS 180-4 examples and the empty message.
    struct Case {
        std::string input;
        const char *hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hexOf(c.input), c.hex) << c.input.substr(0, 20);
}

TEST(SHA256, HexDigitsAreTwoLowerCasePerByte) {
    SHA256Digest digest{};
    // The leading zero must stay: 0a, not a.
    digest[0] = 0x0a;
    digest[1] = 0xAB;
    digest[31] = 0x01;
    const std::string hex = sha256HexString(digest);
    EXPECT_EQ(hex.size(), 64u);
    EXPECT_EQ(hex.substr(0, 4), "0aab");
    EXPECT_EQ(hex.substr(62), "01");
}

TEST(SHA256, SlicesAndEmptyUpdates) {
    const std::vector<std::uint8_t> large = {'x', 'a', 'b', 'c', 'y'};
    SHA256 sliced;
    sha256Update(std::span(large).subspan(1, 3), sliced);
    sha256Update(std::span<const std::uint8_t>(), sliced); // an empty update changes nothing
    EXPECT_EQ(sha256HexString(sliced.finalize()), hexOf("abc"));

    SHA256 pieces;
    sha256Update(std::string_view("ab"), pieces);
    sha256Update(std::string_view("c"), pieces);
    EXPECT_EQ(sha256HexString(pieces.finalize()), hexOf("abc"));
}

} // namespace
