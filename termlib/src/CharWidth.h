// How many cells a code point takes on the terminal grid: 0 for combining
// marks and format characters (they join the cell before them), 2 for East
// Asian wide and fullwidth characters and emoji, 1 otherwise.
#pragma once

namespace qlt {

int charWidth(char32_t c);

} // namespace qlt
