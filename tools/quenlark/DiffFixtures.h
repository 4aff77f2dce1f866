#pragma once
// Real `git diff` output of fixture files (fixtures/<name>.diff), compiled
// into the stand-in: one file's diff, or several files' one after another.

#include <string>
#include <string_view>
#include <vector>

namespace standin {

// The fixture's text; empty for an unknown name.
std::string_view diffFixture(std::string_view name);

} // namespace standin
