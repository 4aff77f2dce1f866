/*
 * Converts a prompt and its declared inputs between JSON and structs, leaving each input to
 * PromptInput.
 */
#include "models/QuenlarkPrompt.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<QuenlarkPrompt, DecodingError> QuenlarkPrompt::decode(const nlohmann::json &json,
                                                                    const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    QuenlarkPrompt prompt;
    QLK_TRY_ASSIGN(prompt.id, c.decodeString("id"));
    QLK_TRY_ASSIGN(prompt.entryFile, c.decodeStringIfPresent("entryFile"));
    QLK_TRY_ASSIGN(prompt.source, c.decodeStringIfPresent("source"));
    // One input that fails to decode, for instance for want of its "name", fails the whole prompt.
    QLK_TRY_ASSIGN(prompt.inputs, decodeModelListIfPresent<PromptInput>(c, "inputs"));
    return prompt;
}

nlohmann::json QuenlarkPrompt::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["id"] = id;
    putIfPresent(out, "entryFile", entryFile);
    putIfPresent(out, "source", source);
    // Tests whether there is a list, not whether it has elements: an empty list still gets its
    // key, so it stays distinct from an absent one.
    if (inputs)
        out["inputs"] = encodeModelList(*inputs);
    return out;
}

} // namespace Quenlark
