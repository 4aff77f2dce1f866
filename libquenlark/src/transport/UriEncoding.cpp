/*
 * Escapes text for use in a URL one byte at a time, so a multi-byte UTF-8 character becomes
 * several escapes.
 */
#include "transport/UriEncoding.h"

namespace quenlark::transport {

void appendPercentEncoded(std::string &out, std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // Unsigned, so bytes above 0x7F still give table indexes from 0 to 15.
    for (unsigned char c : bytes) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // A slash is 0x2F: digits 2 and 15 give "%2F".
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
}

std::string percentEncoded(std::string_view bytes) {
    std::string out;
    // Worst case, every byte escaped, so appending never reallocates.
    out.reserve(bytes.size() * 3);
    appendPercentEncoded(out, bytes);
    return out;
}

} // namespace quenlark::transport
