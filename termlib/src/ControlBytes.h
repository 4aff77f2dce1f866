#pragma once

// The C0 control bytes the parser and the scanner of OSC strings stop on.

namespace qlt {

inline constexpr unsigned char kEsc = 0x1b;
inline constexpr unsigned char kBel = 0x07;
inline constexpr unsigned char kCan = 0x18;
inline constexpr unsigned char kSub = 0x1a;

} // namespace qlt
