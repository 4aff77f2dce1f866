#pragma once
// Readers of the core's event texts. Acknowledgement and row texts carry the
// service's bytes unchecked, so they are repaired to valid UTF-8 (U+FFFD for
// each bad sequence) before JSON parsing. Terminal data is not text: its JSON
// string is decoded byte for byte.

#include "foundation/UnicodeText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD; unchanged
// when it is already valid.
std::string repairedUtf8(std::string_view text);

// A kind-5 or kind-6 event: the terminal's handle and, for kind 5, its bytes.
struct PtyEventText {
    std::uint64_t handle = 0;
    std::string bytes;

    // Reads {"handle":N[,"bytes":S]}: each unescaped byte of S is one byte,
    // \u00XX is the byte XX (other \u escapes become UTF-8). Absent when the
    // text is not such an object.
    static std::optional<PtyEventText> parse(std::string_view text);
};

// A kind-3 event's head: the shape it changed and, when it echoes a write,
// that write's future id (as readFutureId reads it).
struct ShapeDeltaHead {
    std::string shape;
    std::optional<std::uint64_t> futureId;

    // Builds only the object's top-level "shape" and "future_id": the rows
    // the delta carries are read past, never built. Absent when the text is
    // not an object with a string "shape".
    static std::optional<ShapeDeltaHead> parse(std::string_view text);
};

} // namespace Quenlark
