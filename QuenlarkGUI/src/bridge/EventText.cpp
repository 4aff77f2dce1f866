/*
 * Turns the core's raw event bytes into typed values along two paths. A delta head goes through
 * repairedUtf8, which walks the text with sequenceLength and badSubpartLength, and then through
 * the JSON library, told to keep just two top-level members. A terminal event skips both the
 * repair and the library: Scanner reads it by hand, because its string may hold bytes that are not
 * UTF-8 and must come out unchanged. Both parsers answer input they cannot accept with an empty
 * optional.
 */
#include "bridge/EventText.h"

#include "bridge/StoreWriteError.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>

namespace Quenlark {

namespace {

// The length of the well-formed UTF-8 sequence at `i`, or 0 (Unicode 15, table 3-7).
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    const std::size_t left = text.size() - i;
    // The bound is checked before the byte is read, so a sequence cut off by the end of the text
    // yields 0.
    auto cont = [&](std::size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return k < left && byte(i + k) >= lo && byte(i + k) <= hi;
    };
    // Some lead bytes narrow the second byte: E0 needs at least A0 and F0 at least 90, which shuts
    // out overlong forms; ED stops at 9F to exclude surrogates, and F4 at 8F to stay within
    // U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return cont(1) ? 2 : 0;
    if (b0 == 0xE0)
        return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF)
        return cont(1) && cont(2) ? 3 : 0;
    if (b0 == 0xED)
        return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (b0 == 0xF0)
        return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (b0 >= 0xF1 && b0 <= 0xF3)
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (b0 == 0xF4)
        return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

// How many bytes of the ill-formed sequence at `i` one U+FFFD replaces: the
// maximal subpart of a well-formed sequence, at least one byte.
std::size_t badSubpartLength(std::string_view text, std::size_t i) {
    // Longest prefix first. E2 82 41 gives 2: three bytes would be the full length, and 82 may
    // follow E2, so one U+FFFD covers both and the 41 survives. F0 80 gives 1, as 80 is below 90,
    // and the 80 is then replaced on its own.
    for (std::size_t n = 3; n >= 1; --n) {
        // A prefix of n bytes is a maximal subpart when some completion makes it
        // well formed; test by the lead byte's allowed second-byte range.
        if (i + n > text.size())
            continue;
        const unsigned char b0 = static_cast<unsigned char>(text[i]);
        // Zero marks a byte that cannot start a multi-byte sequence, such as a stray continuation
        // byte, C0 or C1; it falls through to the final return of 1.
        std::size_t full = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
        if (full == 0 || n >= full)
            continue;
        bool ok = true;
        for (std::size_t k = 1; k < n && ok; ++k) {
            const unsigned char b = static_cast<unsigned char>(text[i + k]);
            unsigned char lo = 0x80, hi = 0xBF;
            if (k == 1) {
                if (b0 == 0xE0)
                    lo = 0xA0;
                if (b0 == 0xED)
                    hi = 0x9F;
                if (b0 == 0xF0)
                    lo = 0x90;
                if (b0 == 0xF4)
                    hi = 0x8F;
                if (b0 > 0xF4)
                    ok = false;
            }
            ok = ok && b >= lo && b <= hi;
        }
        if (ok)
            return n;
    }
    return 1;
}

// Does not check for surrogates or values above 10FFFF, so the caller has to combine or replace
// them first.
void appendUtf8(std::string &out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A small cursor over the terminal event object.
struct Scanner {
    std::string_view text;
    std::size_t pos = 0;

    void skipSpace() {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
            ++pos;
    }
    // A failed take leaves the cursor on the mismatching character, so the caller can try another
    // one, as parse does with ',' and then '}'.
    bool take(char c) {
        skipSpace();
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    std::optional<std::uint32_t> hex4() {
        if (pos + 4 > text.size())
            return std::nullopt;
        std::uint32_t value = 0;
        // from_chars stops quietly at a non-digit, as at the G in 12G4, so the end pointer must
        // show that all four digits were used.
        auto [end, ec] = std::from_chars(text.data() + pos, text.data() + pos + 4, value, 16);
        if (ec != std::errc() || end != text.data() + pos + 4)
            return std::nullopt;
        pos += 4;
        return value;
    }
    // A JSON string, byte for byte.
    std::optional<std::string> string() {
        if (!take('"'))
            return std::nullopt;
        std::string out;
        while (pos < text.size()) {
            const char c = text[pos++];
            if (c == '"')
                return out;
            if (c != '\\') {
                // Copied with no UTF-8 or control character check, which is what lets raw terminal
                // output through intact.
                out += c;
                continue;
            }
            if (pos >= text.size())
                return std::nullopt;
            const char e = text[pos++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                auto cp = hex4();
                if (!cp)
                    return std::nullopt;
                if (*cp < 0x100) {
                    out += static_cast<char>(*cp);
                } else if (*cp >= 0xD800 && *cp <= 0xDBFF && pos + 6 <= text.size() && text[pos] == '\\' &&
                           text[pos + 1] == 'u') {
                    pos += 2;
                    auto low = hex4();
                    if (!low || *low < 0xDC00 || *low > 0xDFFF)
                        return std::nullopt;
                    appendUtf8(out, 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00));
                } else {
                    appendUtf8(out, *cp >= 0xD800 && *cp <= 0xDFFF ? 0xFFFD : *cp);
                }
                break;
            }
            default: return std::nullopt;
            }
        }
        return std::nullopt;
    }
    std::optional<std::uint64_t> unsignedNumber() {
        skipSpace();
        std::uint64_t value = 0;
        // Takes digits only, so a sign or a value beyond 64 bits fails. It stops at the first
        // other character: 1.5 reads as 1, and the object is then refused because neither ',' nor
        // '}' comes next.
        auto [end, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), value);
        if (ec != std::errc())
            return std::nullopt;
        pos = static_cast<std::size_t>(end - text.data());
        return value;
    }
};

} // namespace

std::string repairedUtf8(std::string_view text) {
    if (isValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    // Both branches advance by at least one byte, so the loop ends on any input.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequenceLength(text, i);
        if (n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += badSubpartLength(text, i);
        }
    }
    return out;
}

std::optional<PtyEventText> PtyEventText::parse(std::string_view text) {
    Scanner scan{text};
    if (!scan.take('{'))
        return std::nullopt;
    PtyEventText event;
    bool haveHandle = false;
    // An empty object skips the loop and is refused later for its missing handle. After a comma
    // the loop demands another key, so a trailing comma fails. A repeated key overwrites the
    // earlier value.
    if (!scan.take('}')) {
        do {
            auto key = scan.string();
            if (!key || !scan.take(':'))
                return std::nullopt;
            if (*key == "handle") {
                auto value = scan.unsignedNumber();
                if (!value)
                    return std::nullopt;
                event.handle = *value;
                haveHandle = true;
            } else if (*key == "bytes") {
                auto value = scan.string();
                if (!value)
                    return std::nullopt;
                event.bytes = std::move(*value);
            } else {
                return std::nullopt;
            }
        } while (scan.take(','));
        if (!scan.take('}'))
            return std::nullopt;
    }
    scan.skipSpace();
    // Without "bytes" the event still succeeds with an empty string, but a missing handle or
    // anything except white space after the closing brace does not.
    if (!haveHandle || scan.pos != text.size())
        return std::nullopt;
    return event;
}

std::optional<ShapeDeltaHead> ShapeDeltaHead::parse(std::string_view text) {
    using Event = nlohmann::json::parse_event_t;
    // Members other than the two are dropped at their key, so nothing below
    // them is built.
    const nlohmann::json::parser_callback_t headOnly = [](int depth, Event event, nlohmann::json &parsed) {
        // Depth 1 is a key of the outermost object. Deeper keys may pass, since those under a
        // dropped member are discarded with it.
        if (event != Event::key || depth != 1)
            return true;
        const auto &key = parsed.get_ref<const std::string &>();
        return key == "shape" || key == "future_id";
    };
    // The false turns off exceptions: a syntax error comes back as a discarded value, which the
    // next check catches.
    const nlohmann::json json = nlohmann::json::parse(repairedUtf8(text), headOnly, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto shape = json.find("shape");
    if (shape == json.end() || !shape->is_string())
        return std::nullopt;
    return ShapeDeltaHead{shape->get<std::string>(), readFutureId(json)};
}

} // namespace Quenlark
