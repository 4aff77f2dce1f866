/*
 * Converts key bindings between strokes, one flat record and JSON, and writes their symbol texts.
 * StoredShortcut keeps both strokes side by side in its own members; firstStroke and chordStroke
 * rebuild them as ShortcutStroke values, on which the display texts are built. Reading a binding
 * reuses the single-stroke reader on the same JSON object and then adds the chord members. A
 * wrongly typed known member rejects the whole binding, so no half-read one is returned.
 */
#include "commands/StoredShortcut.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

// Works on single bytes without the locale. The bytes of a multi-byte UTF-8 character all lie
// outside a to z, so they pass through unchanged.
std::string upper(const std::string &text) {
    std::string result;
    for (char c : text)
        result += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    // Non-ASCII letters: ICU has no upper-case helper in foundation; keys are
    // ASCII in every binding the application writes, so keep others as typed.
    return result;
}

// The symbols come out in one fixed order, so equal sets of modifiers give equal texts. The four
// parameters are all bool and in a different order from the output; swapped arguments would still
// compile.
std::string symbols(bool command, bool shift, bool option, bool control) {
    std::string text;
    if (control)
        text += "\xE2\x8C\x83"; // ⌃
    if (option)
        text += "\xE2\x8C\xA5"; // ⌥
    if (shift)
        text += "\xE2\x87\xA7"; // ⇧
    if (command)
        text += "\xE2\x8C\x98"; // ⌘
    return text;
}

// Reads an optional Boolean member: absent or null is false, another type fails.
bool readFlag(const nlohmann::json &json, const char *name, bool &ok) {
    const auto it = json.find(name);
    if (it == json.end() || it->is_null())
        return false;
    if (!it->is_boolean()) {
        // The readers only ever clear ok and never set it, so a caller can share one flag over
        // several reads and test it once at the end.
        ok = false;
        return false;
    }
    return it->get<bool>();
}

// A missing or null member is no error and gives no code. 36 and 36.0 both read as 36, while 36.5,
// -1, 70000 or a string clear ok.
std::optional<std::uint16_t> readKeyCode(const nlohmann::json &json, const char *name, bool &ok) {
    const auto it = json.find(name);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    // is_number_integer also holds for unsigned values, so the unsigned test has to come first for
    // them to be read as unsigned.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value <= 0xFFFF)
            return static_cast<std::uint16_t>(value);
    } else if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        if (value >= 0 && value <= 0xFFFF)
            return static_cast<std::uint16_t>(value);
    } else if (it->is_number_float()) {
        const double value = it->get<double>();
        // The range tests must stay ahead of the cast, since converting a double that does not fit
        // the target type is undefined. The cast drops the fraction, so 36.5 becomes 36, differs
        // from the original and is refused.
        if (value >= 0 && value <= 0xFFFF && value == static_cast<double>(static_cast<std::uint16_t>(value)))
            return static_cast<std::uint16_t>(value);
    }
    ok = false;
    return std::nullopt;
}

} // namespace

std::string designKeyName(const std::string &key) {
    if (key == shortcutKeyTab)
        return "Tab";
    if (key == shortcutKeyReturn)
        return "\xE2\x86\xA9"; // ↩
    if (key == " ")
        return "Space";
    if (key == shortcutKeyLeft || key == shortcutKeyRight || key == shortcutKeyUp || key == shortcutKeyDown)
        return key;
    return upper(key);
}

// Members it does not know are ignored, which is what lets StoredShortcut::fromJson pass in its
// whole object, chord members included.
std::optional<ShortcutStroke> ShortcutStroke::fromJson(const nlohmann::json &json) {
    if (!json.is_object())
        return std::nullopt;
    const auto key = json.find("key");
    if (key == json.end() || !key->is_string())
        return std::nullopt;
    bool ok = true;
    ShortcutStroke stroke;
    stroke.key = key->get<std::string>();
    stroke.command = readFlag(json, "command", ok);
    stroke.shift = readFlag(json, "shift", ok);
    stroke.option = readFlag(json, "option", ok);
    stroke.control = readFlag(json, "control", ok);
    stroke.keyCode = readKeyCode(json, "keyCode", ok);
    if (!ok)
        return std::nullopt;
    return stroke;
}

nlohmann::json ShortcutStroke::toJson() const {
    // Each inner list is a pair that starts with a string, and from such a list the JSON library
    // makes an object, not an array.
    nlohmann::json json = {
        {"key", key}, {"command", command}, {"shift", shift}, {"option", option}, {"control", control}};
    if (keyCode)
        json["keyCode"] = *keyCode;
    return json;
}

std::string ShortcutStroke::modifierSymbols() const { return symbols(command, shift, option, control); }

std::string ShortcutStroke::displayString() const { return modifierSymbols() + designKeyName(key); }

StoredShortcut StoredShortcut::fromStrokes(const ShortcutStroke &first, const std::optional<ShortcutStroke> &chord) {
    StoredShortcut shortcut;
    shortcut.key = first.key;
    shortcut.command = first.command;
    shortcut.shift = first.shift;
    shortcut.option = first.option;
    shortcut.control = first.control;
    shortcut.keyCode = first.keyCode;
    if (chord) {
        if (!chord->key.empty())
            shortcut.chordKey = chord->key;
        shortcut.chordCommand = chord->command;
        shortcut.chordShift = chord->shift;
        shortcut.chordOption = chord->option;
        shortcut.chordControl = chord->control;
        shortcut.chordKeyCode = chord->keyCode;
    }
    return shortcut;
}

ShortcutStroke StoredShortcut::firstStroke() const { return {key, command, shift, option, control, keyCode}; }

// The key alone decides whether there is a chord. Chord flags or a chord key code without a key
// give no stroke, yet toJson still writes them.
std::optional<ShortcutStroke> StoredShortcut::chordStroke() const {
    if (!chordKey)
        return std::nullopt;
    return ShortcutStroke{*chordKey, chordCommand, chordShift, chordOption, chordControl, chordKeyCode};
}

std::optional<StoredShortcut> StoredShortcut::fromJson(const nlohmann::json &json) {
    const auto first = ShortcutStroke::fromJson(json);
    if (!first)
        return std::nullopt;
    StoredShortcut shortcut = fromStrokes(*first);
    bool ok = true;
    shortcut.chordCommand = readFlag(json, "chordCommand", ok);
    shortcut.chordShift = readFlag(json, "chordShift", ok);
    shortcut.chordOption = readFlag(json, "chordOption", ok);
    shortcut.chordControl = readFlag(json, "chordControl", ok);
    shortcut.chordKeyCode = readKeyCode(json, "chordKeyCode", ok);
    // An absent, null or empty chord key leaves a single-stroke binding, but a number or other
    // type fails the read. The chord flags read above are kept in either case.
    const auto chordKey = json.find("chordKey");
    if (chordKey != json.end() && !chordKey->is_null()) {
        if (!chordKey->is_string())
            return std::nullopt;
        if (!chordKey->get_ref<const std::string &>().empty())
            shortcut.chordKey = chordKey->get<std::string>();
    }
    if (!ok)
        return std::nullopt;
    return shortcut;
}

nlohmann::json StoredShortcut::toJson() const {
    // The first stroke's object is the base, so its members sit at the top level beside the chord
    // ones, as fromJson expects.
    nlohmann::json json = firstStroke().toJson();
    json["chordCommand"] = chordCommand;
    json["chordShift"] = chordShift;
    json["chordOption"] = chordOption;
    json["chordControl"] = chordControl;
    if (chordKey)
        json["chordKey"] = *chordKey;
    if (chordKeyCode)
        json["chordKeyCode"] = *chordKeyCode;
    return json;
}

std::optional<StoredShortcut> StoredShortcut::fromJsonText(std::string_view text) {
    // The last argument turns exceptions off: malformed text comes back as a discarded value,
    // which has to be tested before use.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return fromJson(json);
}

std::string StoredShortcut::toJsonText() const { return toJson().dump(); }

std::string StoredShortcut::displayString() const {
    std::string text = firstStroke().displayString();
    if (const auto chord = chordStroke())
        text += " " + chord->displayString();
    return text;
}

// The key of the numbered stroke is left out and the range takes its place, so a binding stored as
// ⌘1 shows as ⌘1…9. In a chord the first stroke keeps its key.
std::string StoredShortcut::numberedDisplayString() const {
    static const std::string range = "1\xE2\x80\xA6"
                                     "9"; // 1…9
    if (const auto chord = chordStroke())
        return firstStroke().displayString() + " " + chord->modifierSymbols() + range;
    return firstStroke().modifierSymbols() + range;
}

} // namespace Quenlark
