// A parsed JSON text as the daemon keeps it: object members in document order, integers that
// do not fit 64 signed bits kept as their digits, floats kept with their literal text, so an
// echoed value is written back as it came in.
#pragma once

#include "Error.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenlark::session {

struct JsonValue {
    enum class Kind { Null, Bool, Integer, Float, NumberText, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    double number = 0;
    // String: the decoded string. NumberText: the digits. Float: the literal as written.
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // Declared here and defaulted out of line: a pair holding the still
    // incomplete JsonValue is instantiated above, which clang's checks of
    // implicit members reject with libstdc++.
    JsonValue();
    ~JsonValue();
    JsonValue(const JsonValue &);
    JsonValue(JsonValue &&) noexcept;
    JsonValue &operator=(const JsonValue &);
    JsonValue &operator=(JsonValue &&) noexcept;

    bool isObject() const { return kind == Kind::Object; }
    // The value of the first member with that name, or nullptr (also when this is no object).
    const JsonValue *member(std::string_view name) const;
};

// Deepest nesting of arrays and objects a parsed text may have.
inline constexpr int kJsonMaxDepth = 256;

// Parses one JSON text (RFC 8259; surrounding whitespace allowed). Failures: "SyntaxError",
// "UnexpectedEndOfInput", "DuplicateField" (an object repeats a member name), "NestingTooDeep".
Result<JsonValue> parseJson(std::string_view text);

// Appends the value as compact JSON (no whitespace, members in order).
void appendJson(std::string &out, const JsonValue &value);
// Appends a JSON string literal: quotation mark, reverse solidus and bytes 0x00-0x1F escaped,
// every other byte written unchanged.
void appendJsonString(std::string &out, std::string_view text);
std::string jsonText(const JsonValue &value);

// Builds one compact JSON object member by member, in call order.
class JsonObjectWriter {
public:
    JsonObjectWriter() : m_out("{") {}
    JsonObjectWriter &string(std::string_view name, std::string_view value);
    JsonObjectWriter &optionalString(std::string_view name, const std::string *value);
    JsonObjectWriter &integer(std::string_view name, std::int64_t value);
    JsonObjectWriter &boolean(std::string_view name, bool value);
    JsonObjectWriter &null(std::string_view name);
    JsonObjectWriter &raw(std::string_view name, std::string_view jsonText);
    std::string finish() &&;

private:
    void key(std::string_view name);
    std::string m_out;
    bool m_first = true;
};

} // namespace quenlark::session
