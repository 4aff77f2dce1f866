// Strict reading of unsigned decimal numbers from protocol text (HTTP status
// codes and lengths, shape offsets).
#pragma once

#include <charconv>
#include <string_view>

namespace quenlark::transport {

// Reads `text` into `out` when it is one or more ASCII digits and fits the
// type; no sign, blanks or other characters are accepted.
template <typename T> bool parseDecimal(std::string_view text, T &out) {
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace quenlark::transport
