#pragma once
// The core's terminal event payloads as the remote terminal transport reads
// them: {"handle": unsigned 64-bit, "bytes": text}, the bytes wanted for
// output events only. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

struct RuntimePTYEnvelope {
    std::uint64_t handle = 0;
    std::optional<std::string> bytes;
};

// None when the text is not that object (or lacks the bytes when `withBytes`).
std::optional<RuntimePTYEnvelope> decodeRuntimePTYEnvelope(std::string_view text, bool withBytes);

} // namespace Quenlark
