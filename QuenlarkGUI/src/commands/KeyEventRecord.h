#pragma once
// KeyEventRecord: a key press as the shortcut rules read it: the characters it
// produced, the characters without modifiers, the modifier bits and the
// design's key code. PlatformKeyMap builds it from a QKeyEvent; tests build it
// directly.

#include <cstdint>
#include <optional>
#include <string>

namespace Quenlark {

// Modifier bits of the shortcut rules. On this platform Command is Ctrl,
// Control is Meta (Super) and Option is Alt.
namespace KeyModifier {
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t numericPad = 0x200000;
inline constexpr std::uint64_t help = 0x400000;
inline constexpr std::uint64_t function = 0x800000;
// The bits a match compares.
inline constexpr std::uint64_t matchMask = 0xFF5E0000;
} // namespace KeyModifier

// Key codes the rules look at (the design's hardware codes).
namespace KeyCode {
inline constexpr std::uint16_t unknown = 0xFFFF;
inline constexpr std::uint16_t leftArrow = 123;
inline constexpr std::uint16_t rightArrow = 124;
inline constexpr std::uint16_t downArrow = 125;
inline constexpr std::uint16_t upArrow = 126;
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t keypadEnter = 76;
inline constexpr std::uint16_t comma = 43;
inline constexpr std::uint16_t period = 47;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t delete_ = 51;
inline constexpr std::uint16_t digit1 = 18, digit2 = 19, digit3 = 20, digit4 = 21, digit5 = 23, digit6 = 22,
                               digit7 = 26, digit8 = 28, digit9 = 25, digit0 = 29;
} // namespace KeyCode

struct KeyEventRecord {
    std::optional<std::string> characters;
    std::optional<std::string> charactersIgnoringModifiers;
    std::uint64_t modifierFlags = 0;
    std::uint16_t keyCode = KeyCode::unknown;
};

} // namespace Quenlark
