/*
 * Reads a JSON object text through parser events and keeps only the root's own members. The reader
 * tracks nesting depth, remembers a key until its value arrives, and records the pair; parse()
 * hands the list over only when the whole text parsed and its root is an object. Lookups then work
 * on that list without touching the JSON again.
 */
#include "base/JsonMembers.h"

#include <nlohmann/json.hpp>

namespace quenlark::core {

namespace {

// SAX events of a document, kept only at depth 1 (the members of the root).
class TopLevelReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::vector<JsonMembers::Member> members;
    bool rootIsObject = false;

    bool null() override { return scalar(JsonMembers::Type::Other); }
    bool boolean(bool) override { return scalar(JsonMembers::Type::Other); }
    bool number_integer(number_integer_t value) override {
        return scalar(JsonMembers::Type::Integer, std::to_string(value), true);
    }
    // The parser reports non-negative integers here and negative ones above, so only this side can
    // exceed int64. Integers too large for 64 bits arrive as floats and become Other.
    bool number_unsigned(number_unsigned_t value) override {
        return scalar(JsonMembers::Type::Integer, std::to_string(value),
                      value <= static_cast<number_unsigned_t>(INT64_MAX));
    }
    bool number_float(number_float_t, const string_t &) override { return scalar(JsonMembers::Type::Other); }
    bool string(string_t &value) override { return scalar(JsonMembers::Type::String, std::move(value)); }
    bool binary(binary_t &) override { return scalar(JsonMembers::Type::Other); }
    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t &name) override {
        if (m_depth == 1)
            m_pendingKey = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    // Returning false stops the parse, and parse() then drops the members gathered before the
    // error.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    bool scalar(JsonMembers::Type type, std::string text = {}, bool fitsInt64 = false) {
        if (m_depth == 1)
            record(type, std::move(text), fitsInt64);
        return true;
    }
    // For {"a":{"b":1}} the root opens at depth 0, "a" is recorded as Other at depth 1, and "b" at
    // depth 2 is passed over.
    bool open(bool object) {
        if (m_depth == 0)
            rootIsObject = object;
        else if (m_depth == 1)
            record(JsonMembers::Type::Other, {}, false);
        ++m_depth;
        return true;
    }
    bool close() {
        --m_depth;
        return true;
    }
    // Elements of a root array also sit at depth 1 but have no key, so they are dropped.
    void record(JsonMembers::Type type, std::string text, bool fitsInt64) {
        if (rootIsObject)
            members.push_back({std::move(m_pendingKey), type, fitsInt64, std::move(text)});
    }

    std::size_t m_depth = 0;
    std::string m_pendingKey;
};

} // namespace

JsonMembers JsonMembers::parse(std::string_view json) {
    TopLevelReader reader;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(json.begin(), json.end(), &reader);
    } catch (const nlohmann::json::exception &) {
        ok = false;
    }
    JsonMembers out;
    if (ok && reader.rootIsObject) {
        out.m_object = true;
        out.m_members = std::move(reader.members);
    }
    return out;
}

// The pointer is into m_members and lasts as long as this object's list.
const JsonMembers::Member *JsonMembers::find(std::string_view name) const {
    // From the back: a repeated name keeps its last value.
    for (auto it = m_members.rbegin(); it != m_members.rend(); ++it)
        if (it->name == name)
            return &*it;
    return nullptr;
}

std::optional<std::string> JsonMembers::keyText(std::string_view name) const {
    const Member *m = find(name);
    if (!m || m->type == Type::Other || (m->type == Type::Integer && !m->fitsInt64))
        return std::nullopt;
    return m->text;
}

} // namespace quenlark::core
