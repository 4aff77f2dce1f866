#pragma once
// AnyCodingKey: a JSON member name chosen at run time. Only stringValue
// selects a member; intValue is the name read as a decimal integer.

#include <cstdint>
#include <optional>
#include <string>

namespace Quenlark {

struct AnyCodingKey {
    std::string stringValue;
    std::optional<std::int64_t> intValue;

    // intValue: an optional "+" or "-" and at least one digit, nothing else,
    // within the signed 64-bit range.
    static AnyCodingKey fromString(std::string text);
    static AnyCodingKey fromInt(std::int64_t value);

    friend bool operator==(const AnyCodingKey &, const AnyCodingKey &) = default;
    std::size_t hashValue() const;
};

} // namespace Quenlark
