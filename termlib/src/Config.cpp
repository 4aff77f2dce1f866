/*
 * Turns "key = value" text into the fields of Config. The default path leads through loadFile to
 * loadText, which cuts the text into lines and hands each pair to apply. A bad line adds a
 * diagnostic and leaves the field as it was, and loading goes on with the next line. Values are
 * stored as they are read, so a later line or file wins over an earlier one. Once finalized is
 * set, the loaders change nothing.
 */
#include "Config.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qlt {

namespace {

// Dropping the carriage return as well lets files with CRLF line ends parse. The result is still a
// view into the caller's text.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Takes exactly six hex digits, with or without a leading #. The output is written only on
// success, so callers can pass the live field and keep its old value on failure.
bool parseColor(std::string_view v, uint32_t &out) {
    if (!v.empty() && v.front() == '#')
        v.remove_prefix(1);
    if (v.size() != 6)
        return false;
    uint32_t value = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), value, 16);
    // The end check catches a value that starts well but goes wrong: "12zz56" parses as 0x12 and
    // stops at the first z.
    if (ec != std::errc{} || p != v.data() + v.size())
        return false;
    out = value;
    return true;
}

// With allowAllowed false, "allow" counts as an invalid value like any unknown word, and the
// setting keeps its value.
bool parseAccess(std::string_view v, ClipboardAccess &out, bool allowAllowed) {
    if (v == "ask")
        out = ClipboardAccess::Ask;
    else if (v == "deny")
        out = ClipboardAccess::Deny;
    else if (v == "allow" && allowAllowed)
        out = ClipboardAccess::Allow;
    else
        return false;
    return true;
}

} // namespace

std::array<uint32_t, 256> Config::defaultPalette() {
    std::array<uint32_t, 256> p{};
    const uint32_t base[16] = {0x1D2029, 0xE06C75, 0x98C379, 0xE5C07B, 0x61AFEF, 0xC678DD, 0x56B6C2, 0xC8CCD4,
                               0x5C6370, 0xFF7A85, 0xB5E890, 0xFFD68A, 0x82C4FF, 0xDE9BF0, 0x7FD3DE, 0xFFFFFF};
    for (int i = 0; i < 16; ++i)
        p[size_t(i)] = base[i];
    // xterm's 6x6x6 colour cube and grey ramp.
    const uint32_t levels[6] = {0, 95, 135, 175, 215, 255};
    // The index is read as three base-6 digits, red first. Entry 196 has i = 180, digits 5, 0, 0,
    // and so becomes 0xFF0000.
    for (int i = 0; i < 216; ++i)
        p[size_t(16 + i)] = (levels[i / 36] << 16) | (levels[(i / 6) % 6] << 8) | levels[i % 6];
    for (int i = 0; i < 24; ++i) {
        // The greys run from 8 to 238 in steps of 10, leaving pure black and white to the cube.
        const uint32_t g = 8 + 10 * uint32_t(i);
        p[size_t(232 + i)] = (g << 16) | (g << 8) | g;
    }
    return p;
}

std::string Config::defaultFilePath() {
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory specification asks, and
    // HOME is tried instead.
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/quenlark/terminal.conf";
    const char *home = std::getenv("HOME");
    // The empty path tells loadDefaultFiles that there is nothing to load.
    if (!home || !*home)
        return {};
    return std::string(home) + "/.config/quenlark/terminal.conf";
}

void Config::loadDefaultFiles() {
    const std::string path = defaultFilePath();
    if (path.empty())
        return;
    // Without this probe, loadFile would add a "cannot be read" diagnostic for every user who has
    // no file.
    std::ifstream probe(path);
    if (!probe)
        return; // no file is the normal case
    loadFile(path);
}

// True means that the file was opened and its text handed on, not that its lines were valid; those
// problems are found in diagnostics.
bool Config::loadFile(const std::string &path) {
    if (finalized)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        diagnostics.push_back(path + ": cannot be read");
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    loadText(text.str(), path);
    return true;
}

void Config::loadText(std::string_view text, std::string_view origin) {
    if (finalized)
        return;
    size_t lineNo = 0;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        // On a last line without a newline nl is npos, and substr then takes all that remains.
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++lineNo;
        line = trim(line);
        if (line.empty() || line.front() == '#')
            continue;
        const std::string where = std::string(origin) + ":" + std::to_string(lineNo);
        // The split is at the first equals sign, so "palette = 1=#E06C75" keeps "1=#E06C75" whole
        // as its value.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            diagnostics.push_back(where + ": expected key = value");
            continue;
        }
        apply(trim(line.substr(0, eq)), trim(line.substr(eq + 1)), where);
    }
}

void Config::apply(std::string_view key, std::string_view value, std::string_view where) {
    auto bad = [&] { diagnostics.push_back(std::string(where) + ": invalid value for " + std::string(key)); };
    if (key == "font-family") {
        if (value.empty())
            bad();
        else
            fontFamily = std::string(value);
    } else if (key == "font-size") {
        double v = 0;
        // from_chars takes a point as the decimal mark whatever the locale. It must also reach the
        // end of the value, so "13pt" is refused.
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        if (ec != std::errc{} || p != value.data() + value.size() || v < 4 || v > 200)
            bad();
        else
            fontSize = v;
    } else if (key == "scrollback-limit") {
        size_t v = 0;
        // The unsigned type makes from_chars refuse a minus sign, and a number too large for
        // size_t comes back as an error. Zero is accepted.
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        if (ec != std::errc{} || p != value.data() + value.size() || v > 1000000)
            bad();
        else
            scrollbackLimit = v;
    } else if (key == "foreground") {
        if (!parseColor(value, foreground))
            bad();
    } else if (key == "background") {
        if (!parseColor(value, background))
            bad();
    } else if (key == "cursor-color") {
        if (!parseColor(value, cursorColor))
            bad();
    } else if (key == "selection-background") {
        if (!parseColor(value, selectionBackground))
            bad();
    } else if (key == "palette") {
        const size_t eq = value.find('=');
        unsigned index = 0;
        // The colour goes to a local first, so the palette entry changes only when both index and
        // colour are valid.
        uint32_t rgb = 0;
        if (eq == std::string_view::npos)
            return bad();
        const std::string_view idx = trim(value.substr(0, eq));
        auto [p, ec] = std::from_chars(idx.data(), idx.data() + idx.size(), index);
        // The index is checked before it is used as a subscript; a value such as 256 ends here.
        if (ec != std::errc{} || p != idx.data() + idx.size() || index > 255 ||
            !parseColor(trim(value.substr(eq + 1)), rgb))
            return bad();
        palette[index] = rgb;
    } else if (key == "clipboard-read") {
        // Reads always ask the user: a program must not see the clipboard unseen.
        if (!parseAccess(value, clipboardRead, false))
            bad();
    } else if (key == "clipboard-write") {
        if (!parseAccess(value, clipboardWrite, true))
            bad();
    } else if (key == "clipboard-paste-protection") {
        if (value == "true")
            pasteProtection = true;
        else if (value == "false")
            pasteProtection = false;
        else
            bad();
    } else {
        diagnostics.push_back(std::string(where) + ": unknown key " + std::string(key));
    }
}

} // namespace qlt
