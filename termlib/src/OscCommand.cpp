/*
 * Turns the text between ESC ] and its terminator into one typed command, and holds the helpers
 * that format colour reports and encode base64. parseOsc splits the number off at the first
 * semicolon and hands the rest to the parser for that number, which returns OscIgnored when the
 * argument is not usable. No state is kept between calls: the results own their strings, while the
 * string_views used on the way point into the caller's payload. Host-visible text goes through
 * oscStripControls, colours through oscParseColour and clipboard data through oscBase64Decode.
 */
#include "OscCommand.h"

#include "Utf8.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace qlt {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// RFC 3986 2.1 percent-decoding; false on a malformed escape or a NUL.
bool percentDecode(std::string_view in, std::string &out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            if (i + 2 >= in.size())
                return false;
            const int hi = hexValue(in[i + 1]);
            const int lo = hexValue(in[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            c = char(hi * 16 + lo);
            // Steps over the two digits, so decoded output is not decoded again: "%2541" gives
            // "%41".
            i += 2;
        }
        // Tested after decoding, so a raw NUL and %00 both fail and the result can be used as a C
        // string without being cut short.
        if (c == '\0')
            return false;
        out.push_back(c);
    }
    return true;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// OSC 7: file://host/path, where host is empty, localhost or this machine.
OscCommand parseWorkingDirectory(std::string_view url, std::string_view hostName) {
    constexpr std::string_view kScheme = "file://";
    if (url.size() < kScheme.size() || !iequals(url.substr(0, kScheme.size()), kScheme))
        return OscIgnored{};
    std::string_view rest = url.substr(kScheme.size());
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return OscIgnored{};
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !iequals(host, "localhost") && !iequals(host, hostName))
        return OscIgnored{};
    std::string_view path = rest.substr(slash);
    // The query and fragment are cut before decoding, so a ? or # written as %3F or %23 stays part
    // of the path.
    if (const size_t q = path.find_first_of("?#"); q != std::string_view::npos)
        path = path.substr(0, q);
    std::string decoded;
    if (!percentDecode(path, decoded) || decoded.empty())
        return OscIgnored{};
    return OscWorkingDirectory{std::move(decoded)};
}

// OSC 52, "selectors;data". The first known selector decides and unknown ones are passed over:
// "xp;?" reads the primary selection. With no known selector the standard clipboard and 'c' stand.
// Empty data becomes a write of an empty string, not OscIgnored.
OscCommand parseClipboard(std::string_view rest) {
    const size_t semi = rest.find(';');
    if (semi == std::string_view::npos)
        return OscIgnored{};
    const std::string_view selectors = rest.substr(0, semi);
    const std::string_view data = rest.substr(semi + 1);
    qlt_clipboard_e clipboard = QLT_CLIPBOARD_STANDARD;
    char selector = 'c';
    for (char c : selectors) {
        if (c == 'c') {
            clipboard = QLT_CLIPBOARD_STANDARD;
            selector = c;
            break;
        }
        if (c == 's') {
            clipboard = QLT_CLIPBOARD_SELECTION;
            selector = c;
            break;
        }
        if (c == 'p') {
            clipboard = QLT_CLIPBOARD_PRIMARY;
            selector = c;
            break;
        }
    }
    if (data == "?")
        return OscClipboardRead{clipboard, selector};
    std::string decoded;
    if (!oscBase64Decode(data, decoded))
        return OscIgnored{};
    return OscClipboardWrite{clipboard, std::move(decoded)};
}

// Reads a decimal index from 0 to limit - 1 and leaves `out` alone on failure. Taking at most
// three digits keeps the value at or below 999, so it cannot overflow.
bool parseIndex(std::string_view text, int limit, int &out) {
    if (text.empty() || text.size() > 3)
        return false;
    int v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v >= limit)
        return false;
    out = v;
    return true;
}

// The fields of `rest` between semicolons.
std::vector<std::string_view> fields(std::string_view rest) {
    std::vector<std::string_view> out;
    for (size_t from = 0;;) {
        // min turns the npos after the last semicolon into the end of the text. Empty fields are
        // kept, so "1;;2" gives three fields and an empty text gives one.
        const size_t end = std::min(rest.find(';', from), rest.size());
        out.push_back(rest.substr(from, end - from));
        if (end == rest.size())
            return out;
        from = end + 1;
    }
}

// OSC 4 and 5: index and colour pairs; a pair that cannot be read is skipped.
OscCommand parsePalette(int osc, std::string_view rest) {
    OscColours colours;
    const std::vector<std::string_view> f = fields(rest);
    // An index without a colour at the end is left out. The step is two even when a pair is
    // skipped, so "1;nocolour;2;?" still asks for colour 2.
    for (size_t i = 0; i + 1 < f.size(); i += 2) {
        int index;
        if (!parseIndex(f[i], osc == 4 ? 261 : 5, index))
            continue;
        uint32_t rgb = 0;
        if (f[i + 1] == "?")
            colours.ops.push_back({OscColourOp::Kind::Query, osc, index});
        else if (oscParseColour(f[i + 1], rgb))
            colours.ops.push_back({OscColourOp::Kind::Set, osc, index, rgb});
    }
    if (colours.ops.empty())
        return OscIgnored{};
    return colours;
}

// OSC 10/11/12: each item sets or asks for the next dynamic colour.
OscCommand parseDynamic(int first, std::string_view rest) {
    OscColours colours;
    int osc = first;
    for (const std::string_view item : fields(rest)) {
        if (osc > 12)
            break;
        uint32_t rgb = 0;
        if (item == "?")
            colours.ops.push_back({OscColourOp::Kind::Query, osc});
        else if (oscParseColour(item, rgb))
            colours.ops.push_back({OscColourOp::Kind::Set, osc, 0, rgb});
        // Advances past an unreadable item too, so later items keep their colours: "10;;?" leaves
        // 10 alone and asks for 11.
        ++osc;
    }
    if (colours.ops.empty())
        return OscIgnored{};
    return colours;
}

// OSC 104 and 105: the listed colours reset, or the whole table without a list.
OscCommand parseReset(int osc, std::string_view rest, bool hasRest) {
    OscColours colours;
    // "104" and "104;" both reset the whole table, but a list in which no index can be read is
    // ignored below, not widened to a full reset.
    if (!hasRest || rest.empty()) {
        colours.ops.push_back({OscColourOp::Kind::ResetAll, osc});
        return colours;
    }
    for (const std::string_view item : fields(rest)) {
        int index;
        if (parseIndex(item, osc == 4 ? 261 : 5, index))
            colours.ops.push_back({OscColourOp::Kind::Reset, osc, index});
    }
    if (colours.ops.empty())
        return OscIgnored{};
    return colours;
}

} // namespace

// `rgb` is written after all three channels have been read, so a failed call leaves the caller's
// value as it was.
bool oscParseColour(std::string_view spec, uint32_t &rgb) {
    // One channel of `digits` hex digits, as 8 bits.
    auto channel = [](std::string_view digits, bool scale, uint32_t &out) {
        if (digits.empty() || digits.size() > 4)
            return false;
        uint32_t v = 0;
        for (const char c : digits) {
            const int h = hexValue(c);
            if (h < 0)
                return false;
            v = v * 16 + uint32_t(h);
        }
        const int bits = int(digits.size()) * 4;
        // Adding half the divisor rounds to nearest: "8" gives (2040 + 7) / 15 = 136, or 0x88, and
        // "f" gives 255. After # the same "f" is shifted up to 0xf0, and "fff" is shifted down
        // from 12 bits to 0xff.
        if (scale) // rgb: scales the value to the range
            out = (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
        else // #: the digits are the high bits
            out = bits >= 8 ? v >> (bits - 8) : v << (8 - bits);
        return true;
    };
    uint32_t r, g, b;
    if (spec.size() > 4 && iequals(spec.substr(0, 4), "rgb:")) {
        const std::vector<std::string_view> parts = [&] {
            std::vector<std::string_view> out;
            std::string_view rest = spec.substr(4);
            for (size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest = rest.substr(slash + 1))
                out.push_back(rest.substr(0, slash));
            out.push_back(rest);
            return out;
        }();
        if (parts.size() != 3 || !channel(parts[0], true, r) || !channel(parts[1], true, g) ||
            !channel(parts[2], true, b))
            return false;
    } else if (spec.size() > 1 && spec[0] == '#' && (spec.size() - 1) % 3 == 0 && spec.size() - 1 <= 12) {
        // The condition allows 3, 6, 9 or 12 digits, so n is 1 to 4: "#12ab34" has n = 2 and reads
        // 12, ab and 34.
        const size_t n = (spec.size() - 1) / 3;
        if (!channel(spec.substr(1, n), false, r) || !channel(spec.substr(1 + n, n), false, g) ||
            !channel(spec.substr(1 + 2 * n, n), false, b))
            return false;
    } else {
        return false;
    }
    rgb = (r << 16) | (g << 8) | b;
    return true;
}

std::string oscColorReport(int color, uint32_t rgb) { return oscColorReport(std::to_string(color), rgb); }

std::string oscColorReport(std::string_view head, uint32_t rgb) {
    // Each 8-bit channel is widened to xterm's 16 bits by repeating it.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\x1b]" + std::string(head) + ";rgb:";
    for (int shift : {16, 8, 0}) {
        const unsigned v = (rgb >> shift) & 0xff;
        if (shift != 16)
            out.push_back('/');
        // Writing the two digits twice multiplies the channel by 257, so 0x80 becomes 8080 and
        // 0xff the full ffff.
        for (int i = 0; i < 2; ++i) {
            out.push_back(kHex[v >> 4]);
            out.push_back(kHex[v & 15]);
        }
    }
    return out;
}

std::string oscStripControls(std::string_view text) {
    // Text a child names for the host (titles, notifications) is decoded as
    // UTF-8, broken sequences become U+FFFD, and controls go: C0, DEL, C1
    // and the bidirectional embeddings, overrides and isolates (which could
    // make a title read differently from what it holds).
    std::string out;
    out.reserve(text.size());
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (b >= 0x20 && b != 0x7f)
                out.push_back(char(b));
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0, min = 0;
        // The lead byte gives the length, the first bits and the smallest code point that length
        // may encode. C0, C1, F5-FF and stray continuation bytes match no range and give one
        // U+FFFD apiece.
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1, cp = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2, cp = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3, cp = b & 0x07, min = 0x10000;
        } else {
            appendUtf8(out, 0xFFFD);
            ++i;
            continue;
        }
        size_t j = i + 1;
        // Stops at the first byte that is not a continuation, which is then read afresh: C3 41
        // gives U+FFFD followed by A.
        for (int k = 0; k < extra && j < n && (p[j] & 0xC0) == 0x80; ++k, ++j)
            cp = (cp << 6) | (p[j] & 0x3F);
        // Fails when cut short, overlong, above U+10FFFF or a surrogate. E0 80 AF decodes to 0x2F,
        // below the 0x800 where three bytes start, so it is replaced and does not become a slash.
        if (j - i != size_t(extra) + 1 || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            appendUtf8(out, 0xFFFD); // the maximal broken prefix becomes one replacement
            i = j > i + 1 ? j : i + 1;
            continue;
        }
        i = j;
        // Checked on the decoded code point, because in UTF-8 a C1 control takes two bytes: C2 9B
        // is U+009B, CSI.
        const bool c1 = cp >= 0x80 && cp <= 0x9F;
        const bool bidi = (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
        if (!c1 && !bidi)
            appendUtf8(out, cp);
    }
    return out;
}

// Shifts six bits per character into acc and takes a byte off once eight are there: "SGk=" gives
// 'H' after the second character and 'i' after the third, and the two bits left over are dropped.
// Missing padding is accepted. On failure `out` holds what was decoded so far, so use it only when
// the result is true.
bool oscBase64Decode(std::string_view in, std::string &out) {
    out.clear();
    out.reserve(in.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0;
    size_t padding = 0;
    for (char c : in) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=') {
            ++padding;
            continue;
        } else if (c == '\r' || c == '\n' || c == ' ')
            continue;
        else
            return false;
        if (padding)
            return false; // data after padding
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((acc >> bits) & 0xff));
        }
    }
    return padding <= 2;
}

std::string oscBase64Encode(std::string_view in) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        // The uint8_t casts matter where char is signed: without them a byte such as 0xff would be
        // sign-extended over its neighbours' bits.
        const uint32_t v = (uint32_t(uint8_t(in[i])) << 16) | (uint32_t(uint8_t(in[i + 1])) << 8) | uint8_t(in[i + 2]);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    // One or two bytes remain, and the missing ones count as zero bits: "H" becomes "SA==" and
    // "Hi" becomes "SGk=".
    if (i < in.size()) {
        uint32_t v = uint32_t(uint8_t(in[i])) << 16;
        if (i + 1 < in.size())
            v |= uint32_t(uint8_t(in[i + 1])) << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

OscCommand parseOsc(std::string_view payload, std::string_view hostName) {
    const size_t semi = payload.find(';');
    const std::string_view number = payload.substr(0, semi);
    const std::string_view rest = semi == std::string_view::npos ? std::string_view{} : payload.substr(semi + 1);
    // Titles and resets come before the test for a missing semicolon because they work without an
    // argument: a bare "2" sets an empty title.
    if (number == "0" || number == "2")
        return OscTitle{oscStripControls(rest)};
    if (number == "104" || number == "105")
        return parseReset(number[2] - '0', rest, semi != std::string_view::npos);
    if (number == "110" || number == "111" || number == "112")
        return OscColours{{{OscColourOp::Kind::Reset, 10 + (number[2] - '0')}}};
    if (semi == std::string_view::npos)
        return OscIgnored{};
    if (number == "4" || number == "5")
        return parsePalette(number[0] - '0', rest);
    if (number == "7")
        return parseWorkingDirectory(rest, hostName);
    if (number == "9") {
        // "9;<digits>;..." and bare digits are ConEmu's progress and tab
        // commands, not notifications.
        const size_t digits = size_t(std::find_if(rest.begin(), rest.end(),
                                                  [](char c) { return !std::isdigit(static_cast<unsigned char>(c)); }) -
                                     rest.begin());
        // Testing digits == rest.size() first keeps rest[digits] in range. "4;1;50" is dropped
        // here, while "3 files copied" is a notification, since a space follows its digits.
        if (rest.empty() || (digits > 0 && (digits == rest.size() || rest[digits] == ';')))
            return OscIgnored{};
        return OscNotification{{}, oscStripControls(rest)};
    }
    if (number == "777") {
        constexpr std::string_view kNotify = "notify;";
        if (rest.substr(0, kNotify.size()) != kNotify)
            return OscIgnored{};
        const std::string_view fields = rest.substr(kNotify.size());
        // The first semicolon splits, so later ones belong to the body: "Build;done;2 warnings"
        // has the title Build. Without one, the text is the title and the body stays empty.
        const size_t split = fields.find(';');
        if (split == std::string_view::npos)
            return OscNotification{oscStripControls(fields), {}};
        return OscNotification{oscStripControls(fields.substr(0, split)), oscStripControls(fields.substr(split + 1))};
    }
    if (number == "52")
        return parseClipboard(rest);
    if (number == "10" || number == "11" || number == "12")
        return parseDynamic(number[1] - '0' + 10, rest);
    return OscIgnored{};
}

} // namespace qlt
