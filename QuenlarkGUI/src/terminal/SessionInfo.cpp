/*
 * Converts a session between the daemon's JSON object and SessionInfo. Decoding collects each
 * member through typed readers that let an absent or null member pass and stop at the first wrong
 * one, leaving the reason in the error string. Encoding writes only the members that are set, so
 * decoding its output gives an equal value.
 */
#include "terminal/SessionInfo.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace Quenlark {

namespace {

// Reads an optional member; false when it is present with the wrong type.
bool readText(const nlohmann::json &object, const char *key, std::optional<std::string> &out, std::string &error) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    if (!it->is_string()) {
        error = std::string("member \"") + key + "\" is not a string";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

template <typename Int>
bool readInteger(const nlohmann::json &object, const char *key, std::optional<Int> &out, std::string &error) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    // The library also calls unsigned values integers, so the two cases are kept apart and a huge
    // unsigned value cannot turn negative in the comparison. For a 16-bit member 65535 fits, while
    // 70000, -1 and the floating-point 24.0 are refused.
    const bool fits =
        (it->is_number_unsigned() && it->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<Int>::max())) ||
        (it->is_number_integer() && !it->is_number_unsigned() &&
         it->get<std::int64_t>() >= std::int64_t(std::numeric_limits<Int>::min()) &&
         it->get<std::int64_t>() <= std::int64_t(std::numeric_limits<Int>::max()));
    if (!fits) {
        error = std::string("member \"") + key + "\" is not a fitting integer";
        return false;
    }
    out = Int(it->get<std::int64_t>());
    return true;
}

} // namespace

std::optional<SessionInfo> SessionInfo::decode(const nlohmann::json &json, std::string &error) {
    if (!json.is_object()) {
        error = "session info is not an object";
        return std::nullopt;
    }
    SessionInfo info;
    const auto id = json.find("id");
    if (id == json.end() || !id->is_string()) {
        error = "member \"id\" is missing or not a string";
        return std::nullopt;
    }
    info.id = id->get<std::string>();
    std::optional<std::string> state;
    // Evaluation stops at the first failure, so error describes that member.
    if (!readText(json, "title", info.title, error) || !readText(json, "state", state, error) ||
        !readInteger(json, "pid", info.pid, error) || !readText(json, "cwd", info.cwd, error) ||
        !readInteger(json, "rows", info.rows, error) || !readInteger(json, "cols", info.cols, error))
        return std::nullopt;
    // Read through an optional so that an absent state keeps the struct's default.
    if (state)
        info.state = *state;
    return info;
}

nlohmann::json SessionInfo::encode() const {
    nlohmann::json json = {{"id", id}, {"state", state}};
    if (title)
        json["title"] = *title;
    if (pid)
        json["pid"] = *pid;
    if (cwd)
        json["cwd"] = *cwd;
    if (rows)
        json["rows"] = *rows;
    if (cols)
        json["cols"] = *cols;
    return json;
}

} // namespace Quenlark
