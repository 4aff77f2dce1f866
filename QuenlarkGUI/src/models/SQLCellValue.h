#pragma once

// One cell of a query result as it arrives: a text, a number, a flag or null.
// It exists only while rows are read; results store every cell as text.
// Reading never fails: a list or object cell is the empty text.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace Quenlark {

struct SQLCellValue {
    // Integers of the JSON text are kept exactly (an id or a time beyond 2^53
    // keeps its digits); every other number is a double.
    using Storage = std::variant<std::string, double, bool, std::monostate, std::int64_t>;
    Storage value{std::monostate{}};

    static SQLCellValue decode(const nlohmann::json &json);
    nlohmann::json encode() const;
    // "true"/"false", "NULL", a whole number in the signed 64-bit range as its
    // digits, any other number in its shortest round-trip form.
    std::string text() const;

    friend bool operator==(const SQLCellValue &, const SQLCellValue &) = default;
};

} // namespace Quenlark
