// OscCommand: what one OSC string asks of the terminal. Only the commands the
// library serves are recognised; everything else is Ignored.
//   0, 2   window title            7    working directory (file URL)
//   9      desktop notification    777  "notify;title;body" notification
//   52     clipboard write (base64) or read ("?")
//   4, 5   palette and special colours set or asked for ("?")
//   10, 11, 12  dynamic colours set or asked for: foreground, background, cursor
//   104, 105, 110, 111, 112  those colours reset
#pragma once

#include "quenlark_term.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qlt {

struct OscTitle {
    std::string title;
};
struct OscWorkingDirectory {
    std::string path;
};
struct OscNotification {
    std::string title;
    std::string body;
};
struct OscClipboardWrite {
    qlt_clipboard_e clipboard;
    std::string data;
};
struct OscClipboardRead {
    qlt_clipboard_e clipboard;
    char selector;
};
// One colour set, asked for or reset. `osc` names the colour's table as the
// child did: 4 the palette (`index` 0-255; 256-260 the special colours), 5
// the special colours (`index` 0-4), 10, 11 and 12 the foreground,
// background and cursor colours.
struct OscColourOp {
    enum class Kind : uint8_t { Set, Query, Reset, ResetAll };
    Kind kind;
    int osc;
    int index = 0;
    uint32_t rgb = 0; // 0xRRGGBB, for Set
    bool operator==(const OscColourOp &) const = default;
};
// The colour operations of one string, in order ("OSC 10;?;?" asks for 10
// and then 11, as in xterm; "OSC 4;1;red;2;?" sets 1 and asks for 2).
struct OscColours {
    std::vector<OscColourOp> ops;
};
struct OscIgnored {};

using OscCommand = std::variant<OscIgnored, OscTitle, OscWorkingDirectory, OscNotification, OscClipboardWrite,
                                OscClipboardRead, OscColours>;

// `hostName` is this machine's name: OSC 7 URLs naming another host are ignored.
OscCommand parseOsc(std::string_view payload, std::string_view hostName);

// Parts used on their own.
std::string oscStripControls(std::string_view text);
bool oscBase64Decode(std::string_view in, std::string &out);
std::string oscBase64Encode(std::string_view in);
// xterm's answer to a colour query, without its terminator:
// "ESC ] 11 ; rgb:RRRR/GGGG/BBBB" for `rgb` 0xRRGGBB (`head` "11"; "4;1" for
// palette colour 1).
std::string oscColorReport(std::string_view head, uint32_t rgb);
std::string oscColorReport(int color, uint32_t rgb);
// A colour as XParseColor reads the numeric forms: "rgb:R/G/B" of 1-4 hex
// digits each (scaled), "#RGB", "#RRGGBB", "#RRRGGGBBB", "#RRRRGGGGBBBB" (the
// high bits); false for anything else (colour names are not known).
bool oscParseColour(std::string_view spec, uint32_t &rgb);

} // namespace qlt
