/*
 * Reads and writes JSON through nlohmann and cleans up outside text. Parsing first counts brackets
 * over the raw text, so input that nests too deeply is refused before a tree is built; syntax is
 * left to the parser, whose exceptions become error strings. Decoding of doubtful bytes walks the
 * input one UTF-8 sequence at a time. The functions share no state and can be called in any order.
 */
#include "foundation/GatewayJson.h"

#include "foundation/JsonTextScan.h"
#include "foundation/UnicodeText.h"

namespace Quenlark {

namespace {

// Maximum nesting of arrays and objects in the text, counted outside strings,
// stopping early once the limit is passed.
bool nestingWithinLimit(std::string_view text) {
    int depth = 0;
    const JsonTextScanEnd end = scanJsonStructure(text, [&depth](char c, std::size_t) {
        if (c == '[' || c == '{')
            return ++depth <= maxJsonDepth;
        // Unbalanced closers may take the depth below zero; that does no harm, as the parser then
        // rejects the text.
        if (c == ']' || c == '}')
            --depth;
        return true;
    });
    return !end.stopped;
}

// Length of the valid UTF-8 sequence at `i`, or 0 when it is invalid.
std::size_t validSequenceLength(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return 1;
    auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    // Lead bytes C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        if (b0 == 0xE0 && b1 < 0xA0)
            return 0; // overlong
        if (b0 == 0xED && b1 >= 0xA0)
            return 0; // surrogate
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        // Below F0 90 the sequence would be overlong; from F4 90 on it would pass U+10FFFF.
        if (b0 == 0xF0 && b1 < 0x90)
            return 0;
        if (b0 == 0xF4 && b1 >= 0x90)
            return 0;
        return 4;
    }
    return 0;
}

} // namespace

std::expected<nlohmann::json, std::string> parseJson(std::string_view text) {
    if (!nestingWithinLimit(text))
        return std::unexpected(std::string("JSON text nested deeper than 256 levels"));
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception &e) {
        return std::unexpected(std::string(e.what()));
    }
}

std::string writeJson(const nlohmann::json &value) {
    // The replace handler matters: nlohmann's default one throws on invalid UTF-8. An indent of -1
    // gives the compact form.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string utf8Lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t n = validSequenceLength(bytes, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Moving on by one byte lets a valid character right after a broken one survive. A
            // cut-off sequence such as E2 82 therefore yields two replacement characters.
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string trimmed(std::string_view text) { return std::string(trimmedWhitespaceAndNewlines(text)); }

std::string asciiTrimmed(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(space);
    return std::string(text.substr(first, last - first + 1));
}

std::string asciiLowered(std::string_view text) {
    std::string out(text);
    // Bytes of multi-byte UTF-8 characters lie outside A to Z, so they pass through unchanged.
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

} // namespace Quenlark
