#include "base/Warning.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace quenlark::core {

void writeWarningLine(std::string_view line) {
    std::string text;
    try {
        text.reserve(line.size() + 1);
        text.append(line);
        text.push_back('\n');
    } catch (...) {
        return; // nothing sensible to report a failed warning with
    }
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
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
