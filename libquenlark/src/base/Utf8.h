// UTF-8 checks and repair of outside text.
#pragma once

#include <string>
#include <string_view>

namespace quenlark::core {

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF).
bool isValidUtf8(std::string_view text);

// `text` with each maximal ill-formed part replaced by U+FFFD, as decoders
// that substitute do; well-formed text comes back unchanged.
std::string repairedUtf8(std::string_view text);

} // namespace quenlark::core
