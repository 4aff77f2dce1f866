// Readers of a request's "params". None fails: a params value that is not an object counts as
// no parameters, and a member of the wrong type counts as absent (or takes the default).
#pragma once

#include "Error.h"
#include "JsonValue.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace quenlark::session::params {

std::optional<std::string> stringParam(const JsonValue *params, std::string_view name);
std::optional<std::string> firstStringParam(const JsonValue *params, std::initializer_list<std::string_view> names);
// "sessionId", else "id" (the member inside params, not the request id).
std::optional<std::string> sessionIdParam(const JsonValue *params);
// A JSON integer from 0 to 65535, else the default.
std::uint16_t u16Param(const JsonValue *params, std::string_view name, std::uint16_t fallback);
// A JSON integer of 0 or more, else the default.
std::size_t sizeParam(const JsonValue *params, std::string_view name, std::size_t fallback);
bool boolParam(const JsonValue *params, std::string_view name, bool fallback);

// The text an environment value becomes: strings as they are, null as "", booleans as
// "true"/"false", integers in decimal, floats as plain decimals, anything else as compact JSON.
std::string envValueString(const JsonValue &value);
// "NAME=value" entries from the "env" member, else "environment"; absent when neither is an
// object (an "env" of another type is not passed over for "environment").
std::optional<std::vector<std::string>> envEntries(const JsonValue *params);

} // namespace quenlark::session::params
