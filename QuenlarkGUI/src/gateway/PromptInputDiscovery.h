#pragma once
// The inputs a prompt file declares or uses, read without any engine: its
// YAML-like front matter (a small line reader of its own, not a YAML parser),
// {props.name} references in the body, and props bound in attributes of
// capitalised component tags. Nothing here fails; what does not fit is
// skipped. Patterns are built once and shared; any thread.

#include "models/PromptInput.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

// The inputs of a prompt source, in the order their names were first found.
std::vector<PromptInput> discoverPromptInputs(std::string_view source);

// Both lists merged: every valid name once, in order of first appearance, with
// the first known type and the first known default.
std::vector<PromptInput> mergePromptInputs(const std::vector<PromptInput> &first,
                                           const std::vector<PromptInput> &second);

// Steps of the front-matter reader, exposed for tests.
struct FrontMatterSplit {
    std::optional<std::string> frontMatter;
    std::string body;
};
FrontMatterSplit splitFrontMatter(std::string_view text);
std::string stripYAMLComment(std::string_view line);
std::optional<std::string> frontMatterScalar(std::string_view text);
std::vector<PromptInput> parseFrontMatterInputs(std::string_view frontMatter);
bool isPromptInputIdentifier(std::string_view name);

} // namespace Quenlark
