#pragma once
// StoredShortcut: a key binding of one stroke, or of two strokes pressed one
// after the other (a chord), with its JSON form and its texts in the design's
// modifier symbols (⌃ ⌥ ⇧ ⌘ then the key name). The symbol texts are what
// conflict reports compare; texts shown to the user go through ShortcutText.
// Modifier names are the design's: command is Ctrl, control is Meta (Super),
// option is Alt on this platform.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace Quenlark {

// Special key texts of a binding.
inline constexpr char shortcutKeyLeft[] = "\xE2\x86\x90";  // U+2190
inline constexpr char shortcutKeyRight[] = "\xE2\x86\x92"; // U+2192
inline constexpr char shortcutKeyUp[] = "\xE2\x86\x91";    // U+2191
inline constexpr char shortcutKeyDown[] = "\xE2\x86\x93";  // U+2193
inline constexpr char shortcutKeyReturn[] = "\r";
inline constexpr char shortcutKeyTab[] = "\t";

struct ShortcutStroke {
    std::string key;
    bool command = false;
    bool shift = false;
    bool option = false;
    bool control = false;
    std::optional<std::uint16_t> keyCode;

    static std::optional<ShortcutStroke> fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    // Design symbols then key name: "⇧⌘P".
    std::string displayString() const;
    std::string modifierSymbols() const;

    friend bool operator==(const ShortcutStroke &, const ShortcutStroke &) = default;
};

struct StoredShortcut {
    std::string key;
    bool command = false;
    bool shift = false;
    bool option = false;
    bool control = false;
    std::optional<std::uint16_t> keyCode;
    std::optional<std::string> chordKey;
    bool chordCommand = false;
    bool chordShift = false;
    bool chordOption = false;
    bool chordControl = false;
    std::optional<std::uint16_t> chordKeyCode;

    // A binding from its first stroke and an optional second one; an empty
    // chord key leaves the binding single-stroke (the chord flags still copied).
    static StoredShortcut fromStrokes(const ShortcutStroke &first, const std::optional<ShortcutStroke> &chord = {});

    bool isChord() const { return chordKey.has_value(); }
    ShortcutStroke firstStroke() const;
    std::optional<ShortcutStroke> chordStroke() const;

    // Reading fails on a missing "key", a value of the wrong type or a key
    // code outside 0...65535; absent or null flags read as false; an empty
    // "chordKey" reads as no chord; unknown members are ignored.
    static std::optional<StoredShortcut> fromJson(const nlohmann::json &json);
    // Always "key", the four flags and the four chord flags; the optional
    // members only when present.
    nlohmann::json toJson() const;
    static std::optional<StoredShortcut> fromJsonText(std::string_view text);
    std::string toJsonText() const;

    // "⇧⌘P", "⌃Tab", "G"; a chord: "⌃B C".
    std::string displayString() const;
    // The numbered actions' text: "⌘1…9"; a chord: "⌃B ⌘1…9".
    std::string numberedDisplayString() const;

    friend bool operator==(const StoredShortcut &, const StoredShortcut &) = default;
};

// The key's display name in the design's form: "Tab", "↩", "Space", the arrows
// as themselves, anything else upper-cased.
std::string designKeyName(const std::string &key);

} // namespace Quenlark
