#include "data/PromptInputValues.h"

#include "gateway/PromptInputDiscovery.h"

namespace Quenlark {

std::vector<PromptInput> mergePromptInputs(std::string_view source, const std::vector<PromptInput> &known) {
    std::vector<PromptInput> local = discoverPromptInputs(source);
    if (local.empty())
        return known;
    std::map<std::string, const PromptInput *> byName;
    for (const PromptInput &input : known)
        byName.emplace(input.name, &input);
    for (PromptInput &input : local) {
        auto found = byName.find(input.name);
        if (found == byName.end())
            continue;
        if (found->second->type)
            input.type = found->second->type;
        if (found->second->defaultValue)
            input.defaultValue = found->second->defaultValue;
    }
    return local;
}

PromptInputValues defaultPromptInputValues(const std::vector<PromptInput> &inputs) {
    PromptInputValues values;
    for (const PromptInput &input : inputs)
        if (input.defaultValue)
            values[input.name] = *input.defaultValue;
    return values;
}

PromptInputValues carryOverPromptInputValues(const std::vector<PromptInput> &inputs, const PromptInputValues &values,
                                             const PromptInputValues &defaults) {
    PromptInputValues result;
    for (const PromptInput &input : inputs) {
        if (auto value = values.find(input.name); value != values.end())
            result[input.name] = value->second;
        else if (auto fallback = defaults.find(input.name); fallback != defaults.end())
            result[input.name] = fallback->second;
    }
    return result;
}

PromptInputValues normalizedPromptInputValues(const PromptInputValues &values, const std::vector<PromptInput> &inputs) {
    PromptInputValues result;
    for (const PromptInput &input : inputs) {
        auto value = values.find(input.name);
        result[input.name] = value == values.end() ? std::string() : value->second;
    }
    return result;
}

} // namespace Quenlark
