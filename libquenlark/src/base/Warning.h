// Warning lines of the core library on standard error.
#pragma once

#include <string_view>

namespace quenlark::core {

// Writes `line` plus a line feed to standard error in one write(2), so lines
// of different threads never interleave.
void writeWarningLine(std::string_view line);

} // namespace quenlark::core
