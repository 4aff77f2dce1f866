#pragma once

// One input that a prompt file declares. "name" is required; the default
// value is read from "default", else "defaultValue", and written under
// "default" only. Identity: name.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct PromptInput {
    std::string name;
    std::optional<std::string> type;
    std::optional<std::string> defaultValue;

    static std::expected<PromptInput, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const PromptInput &, const PromptInput &) = default;
};

} // namespace Quenlark
