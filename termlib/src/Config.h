// Config: the library's configuration, read from "key = value" files.
// Keys: font-family, font-size, scrollback-limit (lines), foreground,
// background, cursor-color, selection-background, palette (N=#rrggbb),
// clipboard-read (ask|deny), clipboard-write (allow|ask|deny), clipboard-paste-protection (true|false).
// Built and finalized on the main thread, read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qlt {

enum class ClipboardAccess { Allow, Ask, Deny };

struct Config {
    std::string fontFamily = "JetBrains Mono";
    double fontSize = 13.0;
    size_t scrollbackLimit = 10000;
    uint32_t foreground = 0xD8DEE9; // 0xRRGGBB
    uint32_t background = 0x0C0E16;
    uint32_t cursorColor = 0xD8DEE9;
    uint32_t selectionBackground = 0x3B4A6B;
    double padding = 4; // blank logical pixels between the item's edges and the cells
    std::array<uint32_t, 256> palette = defaultPalette();
    ClipboardAccess clipboardRead = ClipboardAccess::Ask;
    ClipboardAccess clipboardWrite = ClipboardAccess::Allow;
    bool pasteProtection = true;
    bool finalized = false;
    std::vector<std::string> diagnostics;

    // Applies one file's text; `origin` names it in diagnostics.
    void loadText(std::string_view text, std::string_view origin);
    bool loadFile(const std::string &path);
    void loadDefaultFiles();
    void finalize() { finalized = true; }

    static std::array<uint32_t, 256> defaultPalette();
    static std::string defaultFilePath();

private:
    void apply(std::string_view key, std::string_view value, std::string_view where);
};

} // namespace qlt
