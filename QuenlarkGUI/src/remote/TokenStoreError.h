#pragma once
// Failures of a token store. `status` carries the keychain's own code
// (QKeychain::Error for the Secret Service, errno for the file fallback).

#include <QString>

#include <cstdint>

namespace Quenlark {

struct TokenStoreError {
    enum class Kind {
        keychainWriteFailed,
        keychainReadFailed,
        keychainDeleteFailed,
        encodingFailed,
        decodingFailed,
        notFound
    };
    Kind kind = Kind::notFound;
    std::int32_t status = 0;

    static TokenStoreError writeFailed(std::int32_t s) { return {Kind::keychainWriteFailed, s}; }
    static TokenStoreError readFailed(std::int32_t s) { return {Kind::keychainReadFailed, s}; }
    static TokenStoreError deleteFailed(std::int32_t s) { return {Kind::keychainDeleteFailed, s}; }
    static TokenStoreError encodingFailed() { return {Kind::encodingFailed, 0}; }
    static TokenStoreError decodingFailed() { return {Kind::decodingFailed, 0}; }

    bool operator==(const TokenStoreError &) const = default;
    QString description() const;
};

} // namespace Quenlark
