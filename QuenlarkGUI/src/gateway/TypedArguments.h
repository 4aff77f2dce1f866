#pragma once
// Values of typed-method argument objects: an absent optional is sent as JSON
// null under its key, never left out.

#include <nlohmann/json.hpp>

#include <optional>

namespace Quenlark {

template <typename T> nlohmann::json nullable(const std::optional<T> &value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

} // namespace Quenlark
