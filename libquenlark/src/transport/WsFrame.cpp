/*
 * Encodes and decodes the wire form of WebSocket frames without keeping any state. On the way out,
 * appendClientFrame sizes the frame with clientFrameOverhead, writes the header and key, then
 * copies the payload and lets applyMask XOR it in place. On the way in, parseFrameHeader reads
 * just the header and starts again from the first byte on each call, so a caller short of bytes
 * simply retries with more.
 */
#include "transport/WsFrame.h"

#include <cstring>

namespace quenlark::transport {

size_t clientFrameOverhead(uint64_t length) {
    // A length up to 125 sits in the second header byte itself. Payloads of 125, 126 and 65536
    // bytes give 6, 8 and 14.
    const size_t lengthBytes = length < 126 ? 0 : length <= 0xFFFF ? 2 : 8;
    return 2 + lengthBytes + 4;
}

void applyMask(char *bytes, size_t size, const WsMask &mask, size_t offset) {
    uint8_t rotated[4];
    // Turning the key by the offset first lets both loops below index from zero: with offset 3,
    // byte 0 meets mask[3] and byte 1 meets mask[0].
    for (size_t i = 0; i < 4; ++i)
        rotated[i] = mask[(i + offset) % 4];
    size_t i = 0;
    // Eight bytes at a time: the rotated key repeated twice.
    uint64_t wide;
    uint8_t pattern[8];
    for (size_t k = 0; k < 8; ++k)
        pattern[k] = rotated[k % 4];
    // Key and data are both loaded with memcpy, so the wide XOR works for any alignment and either
    // byte order.
    std::memcpy(&wide, pattern, 8);
    for (; i + 8 <= size; i += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, bytes + i, 8);
        chunk ^= wide;
        std::memcpy(bytes + i, &chunk, 8);
    }
    // At most 7 bytes are left, and i is a multiple of 8 here, so i % 4 carries on in step with
    // the key.
    for (; i < size; ++i)
        bytes[i] = static_cast<char>(static_cast<uint8_t>(bytes[i]) ^ rotated[i % 4]);
}

void appendClientFrame(std::string &out, WsOpcode opcode, std::string_view payload, bool final, const WsMask &mask) {
    const uint64_t length = payload.size();
    const size_t start = out.size();
    // The size must equal what is written below, as p advances without bounds checks. The payload
    // must not point into out, whose storage may move here.
    out.resize(start + clientFrameOverhead(length) + payload.size());
    auto *p = reinterpret_cast<uint8_t *>(out.data() + start);
    *p++ = static_cast<uint8_t>((final ? 0x80 : 0x00) | static_cast<uint8_t>(opcode));
    if (length < 126) {
        *p++ = static_cast<uint8_t>(0x80 | length);
    } else if (length <= 0xFFFF) {
        *p++ = 0xFE;
        *p++ = static_cast<uint8_t>(length >> 8);
        *p++ = static_cast<uint8_t>(length);
    } else {
        *p++ = 0xFF;
        // The highest byte goes first: a length of 65536 is sent as 00 00 00 00 00 01 00 00.
        for (int shift = 56; shift >= 0; shift -= 8)
            *p++ = static_cast<uint8_t>(length >> shift);
    }
    std::memcpy(p, mask.data(), 4);
    p += 4;
    if (!payload.empty()) {
        std::memcpy(p, payload.data(), payload.size());
        applyMask(reinterpret_cast<char *>(p), payload.size(), mask);
    }
}

WsResult<std::optional<WsFrameHeader>> parseFrameHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < 2)
        return std::nullopt;
    WsFrameHeader header;
    const uint8_t first = bytes[0];
    const uint8_t second = bytes[1];
    if (first & 0x70) // RSV1-3: no extension was negotiated
        return std::unexpected(WsError::ProtocolError);
    header.final = (first & 0x80) != 0;
    header.opcode = first & 0x0F;
    switch (header.opcode) {
    case 0:
    case 1:
    case 2:
    case 8:
    case 9:
    case 10: break;
    default: return std::unexpected(WsError::ProtocolError);
    }
    header.masked = (second & 0x80) != 0;
    const uint8_t lengthField = second & 0x7F;
    // RFC 6455 5.5: control frames are never fragmented and carry at most 125 bytes.
    if (isControlOpcode(header.opcode) && (lengthField >= 126 || !header.final))
        return std::unexpected(WsError::ProtocolError);
    // Counts the header bytes used so far; an unmasked header with a 16-bit length ends at 4, a
    // masked one at 8.
    size_t at = 2;
    if (lengthField < 126) {
        header.payloadLength = lengthField;
    } else if (lengthField == 126) {
        if (bytes.size() < at + 2)
            return std::nullopt;
        header.payloadLength = (uint64_t{bytes[2]} << 8) | bytes[3];
        at += 2;
    } else {
        if (bytes.size() < at + 8)
            return std::nullopt;
        // With the top bit clear, adding a header length of at most 14 cannot wrap a uint64_t,
        // which the reader's size checks rely on.
        if (bytes[2] & 0x80)
            return std::unexpected(WsError::ProtocolError);
        uint64_t length = 0;
        for (size_t i = 0; i < 8; ++i)
            length = (length << 8) | bytes[2 + i];
        header.payloadLength = length;
        at += 8;
    }
    if (header.masked) {
        if (bytes.size() < at + 4)
            return std::nullopt;
        std::memcpy(header.mask.data(), bytes.data() + at, 4);
        at += 4;
    }
    header.headerLength = at;
    return header;
}

} // namespace quenlark::transport
