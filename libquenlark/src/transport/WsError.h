// Failure names of the WebSocket client and its frame reader.
#pragma once

#include <expected>
#include <string_view>

namespace quenlark::transport {

enum class WsError {
    IoError,             // the connection could not be opened, or a socket read or write failed
    AbruptDisconnect,    // end of stream without a close frame (also during the handshake)
    PeerClosed,          // end of stream after the peer's close frame
    AlreadyClosed,       // read or write after closeSocket
    ProtocolError,       // reserved bits, unknown opcode, bad control frame, masked server frame, fragment order
    MessageTooLarge,     // one frame above the largest frame, or an assembled message above 16 MiB
    InsecureCredentials, // a bearer would travel in clear to a peer that is not loopback
    InvalidHeaderValue,  // CR, LF or NUL in a header value we would send
    HandshakeMalformed,
    HandshakeUnauthorized,   // 401
    HandshakeOriginRejected, // 403
    HandshakeBadStatus,
    HandshakeMissingUpgrade,
    HandshakeBadAcceptKey,
    OutOfMemory,
};

std::string_view wsErrorName(WsError error);

template <typename T> using WsResult = std::expected<T, WsError>;

} // namespace quenlark::transport
