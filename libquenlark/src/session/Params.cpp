/*
 * Each reader takes a pointer to the request's params, which may be null, looks a member up
 * through one shared helper and accepts it only if its JSON kind fits. Strings and environment
 * entries come back as an optional, numbers and booleans fall back to the caller's default.
 * Environment values of every kind are turned into text so that they can form NAME=value entries.
 */
#include "Params.h"

#include <charconv>
#include <cmath>

namespace quenlark::session::params {

namespace {
const JsonValue *objectMember(const JsonValue *params, std::string_view name) {
    return params ? params->member(name) : nullptr; // member() answers nullptr for non-objects
}
} // namespace

std::optional<std::string> stringParam(const JsonValue *params, std::string_view name) {
    const JsonValue *v = objectMember(params, name);
    if (!v || v->kind != JsonValue::Kind::String)
        return std::nullopt;
    return v->text;
}

std::optional<std::string> firstStringParam(const JsonValue *params, std::initializer_list<std::string_view> names) {
    // A member of the wrong kind does not end the search: {"sessionId":5,"id":"a"} gives "a". An
    // empty string does count as found.
    for (std::string_view name : names)
        if (auto v = stringParam(params, name))
            return v;
    return std::nullopt;
}

std::optional<std::string> sessionIdParam(const JsonValue *params) {
    return firstStringParam(params, {"sessionId", "id"});
}

std::uint16_t u16Param(const JsonValue *params, std::string_view name, std::uint16_t fallback) {
    const JsonValue *v = objectMember(params, name);
    // The range is checked before the cast, which would otherwise wrap 65536 to 0.
    if (!v || v->kind != JsonValue::Kind::Integer || v->integer < 0 || v->integer > 65535)
        return fallback;
    return static_cast<std::uint16_t>(v->integer);
}

std::size_t sizeParam(const JsonValue *params, std::string_view name, std::size_t fallback) {
    const JsonValue *v = objectMember(params, name);
    // A negative count cast to size_t would become a huge one, so it takes the fallback.
    if (!v || v->kind != JsonValue::Kind::Integer || v->integer < 0)
        return fallback;
    return static_cast<std::size_t>(v->integer);
}

bool boolParam(const JsonValue *params, std::string_view name, bool fallback) {
    const JsonValue *v = objectMember(params, name);
    if (!v || v->kind != JsonValue::Kind::Bool)
        return fallback;
    return v->boolean;
}

std::string envValueString(const JsonValue &value) {
    switch (value.kind) {
    case JsonValue::Kind::String: return value.text;
    case JsonValue::Kind::Null: return {};
    case JsonValue::Kind::Bool: return value.boolean ? "true" : "false";
    case JsonValue::Kind::Integer: return std::to_string(value.integer);
    case JsonValue::Kind::Float: {
        if (!std::isfinite(value.number))
            return value.text; // beyond double's range: the literal as written
        // The largest double has 309 digits in fixed notation, so 512 bytes hold it. Without a
        // precision, to_chars writes the shortest text that reads back the same, such as 0.1.
        char buf[512];
        auto r = std::to_chars(buf, buf + sizeof buf, value.number, std::chars_format::fixed);
        if (r.ec == std::errc())
            return std::string(buf, r.ptr);
        return value.text;
    }
    default: return jsonText(value);
    }
}

std::optional<std::vector<std::string>> envEntries(const JsonValue *params) {
    if (!params || !params->isObject())
        return std::nullopt;
    const JsonValue *env = params->member("env");
    if (!env)
        env = params->member("environment");
    if (!env || !env->isObject())
        return std::nullopt;
    std::vector<std::string> entries;
    entries.reserve(env->members.size());
    for (const auto &[name, value] : env->members)
        entries.push_back(name + "=" + envValueString(value));
    return entries;
}

} // namespace quenlark::session::params
