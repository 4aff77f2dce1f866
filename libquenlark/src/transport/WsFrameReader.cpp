/*
 * Cuts a growing byte buffer into frames and joins fragments into whole messages. The owner adds
 * bytes with append, or with reserveTail followed by commitTail, then calls next until it returns
 * nullopt. A frame is consumed only once it has arrived whole, and its payload is first copied to
 * m_message or m_control, so a returned view does not depend on m_buffer. m_fragmentOpcode keeps
 * an unfinished message open across calls.
 */
#include "transport/WsFrameReader.h"

#include <cstring>

namespace quenlark::transport {

char *WsFrameReader::reserveTail(size_t size) {
    // An earlier reservation that was not committed is replaced, not added to. The returned
    // pointer goes stale as soon as m_buffer changes again.
    const size_t used = m_buffer.size() - m_tailSpare;
    m_buffer.resize(used + size);
    m_tailSpare = size;
    return m_buffer.data() + used;
}

void WsFrameReader::commitTail(size_t used) {
    // With 100 bytes buffered, 4096 reserved and 10 received, the size drops from 4196 to 110. A
    // count above the reservation would add zero bytes that never arrived.
    m_buffer.resize(m_buffer.size() - m_tailSpare + used);
    m_tailSpare = 0;
}

void WsFrameReader::removeFront(size_t count) {
    // The rest moves to the front, so the buffer never holds consumed frames.
    m_buffer.erase(0, count);
}

WsResult<std::optional<WsMessage>> WsFrameReader::next() {
    for (;;) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(m_buffer.data());
        const size_t available = m_buffer.size() - m_tailSpare;
        auto parsed = parseFrameHeader({bytes, available});
        if (!parsed)
            return std::unexpected(parsed.error());
        if (!*parsed)
            return std::nullopt;
        const WsFrameHeader header = **parsed;
        if (header.masked) // RFC 6455 5.1: a server never masks
            return std::unexpected(WsError::ProtocolError);
        // Checked before any of the payload is waited for.
        if (header.payloadLength > m_largestFrame || header.headerLength + header.payloadLength > m_largestFrame)
            return std::unexpected(WsError::MessageTooLarge);
        // Nothing has been consumed yet, so the next call parses the same header again from the
        // front.
        if (available < header.headerLength + header.payloadLength)
            return std::nullopt;
        // This view points into m_buffer and is invalid after removeFront, so each branch copies
        // it before removing the frame.
        const std::string_view payload(m_buffer.data() + header.headerLength, header.payloadLength);
        const size_t frameLength = header.headerLength + header.payloadLength;

        if (isControlOpcode(header.opcode)) {
            // Control payloads get storage of their own: a message being
            // assembled in m_message stays intact.
            m_control.assign(payload);
            removeFront(frameLength);
            WsMessage message;
            message.payload = m_control;
            if (header.opcode == static_cast<uint8_t>(WsOpcode::Close)) {
                m_closeReceived = true;
                message.kind = WsKind::Close;
                // The status is big-endian, so 0x03 0xE8 gives 1000. The returned payload still
                // has these two bytes in front of the reason; a shorter payload leaves closeStatus
                // empty.
                if (m_control.size() >= 2)
                    message.closeStatus = static_cast<uint16_t>((static_cast<uint8_t>(m_control[0]) << 8) |
                                                                static_cast<uint8_t>(m_control[1]));
            } else {
                message.kind = header.opcode == static_cast<uint8_t>(WsOpcode::Ping) ? WsKind::Ping : WsKind::Pong;
            }
            return message;
        }

        uint8_t messageOpcode = header.opcode;
        if (header.opcode == static_cast<uint8_t>(WsOpcode::Continuation)) {
            if (!m_fragmentOpcode)
                return std::unexpected(WsError::ProtocolError);
            if (m_message.size() + payload.size() > m_largestMessage)
                return std::unexpected(WsError::MessageTooLarge);
            m_message.append(payload);
            // Continuation frames carry opcode 0, so the kind comes from the first fragment: a
            // non-final Text "Hel" and a final Continuation "lo" return Text "Hello".
            messageOpcode = *m_fragmentOpcode;
        } else {
            if (m_fragmentOpcode)
                return std::unexpected(WsError::ProtocolError);
            m_message.assign(payload);
            if (!header.final)
                m_fragmentOpcode = header.opcode;
        }
        removeFront(frameLength);
        // Loops instead of returning nullopt, because the following fragment may already be in the
        // buffer.
        if (!header.final)
            continue;
        // If this stayed set, the next text or binary frame would be refused as a ProtocolError.
        m_fragmentOpcode.reset();
        WsMessage message;
        message.kind = messageOpcode == static_cast<uint8_t>(WsOpcode::Binary) ? WsKind::Binary : WsKind::Text;
        message.payload = m_message;
        return message;
    }
}

} // namespace quenlark::transport
