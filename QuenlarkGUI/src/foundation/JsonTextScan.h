#pragma once

// One pass over JSON text that sees its structure without parsing it: every
// character outside string literals (the quotes excluded) is handed to the
// caller, so depth counting and top-level element finding skip strings and
// their escapes the same way.

#include <cstddef>
#include <string_view>

namespace Quenlark {

// How a scan ended: stopped by the visitor, and whether the text ended inside
// a string literal.
struct JsonTextScanEnd {
    bool stopped = false;
    bool inString = false;
};

// Calls `visit(c, i)` for each character `c` at index `i` of `text` that lies
// outside string literals; the scan stops early when `visit` returns false.
template <typename Visit> JsonTextScanEnd scanJsonStructure(std::string_view text, Visit &&visit) {
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (!visit(c, i))
            return {true, false};
    }
    return {false, inString};
}

} // namespace Quenlark
