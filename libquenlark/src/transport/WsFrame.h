// WebSocket frames (RFC 6455 5.2): encoding of the client's masked frames and
// parsing of a frame header from the front of a byte buffer. No I/O.
#pragma once

#include "transport/WsError.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quenlark::transport {

enum class WsOpcode : uint8_t {
    Continuation = 0,
    Text = 1,
    Binary = 2,
    Close = 8,
    Ping = 9,
    Pong = 10,
};

using WsMask = std::array<uint8_t, 4>;

// Bytes of a client frame's header and mask key for a payload of `length` bytes.
size_t clientFrameOverhead(uint64_t length);

// Appends one masked client frame; the payload is masked while it is copied
// and `out` grows once.
void appendClientFrame(std::string &out, WsOpcode opcode, std::string_view payload, bool final, const WsMask &mask);

// XORs `bytes` with the mask, byte i with mask[(i + offset) % 4] (RFC 6455 5.3).
void applyMask(char *bytes, size_t size, const WsMask &mask, size_t offset = 0);

struct WsFrameHeader {
    bool final = false;
    uint8_t opcode = 0;
    bool masked = false;
    WsMask mask{};
    uint64_t payloadLength = 0;
    size_t headerLength = 0; // including the mask key when present
};

// Parses the header at the front of `bytes`: nullopt while more bytes are
// needed; ProtocolError for reserved bits, an unknown opcode, a control frame
// that is fragmented or longer than 125, or a 64-bit length with its top bit set.
WsResult<std::optional<WsFrameHeader>> parseFrameHeader(std::span<const uint8_t> bytes);

inline bool isControlOpcode(uint8_t opcode) { return opcode >= 8; }

} // namespace quenlark::transport
