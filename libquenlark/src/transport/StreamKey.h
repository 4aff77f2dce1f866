// The key of a shape stream's cursor: the shape name, ":" and the 64-bit
// Wyhash (seed 0) of the params text in lower-case hex without leading zeros.
// Two subscriptions of one shape with byte-identical params share a key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quenlark::transport {

// Wyhash, final version 4 (the variant of the Zig standard library).
uint64_t wyhash(uint64_t seed, std::string_view input);
std::string streamKey(std::string_view shape, std::string_view params);

} // namespace quenlark::transport
