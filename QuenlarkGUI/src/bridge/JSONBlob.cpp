/*
 * Converts between the JSON library's tree and JSONBlob's own variant, recursively in both
 * directions. Text enters through parse, which repairs and parses it, then joins decode; decodeAt
 * carries the path for error reports and the depth for the nesting limit. encode rebuilds a
 * library tree, and jsonText prints that tree. Equality and hashValue both start from the
 * variant's case, so the two must be changed together to keep equal values hashing equally.
 */
#include "bridge/JSONBlob.h"

#include "bridge/EventText.h"
#include "bridge/HashCombine.h"

#include <nlohmann/json.hpp>

#include <bit>
#include <cstring>

namespace Quenlark {

std::expected<JSONBlob, DecodingError> JSONBlob::decode(const nlohmann::json &json, const CodingPath &path) {
    return decodeAt(json, path, 0);
}

// Only containers test the depth, which starts at 0: 256 nested arrays decode, a 257th fails, and
// a scalar inside the innermost one is still accepted. The first failing child ends the whole
// decode, and its error is passed up unchanged.
std::expected<JSONBlob, DecodingError> JSONBlob::decodeAt(const nlohmann::json &json, const CodingPath &path,
                                                          int depth) {
    using value_t = nlohmann::json::value_t;
    switch (json.type()) {
    case value_t::object: {
        if (depth >= maxDepth)
            return std::unexpected(DecodingError::dataCorrupted(path, "invalid JSON value"));
        Object members;
        for (auto it = json.begin(); it != json.end(); ++it) {
            auto member = decodeAt(it.value(), appendingKey(path, it.key()), depth + 1);
            if (!member)
                return std::unexpected(member.error());
            members.emplace(it.key(), std::move(*member));
        }
        return object(std::move(members));
    }
    case value_t::array: {
        if (depth >= maxDepth)
            return std::unexpected(DecodingError::dataCorrupted(path, "invalid JSON value"));
        Array elements;
        elements.reserve(json.size());
        for (std::size_t i = 0; i < json.size(); ++i) {
            auto element = decodeAt(json[i], appendingIndex(path, static_cast<int>(i)), depth + 1);
            if (!element)
                return std::unexpected(element.error());
            elements.push_back(std::move(*element));
        }
        return array(std::move(elements));
    }
    case value_t::null: return null();
    case value_t::boolean: return boolean(json.get<bool>());
    case value_t::number_integer: return integer(json.get<std::int64_t>());
    // The library's parser stores non-negative integers as unsigned, so ordinary ids arrive here.
    // 9223372036854775807 stays an integer; 9223372036854775808 no longer fits and becomes a
    // double, which may lose low digits for larger values.
    case value_t::number_unsigned: {
        const auto value = json.get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(INT64_MAX))
            return integer(static_cast<std::int64_t>(value));
        return number(static_cast<double>(value));
    }
    case value_t::number_float: return number(json.get<double>());
    case value_t::string: return string(json.get<std::string>());
    // Reached by the library's binary and discarded values, which have no JSONBlob case.
    default: return std::unexpected(DecodingError::dataCorrupted(path, "invalid JSON value"));
    }
}

std::expected<JSONBlob, DecodingError> JSONBlob::parse(std::string_view text) {
    nlohmann::json json = nlohmann::json::parse(repairedUtf8(text), nullptr, false);
    if (json.is_discarded())
        return std::unexpected(DecodingError::dataCorrupted({}, "The given data was not valid JSON."));
    return decode(json);
}

nlohmann::json JSONBlob::encode() const {
    // kind() is the variant's own index, so the pointer dereferenced in each case is not null.
    switch (kind()) {
    case Kind::object: {
        nlohmann::json out = nlohmann::json::object();
        for (const auto &[key, value] : *asObject())
            out[key] = value.encode();
        return out;
    }
    case Kind::array: {
        nlohmann::json out = nlohmann::json::array();
        for (const auto &value : *asArray())
            out.push_back(value.encode());
        return out;
    }
    case Kind::string: return *asString();
    case Kind::integer: return *asInteger();
    case Kind::double_: return *asDouble();
    case Kind::boolean: return *asBool();
    case Kind::null: return nullptr;
    }
    return nullptr;
}

std::string JSONBlob::jsonText() const {
    // A string built directly through JSONBlob::string may hold ill-formed UTF-8. The replace
    // handler writes U+FFFD for it, where the default handler would throw. Non-finite doubles are
    // printed as null.
    return encode().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Values of different cases are unequal, so integer 1 differs from double 1.0. A NaN is unequal
// even to itself.
bool operator==(const JSONBlob &a, const JSONBlob &b) {
    // std::map compares members in key order, so member order never matters;
    // doubles compare numerically.
    return a.m_storage == b.m_storage;
}

std::size_t JSONBlob::hashValue() const {
    std::size_t seed = 0;
    hashCombineRaw(seed, m_storage.index());
    switch (kind()) {
    case Kind::object: {
        // Each member on its own, combined by exclusive or: order-free.
        std::size_t members = 0;
        for (const auto &[key, value] : *asObject()) {
            std::size_t member = std::hash<std::string>{}(key);
            hashCombineRaw(member, value.hashValue());
            // Key and value are mixed before the exclusive or, so {"a":1,"b":2} and {"a":2,"b":1}
            // do not simply combine the same four hashes.
            members ^= member;
        }
        hashCombineRaw(seed, members);
        break;
    }
    case Kind::array:
        // Folded in sequence, because element order counts in array equality.
        for (const auto &value : *asArray())
            hashCombineRaw(seed, value.hashValue());
        break;
    case Kind::string: hashCombine(seed, *asString()); break;
    case Kind::integer: hashCombine(seed, *asInteger()); break;
    case Kind::double_: {
        double value = *asDouble();
        if (value == 0)
            value = 0; // -0.0 hashes as +0.0, as they compare equal
        hashCombineRaw(seed, std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(value)));
        break;
    }
    case Kind::boolean: hashCombine(seed, *asBool()); break;
    case Kind::null: break;
    }
    return seed;
}

} // namespace Quenlark
