/*
 * Carries a JSON scalar between its JSON form and its display text. Decoding picks the variant
 * member from the JSON type, and the two output methods test the members in turn, with null as
 * what remains.
 */
#include "models/SQLCellValue.h"

#include "foundation/NumberText.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

SQLCellValue SQLCellValue::decode(const nlohmann::json &json) {
    switch (json.type()) {
    case nlohmann::json::value_t::null: return {std::monostate{}};
    case nlohmann::json::value_t::string: return {json.get<std::string>()};
    case nlohmann::json::value_t::boolean: return {json.get<bool>()};
    case nlohmann::json::value_t::number_integer: return {json.get<std::int64_t>()};
    // The parser stores non-negative integers as unsigned, so an ordinary 5 comes through here.
    // 9223372036854775807 still fits the signed member; one more becomes a double and may lose
    // digits.
    case nlohmann::json::value_t::number_unsigned: {
        const auto value = json.get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(INT64_MAX))
            return {static_cast<std::int64_t>(value)};
        return {static_cast<double>(value)};
    }
    case nlohmann::json::value_t::number_float: return {json.get<double>()};
    // Lists and objects end here, and their content is not kept: encode() then gives "" and not
    // the original value.
    default: return {std::string()};
    }
}

nlohmann::json SQLCellValue::encode() const {
    if (const auto *text = std::get_if<std::string>(&value))
        return *text;
    if (const auto *number = std::get_if<double>(&value))
        return *number;
    if (const auto *flag = std::get_if<bool>(&value))
        return *flag;
    if (const auto *integer = std::get_if<std::int64_t>(&value))
        return *integer;
    return nullptr;
}

std::string SQLCellValue::text() const {
    if (const auto *text = std::get_if<std::string>(&value))
        return *text;
    if (const auto *number = std::get_if<double>(&value))
        return numberText(*number);
    if (const auto *flag = std::get_if<bool>(&value))
        return *flag ? "true" : "false";
    if (const auto *integer = std::get_if<std::int64_t>(&value))
        return std::to_string(*integer);
    // Only null is left. A text cell holding "NULL" gives the same result, so the two cannot be
    // told apart afterwards.
    return "NULL";
}

} // namespace Quenlark
