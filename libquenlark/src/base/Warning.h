// Warning lines of the core library on standard error.
#pragma once

#include <string>
#include <string_view>

namespace quenlark::core {

// Writes `line` plus a line feed to standard error in one write(2), so lines
// of different threads never interleave. The line is written as
// warningLineText gives it.
void writeWarningLine(std::string_view line);

// `line` as it may reach a terminal: texts from the service or the wire end
// up in warning lines, and a terminal would act on their control characters
// (set its title, move the cursor, end the line). C0 controls, DEL and the C1
// controls (U+0080-U+009F) are written as the event texts write them
// ("\n", "\u001b", "\u009b"); ill-formed UTF-8 (a lone 0x9B is CSI to a
// terminal reading 8-bit controls) becomes U+FFFD. Everything else stays.
std::string warningLineText(std::string_view line);

} // namespace quenlark::core
