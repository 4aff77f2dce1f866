/*
 * Converts a memory fact between JSON and its struct. Decoding checks the required parts in a
 * fixed order, namespace and key, then the value, then the times, and the first one missing
 * decides the error. The later members are read in camel case or snake case but written in camel
 * case, so encoding does not preserve the input's spelling.
 */
#include "models/MemoryFact.h"

#include "foundation/LenientJSON.h"
#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<MemoryFact, DecodingError> MemoryFact::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    MemoryFact fact;

    std::optional<std::string> namespaceText;
    std::optional<std::string> keyText;
    QLK_TRY_ASSIGN(namespaceText, c.decodeStringIfPresent("namespace"));
    QLK_TRY_ASSIGN(keyText, c.decodeStringIfPresent("key"));
    // Trimming before the check makes a blank text count as missing, and the trimmed text is what
    // encode() and id() use.
    namespaceText = nonEmptyTrimmed(namespaceText);
    keyText = nonEmptyTrimmed(keyText);
    if (!namespaceText || !keyText)
        return std::unexpected(DecodingError::dataCorrupted(path, "Memory fact requires namespace and key"));
    fact.namespace_ = std::move(*namespaceText);
    fact.key = std::move(*keyText);

    std::optional<std::string> value;
    QLK_TRY_ASSIGN(value, firstText(c, {"valueJson", "value_json", "value"}));
    if (!value)
        return std::unexpected(DecodingError::dataCorrupted(path, "Memory fact requires valueJson"));
    fact.valueJson = std::move(*value);

    // This read gives an optional and no error, so a missing time and an unreadable one end in the
    // same message.
    const auto created = firstLenientInt64(c, {"createdAtMs", "created_at_ms"});
    if (!created)
        return std::unexpected(DecodingError::dataCorrupted(path, "Memory fact requires createdAtMs and updatedAtMs"));
    const auto updated = firstLenientInt64(c, {"updatedAtMs", "updated_at_ms"});
    if (!updated)
        return std::unexpected(DecodingError::dataCorrupted(path, "Memory fact requires createdAtMs and updatedAtMs"));
    fact.createdAtMs = *created;
    fact.updatedAtMs = *updated;

    QLK_TRY_ASSIGN(fact.schemaSig, firstText(c, {"schemaSig", "schema_sig"}));
    // An unreadable lifetime is dropped without failing the fact.
    fact.ttlMs = firstLenientInt64(c, {"ttlMs", "ttl_ms"});
    return fact;
}

nlohmann::json MemoryFact::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["namespace"] = namespace_;
    out["key"] = key;
    // Written as a string that holds JSON text, not as a nested value.
    out["valueJson"] = valueJson;
    putIfPresent(out, "schemaSig", schemaSig);
    out["createdAtMs"] = createdAtMs;
    out["updatedAtMs"] = updatedAtMs;
    putIfPresent(out, "ttlMs", ttlMs);
    return out;
}

} // namespace Quenlark
