/*
 * Converts one declared prompt input between JSON and its struct, accepting two spellings of the
 * default value but writing one.
 */
#include "models/PromptInput.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<PromptInput, DecodingError> PromptInput::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    PromptInput input;
    QLK_TRY_ASSIGN(input.name, c.decodeString("name"));
    QLK_TRY_ASSIGN(input.type, c.decodeStringIfPresent("type"));
    // The order of the list is the precedence: "defaultValue" matters only when "default" yields
    // nothing.
    QLK_TRY_ASSIGN(input.defaultValue, firstText(c, {"default", "defaultValue"}));
    return input;
}

nlohmann::json PromptInput::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["name"] = name;
    putIfPresent(out, "type", type);
    // An input read from "defaultValue" therefore comes back under "default", which decode tries
    // first.
    putIfPresent(out, "default", defaultValue);
    return out;
}

} // namespace Quenlark
