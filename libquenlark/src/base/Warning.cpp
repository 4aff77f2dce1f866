/*
 * Writes warnings to standard error after replacing control characters by visible escapes. The
 * text is first made valid UTF-8, then escaped, and only then gets its line feed, so that this
 * feed is the only raw one in the output.
 */
#include "base/Warning.h"

#include "base/Utf8.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace quenlark::core {

namespace {

void appendWarningEscape(std::string &out, unsigned code) {
    static constexpr char hex[] = "0123456789abcdef";
    switch (code) {
    case '\t': out.append("\\t"); return;
    case '\n': out.append("\\n"); return;
    case '\r': out.append("\\r"); return;
    default: break;
    }
    const char escaped[6] = {'\\', 'u', '0', '0', hex[(code >> 4) & 0xF], hex[code & 0xF]};
    out.append(escaped, sizeof escaped);
}

} // namespace

std::string warningLineText(std::string_view line) {
    std::string repaired;
    if (!isValidUtf8(line)) {
        repaired = repairedUtf8(line);
        // The view now points into `repaired`, which is declared outside the block to outlive the
        // loop below.
        line = repaired;
    }
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7F) {
            appendWarningEscape(out, c);
        } else if (c == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xA0) {
            // U+0080-U+009F in UTF-8 (the text is well-formed here, so the next byte continues it).
            appendWarningEscape(out, static_cast<unsigned char>(line[i + 1]));
            // Skips the second byte, which the escape already covers.
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

void writeWarningLine(std::string_view line) {
    std::string text;
    try {
        text = warningLineText(line);
        text.push_back('\n');
    } catch (...) {
        return; // nothing sensible to report a failed warning with
    }
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        // A short write goes on with the rest; other errors drop it.
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

} // namespace quenlark::core
