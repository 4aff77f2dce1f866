// The top-level members of a JSON object text, read once: strings and integers
// with their text, any other value only as present. A write's payload is parsed
// into this once by the session; the echo table and the route builder both
// read it, and an acknowledgement body is read the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlark::core {

class JsonMembers {
public:
    enum class Type : uint8_t { String, Integer, Other };
    struct Member {
        std::string name;
        Type type = Type::Other;
        bool fitsInt64 = false; // integers only: false for unsigned values above INT64_MAX
        std::string text;       // the string's value, or the integer in decimal ("-" when negative)
    };

    // Nested content is skipped while parsing, so deep input costs neither
    // memory nor recursion. A repeated name keeps its last value. Bad JSON and
    // non-objects give no members and isObject() false. Throws std::bad_alloc.
    static JsonMembers parse(std::string_view json);

    bool isObject() const { return m_object; }
    const Member *find(std::string_view name) const;
    // A member as key text: a string as is, an integer that fits int64 in
    // decimal; anything else (and a missing member) is none.
    std::optional<std::string> keyText(std::string_view name) const;

private:
    bool m_object = false;
    std::vector<Member> m_members;
};

// A write action's payload: its text as sent and its members as parsed.
struct WritePayload {
    std::string json;
    JsonMembers members;

    static WritePayload parse(std::string_view json) { return {std::string(json), JsonMembers::parse(json)}; }
};

} // namespace quenlark::core
