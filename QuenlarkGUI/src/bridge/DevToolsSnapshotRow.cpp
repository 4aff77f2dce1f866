/*
 * Turns a loosely shaped JSON object into a snapshot row and derives an id for rows that carry
 * none. decode() passes each field a list of member names in order of preference, and the lenient
 * helpers return the first usable value. The helpers differ in what they skip, so moving a field
 * from one to another changes its fallback.
 */
#include "bridge/DevToolsSnapshotRow.h"

#include "bridge/AnyCodingKey.h"
#include "bridge/HashCombine.h"
#include "bridge/StoreDecoder.h"
#include "foundation/NumberText.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <initializer_list>

namespace Quenlark {

namespace {

// The pointer refers into the given object and is valid only while that object lives unchanged. A
// missing member gives nullptr, whereas a member holding JSON null gives a pointer to it.
const nlohmann::json *member(const nlohmann::json &object, const AnyCodingKey &key) {
    auto it = object.find(key.stringValue);
    return it == object.end() ? nullptr : &*it;
}

// The first member that gives a non-empty text or a number's decimal text.
std::optional<std::string> lenientText(const nlohmann::json &object, std::initializer_list<const char *> names) {
    // Empty texts, booleans, nulls, arrays and objects fall through to the next name. For
    // {"snapshot_id": "", "id": 7} the snapshot id becomes "7".
    for (const char *name : names) {
        const nlohmann::json *value = member(object, AnyCodingKey::fromString(name));
        if (!value)
            continue;
        if (value->is_string()) {
            const auto &text = value->get_ref<const std::string &>();
            if (!text.empty())
                return text;
        } else if (value->is_number_integer()) {
            return std::to_string(value->get<std::int64_t>());
        } else if (value->is_number_unsigned()) {
            return std::to_string(value->get<std::uint64_t>());
        } else if (value->is_number_float()) {
            const double number = value->get<double>();
            if (auto whole = exactInt64(number))
                return std::to_string(*whole);
            return shortestDoubleText(number);
        }
    }
    return std::nullopt;
}

// A value that does not decode as a date is passed over like a missing one, so a bad timestamp
// still lets created_at be used.
std::optional<StoreDate> lenientDate(const nlohmann::json &object, std::initializer_list<const char *> names) {
    for (const char *name : names) {
        const nlohmann::json *value = member(object, AnyCodingKey::fromString(name));
        if (!value || value->is_null())
            continue;
        if (auto date = StoreDecoder::decodeDate(*value, {}))
            return *date;
    }
    return std::nullopt;
}

// Unlike the other helpers, this one lets the first member that is present and not null decide the
// result, with no later name tried. A text that parses as JSON becomes that JSON value; other text
// is kept as a JSON string.
JSONBlob lenientPayload(const nlohmann::json &object, std::initializer_list<const char *> names) {
    for (const char *name : names) {
        const nlohmann::json *value = member(object, AnyCodingKey::fromString(name));
        if (!value || value->is_null())
            continue;
        if (value->is_string()) {
            const auto &text = value->get_ref<const std::string &>();
            if (auto parsed = JSONBlob::parse(text))
                return std::move(*parsed);
            return JSONBlob::string(text);
        }
        if (auto blob = JSONBlob::decode(*value))
            return std::move(*blob);
        return JSONBlob::null(); // only deeper than the depth limit
    }
    return JSONBlob::null();
}

} // namespace

std::expected<DevToolsSnapshotRow, DecodingError> DevToolsSnapshotRow::decode(const nlohmann::json &json,
                                                                              const CodingPath &path) {
    if (!json.is_object())
        return std::unexpected(DecodingError::typeMismatch(path, "Dictionary", jsonTypeNameOf(json)));
    DevToolsSnapshotRow row;
    row.snapshotId = lenientText(json, {"snapshot_id", "snapshotId", "id"});
    // lenientText does not return an empty text, so an empty session_id also falls back to run_id.
    row.sessionId = lenientText(json, {"session_id", "run_id"}).value_or("");
    row.repositoryId = lenientText(json, {"repository_id"}).value_or("");
    row.timestamp = lenientDate(json, {"timestamp", "created_at", "createdAt"});
    row.kind = lenientText(json, {"kind"}).value_or("unknown");
    row.payload = lenientPayload(json, {"payload", "payload_json", "payloadJson"});
    row.workspaceId = lenientText(json, {"workspace_id"});
    row.summary = lenientText(json, {"summary"});
    return row;
}

std::string DevToolsSnapshotRow::id() const {
    if (snapshotId && !snapshotId->empty())
        return *snapshotId;
    std::int64_t ms = 0;
    if (timestamp) {
        // Truncation goes toward zero, so 1.2345 seconds gives 1234. As a double, the upper bound
        // below rounds to 2^63, one above INT64_MAX, which is why the test uses >=; casting such a
        // value would be undefined.
        const double value = std::trunc(timestamp->secondsSince1970 * 1000.0);
        // Beyond the signed 64-bit range (or not a number) the id saturates
        // rather than failing.
        if (std::isnan(value))
            ms = 0;
        else if (value >= 9223372036854775807.0)
            ms = INT64_MAX;
        else if (value <= -9223372036854775808.0)
            ms = INT64_MIN;
        else
            ms = static_cast<std::int64_t>(value);
    }
    return sessionId + ":" + kind + ":" + std::to_string(ms);
}

// Mixes the same eight fields that the defaulted equality compares. The payload supplies its own
// hash, so it goes in through hashCombineRaw.
std::size_t DevToolsSnapshotRow::hashValue() const {
    std::size_t seed = 0;
    hashCombine(seed, snapshotId);
    hashCombine(seed, sessionId);
    hashCombine(seed, repositoryId);
    hashCombine(seed, timestamp);
    hashCombine(seed, kind);
    hashCombineRaw(seed, payload.hashValue());
    hashCombine(seed, workspaceId);
    hashCombine(seed, summary);
    return seed;
}

} // namespace Quenlark
