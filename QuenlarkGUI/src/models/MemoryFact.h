#pragma once

// One stored fact of the engine's memory: a namespace, a key and the value as
// JSON text. Namespace and key are trimmed and must not be blank; the value
// and both times are required. Each missing part fails with a data-corrupted
// error of its own. Identity: "namespace:key".

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct MemoryFact {
    std::string namespace_; // "namespace" on the wire
    std::string key;
    std::string valueJson;
    std::optional<std::string> schemaSig;
    std::int64_t createdAtMs = 0;
    std::int64_t updatedAtMs = 0;
    std::optional<std::int64_t> ttlMs;

    static std::expected<MemoryFact, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;
    std::string id() const { return namespace_ + ":" + key; }

    friend bool operator==(const MemoryFact &, const MemoryFact &) = default;
};

} // namespace Quenlark
