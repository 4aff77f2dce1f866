#pragma once
// The input values of the prompts screen: the inputs a source declares merged
// with those known already, the defaults, the values carried over when the
// inputs change, and the values as compared for "unsaved values".

#include "models/PromptInput.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

using PromptInputValues = std::map<std::string, std::string>;

// The inputs the source declares, in their order, each taking the known
// input's type and default when it has them; the known list unchanged when
// the source declares none.
std::vector<PromptInput> mergePromptInputs(std::string_view source, const std::vector<PromptInput> &known);

// Name to default value of every input that has one (a later repeat wins).
PromptInputValues defaultPromptInputValues(const std::vector<PromptInput> &inputs);

// Per input: its value, else its default, else nothing; other names dropped.
PromptInputValues carryOverPromptInputValues(const std::vector<PromptInput> &inputs, const PromptInputValues &values,
                                             const PromptInputValues &defaults);

// Per input: its value or the empty text; other names ignored. Missing and
// empty values compare equal.
PromptInputValues normalizedPromptInputValues(const PromptInputValues &values, const std::vector<PromptInput> &inputs);

} // namespace Quenlark
