// OscCommand: what one OSC string asks of the terminal. Only the commands the
// library serves are recognised; everything else is Ignored.
//   0, 2   window title            7    working directory (file URL)
//   9      desktop notification    777  "notify;title;body" notification
//   52     clipboard write (base64) or read ("?")
//   10, 11, 12  dynamic colour queries ("?"): foreground, background, cursor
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
// The dynamic colours asked for, in order: 10 foreground, 11 background,
// 12 cursor ("OSC 10;?;?" asks for 10 and then 11, as in xterm).
struct OscColorQuery {
    std::vector<int> colors;
};
struct OscIgnored {};

using OscCommand = std::variant<OscIgnored, OscTitle, OscWorkingDirectory, OscNotification, OscClipboardWrite,
                                OscClipboardRead, OscColorQuery>;

// `hostName` is this machine's name: OSC 7 URLs naming another host are ignored.
OscCommand parseOsc(std::string_view payload, std::string_view hostName);

// Parts used on their own.
std::string oscStripControls(std::string_view text);
bool oscBase64Decode(std::string_view in, std::string &out);
std::string oscBase64Encode(std::string_view in);
// xterm's answer to a dynamic colour query, without its terminator:
// "ESC ] 11 ; rgb:RRRR/GGGG/BBBB" for `rgb` 0xRRGGBB.
std::string oscColorReport(int color, uint32_t rgb);

} // namespace qlt
