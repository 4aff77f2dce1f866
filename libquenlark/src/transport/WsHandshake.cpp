/*
 * Builds the client's upgrade request and judges the server's answer, working on text alone.
 * handshakeRequest checks the field values before it writes a line. For the answer,
 * handshakeHeadEnd finds where the head stops, parseHandshakeHead collects the status and the
 * headers that matter, and checkHandshake decides on them with the help of expectedAcceptKey. The
 * same key must be given to the request and to the check.
 */
#include "transport/WsHandshake.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <vector>

namespace quenlark::transport {

namespace {

constexpr std::string_view acceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"; // RFC 6455 1.3

bool unsafeHeaderValue(std::string_view value) {
    // The explicit length 3 keeps the NUL in the set; a view built from the literal alone would
    // stop before it and search for CR and LF only.
    return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Text made of blanks alone gives an empty view. The result points into the argument's characters
// and must not outlive them.
std::string_view trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The size test has to come first, since std::equal reads as many characters from b as a has.
    // The casts keep std::tolower defined for bytes above 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::string base64Encode(std::string_view bytes) {
    // Each started group of 3 bytes becomes 4 characters: 16 bytes give 24, and 20 give 28.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    // EVP_EncodeBlock also writes a NUL after the text, which lands on the string's own
    // terminator.
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                        reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(std::max(written, 0)));
    return out;
}

std::string expectedAcceptKey(std::string_view key) {
    std::string text(key);
    text += acceptGuid;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr) != 1)
        return {};
    // The raw digest is encoded, not its hex form: the 20 bytes of SHA-1 become 28 characters.
    return base64Encode({reinterpret_cast<const char *>(digest), length});
}

WsResult<std::string> handshakeRequest(const WsRequestFields &fields, std::string_view key) {
    for (std::string_view value : {fields.host, fields.path, fields.origin, key})
        if (unsafeHeaderValue(value))
            return std::unexpected(WsError::InvalidHeaderValue);
    if ((fields.subprotocol && unsafeHeaderValue(*fields.subprotocol)) ||
        (fields.bearer && unsafeHeaderValue(*fields.bearer)))
        return std::unexpected(WsError::InvalidHeaderValue);
    // A path with a space would end the request line early.
    if (fields.path.find(' ') != std::string_view::npos)
        return std::unexpected(WsError::InvalidHeaderValue);
    std::string request;
    try {
        // Only an estimate: host, key and subprotocol are not counted, so a long one may cause
        // another allocation, which the catch below covers as well.
        request.reserve(256 + fields.path.size() + fields.origin.size() + (fields.bearer ? fields.bearer->size() : 0));
        request += "GET ";
        request += fields.path;
        request += " HTTP/1.1\r\nHost: ";
        request += fields.host;
        request += "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ";
        request += key;
        request += "\r\nSec-WebSocket-Version: 13\r\nOrigin: ";
        request += fields.origin;
        request += "\r\n";
        if (fields.subprotocol) {
            request += "Sec-WebSocket-Protocol: ";
            request += *fields.subprotocol;
            request += "\r\n";
        }
        if (fields.bearer) {
            request += "Authorization: Bearer ";
            request += *fields.bearer;
            request += "\r\n";
        }
        // The empty line ends the head; without it the server would go on waiting for headers.
        request += "\r\n";
    } catch (const std::bad_alloc &) {
        return std::unexpected(WsError::OutOfMemory);
    }
    return request;
}

std::optional<size_t> handshakeHeadEnd(std::string_view received) {
    const size_t at = received.find("\r\n\r\n");
    if (at == std::string_view::npos)
        return std::nullopt;
    // The offset includes the blank line, so the head to parse is 4 bytes shorter. Bytes from the
    // offset on already belong to the first frames.
    return at + 4;
}

WsResult<WsHandshakeHead> parseHandshakeHead(std::string_view head) {
    WsHandshakeHead result;
    std::vector<std::string_view> lines;
    for (size_t start = 0;;) {
        const size_t end = head.find("\r\n", start);
        // The last line has no CR LF after it and runs to the end. At least one entry is pushed
        // even for an empty head, so lines[0] below exists.
        lines.push_back(head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 2;
    }
    // Status line: words split at spaces; the second must be a 16-bit decimal.
    std::vector<std::string_view> words;
    // Runs of spaces yield no empty words. At the last word, std::min turns npos into the size,
    // and start then passes it and ends the loop. "HTTP/1.1 101 Switching Protocols" gives four
    // words, with 101 as words[1].
    for (size_t start = 0; start <= lines[0].size();) {
        const size_t end = std::min(lines[0].find(' ', start), lines[0].size());
        if (end > start)
            words.push_back(lines[0].substr(start, end - start));
        start = end + 1;
    }
    if (words.size() < 2)
        return std::unexpected(WsError::HandshakeMalformed);
    const std::string_view code = words[1];
    // Five digits fit an unsigned, so from_chars below cannot fail or overflow; 99999 passes here
    // and is stopped by the range test.
    if (code.empty() || code.size() > 5 ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::unexpected(WsError::HandshakeMalformed);
    unsigned value = 0;
    std::from_chars(code.data(), code.data() + code.size(), value);
    if (value > 0xFFFF)
        return std::unexpected(WsError::HandshakeMalformed);
    result.status = static_cast<uint16_t>(value);

    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const size_t colon = line.find(':');
        // A line without a colon is skipped rather than failing the handshake.
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
            return std::unexpected(WsError::HandshakeMalformed); // a lone CR or a NUL in a value
        if (equalsIgnoringCase(name, "sec-websocket-accept")) {
            result.accept = std::string(value);
        } else if (equalsIgnoringCase(name, "sec-websocket-protocol")) {
            result.protocol = std::string(value);
        } else if (equalsIgnoringCase(name, "upgrade")) {
            if (equalsIgnoringCase(value, "websocket"))
                result.upgrade = true;
        } else if (equalsIgnoringCase(name, "connection")) {
            // The value is a comma-separated list: "keep-alive, Upgrade" is cut at the comma, and
            // trim drops the blank before the second item. Once set, the flag survives later
            // Connection headers.
            for (size_t start = 0; start <= value.size();) {
                const size_t comma = std::min(value.find(',', start), value.size());
                if (equalsIgnoringCase(trim(value.substr(start, comma - start)), "upgrade"))
                    result.connection = true;
                start = comma + 1;
            }
        }
    }
    return result;
}

WsResult<void> checkHandshake(const WsHandshakeHead &head, std::string_view key) {
    // The status is judged first, because a refusal need not carry the upgrade headers and would
    // otherwise be reported as HandshakeMissingUpgrade.
    if (head.status != 101) {
        if (head.status == 401)
            return std::unexpected(WsError::HandshakeUnauthorized);
        if (head.status == 403)
            return std::unexpected(WsError::HandshakeOriginRejected);
        return std::unexpected(WsError::HandshakeBadStatus);
    }
    if (!head.upgrade || !head.connection || !head.accept)
        return std::unexpected(WsError::HandshakeMissingUpgrade);
    // Compared exactly, as case matters in base64. A match ties the answer to the key sent with
    // this request.
    if (*head.accept != expectedAcceptKey(key))
        return std::unexpected(WsError::HandshakeBadAcceptKey);
    return {};
}

} // namespace quenlark::transport
