#pragma once

// A prompt file of the project with its declared inputs. Read strictly with
// camelCase keys only; "inputs" absent stays absent (not an empty list).
// Identity: id.

#include "foundation/DecodingError.h"
#include "models/PromptInput.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

struct QuenlarkPrompt {
    std::string id;
    std::optional<std::string> entryFile;
    std::optional<std::string> source;
    std::optional<std::vector<PromptInput>> inputs;

    static std::expected<QuenlarkPrompt, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const QuenlarkPrompt &, const QuenlarkPrompt &) = default;
};

} // namespace Quenlark
