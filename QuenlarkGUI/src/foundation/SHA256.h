#pragma once
// SHA-256 (FIPS 180-4) on OpenSSL: an incremental hasher and the two helpers
// shared by the whole application for fingerprints and derived names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace Quenlark {

using SHA256Digest = std::array<std::uint8_t, 32>;

// One incremental SHA-256 computation; not for use by two threads at once.
class SHA256 {
public:
    SHA256();
    ~SHA256();
    SHA256(const SHA256 &) = delete;
    SHA256 &operator=(const SHA256 &) = delete;
    SHA256(SHA256 &&) noexcept;
    SHA256 &operator=(SHA256 &&) noexcept;

    void update(std::span<const std::uint8_t> bytes);
    // The digest of everything fed so far; the hasher is spent afterwards.
    SHA256Digest finalize();

    static SHA256Digest hash(std::span<const std::uint8_t> bytes);
    static SHA256Digest hash(std::string_view bytes);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

// Feeds exactly the buffer's bytes, first to last, in one update (an empty
// buffer feeds nothing).
void sha256Update(std::span<const std::uint8_t> bytes, SHA256 &hasher);
void sha256Update(std::string_view bytes, SHA256 &hasher);

// 64 lower-case hexadecimal digits, two per byte ("%02x").
std::string sha256HexString(const SHA256Digest &digest);

} // namespace Quenlark
