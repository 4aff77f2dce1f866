#include "foundation/SHA256.h"

#include <openssl/evp.h>

namespace Quenlark {

struct SHA256::Context {
    EVP_MD_CTX *context = nullptr;
    ~Context() { EVP_MD_CTX_free(context); }
};

namespace {

// Fetched once: the built-in method handed to each digest is looked up in the
// providers anew each time (a thousand tab ids are hashed in one load).
const EVP_MD *sha256Method() {
    static EVP_MD *const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched ? fetched : EVP_sha256();
}

} // namespace

SHA256::SHA256() : m_context(std::make_unique<Context>()) {
    m_context->context = EVP_MD_CTX_new();
    if (m_context->context)
        EVP_DigestInit_ex(m_context->context, sha256Method(), nullptr);
}

SHA256::~SHA256() = default;
SHA256::SHA256(SHA256 &&) noexcept = default;
SHA256 &SHA256::operator=(SHA256 &&) noexcept = default;

void SHA256::update(std::span<const std::uint8_t> bytes) {
    if (m_context && m_context->context)
        EVP_DigestUpdate(m_context->context, bytes.data(), bytes.size());
}

SHA256Digest SHA256::finalize() {
    SHA256Digest digest{};
    unsigned int length = 0;
    if (m_context && m_context->context)
        EVP_DigestFinal_ex(m_context->context, digest.data(), &length);
    return digest;
}

SHA256Digest SHA256::hash(std::span<const std::uint8_t> bytes) {
    SHA256 hasher;
    hasher.update(bytes);
    return hasher.finalize();
}

SHA256Digest SHA256::hash(std::string_view bytes) {
    return hash(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
}

void sha256Update(std::span<const std::uint8_t> bytes, SHA256 &hasher) { hasher.update(bytes); }

void sha256Update(std::string_view bytes, SHA256 &hasher) {
    hasher.update(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
}

std::string sha256HexString(const SHA256Digest &digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (std::uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

} // namespace Quenlark
