// Turns the bytes a WebSocket client receives into whole messages and control
// frames (RFC 6455 5.4, 5.5): frames are parsed from the front of the read
// buffer, fragments are assembled in the message buffer, and a control frame
// between fragments is returned on its own without disturbing them. No I/O:
// the owner appends what it reads and answers pings and closes itself.
//
// One thread uses a reader at a time.
#pragma once

#include "transport/WsError.h"
#include "transport/WsFrame.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenlark::transport {

enum class WsKind : uint8_t { Binary = 0, Text = 1, Close = 2, Ping = 3, Pong = 4 };

struct WsMessage {
    WsKind kind = WsKind::Binary;
    std::string_view payload;            // valid until the next call on the same reader or client
    std::optional<uint16_t> closeStatus; // for close: the status, when the payload carried one
};

// An assembled message above this is refused, however it was fragmented.
inline constexpr uint64_t wsLargestMessage = 16ull * 1024 * 1024;

class WsFrameReader {
public:
    // `largestFrame` bounds one frame's header and payload together.
    explicit WsFrameReader(uint64_t largestFrame, uint64_t largestMessage = wsLargestMessage)
        : m_largestFrame(largestFrame), m_largestMessage(largestMessage) {}

    // Appends received bytes (may throw std::bad_alloc).
    void append(std::string_view bytes) { m_buffer.append(bytes); }
    // Room for `size` more bytes at the end of the read buffer; commit() keeps
    // the `used` bytes actually received there.
    char *reserveTail(size_t size);
    void commitTail(size_t used);

    // The next whole data message or control frame, nullopt when more bytes
    // are needed. Errors are final: the connection is of no further use.
    WsResult<std::optional<WsMessage>> next();

    bool closeReceived() const { return m_closeReceived; }
    size_t buffered() const { return m_buffer.size() - m_tailSpare; }

private:
    void removeFront(size_t count);

    const uint64_t m_largestFrame;
    const uint64_t m_largestMessage;
    std::string m_buffer;                    // received, not yet consumed; the next frame starts at the front
    size_t m_tailSpare = 0;                  // bytes reserved at the end of m_buffer and not yet received
    std::string m_message;                   // payload of the message being returned or assembled
    std::string m_control;                   // payload of the last control frame
    std::optional<uint8_t> m_fragmentOpcode; // text or binary while a fragmented message is assembled
    bool m_closeReceived = false;
};

} // namespace quenlark::transport
