/*
 * Turns a WsError into the spelling of its enumerator through a plain switch over string literals,
 * so the returned view stays valid for the whole run and nothing is allocated.
 */
#include "transport/WsError.h"

namespace quenlark::transport {

std::string_view wsErrorName(WsError error) {
    // There is no default label, so a compiler that warns about switches can point out an
    // enumerator added without a name here.
    switch (error) {
    case WsError::IoError: return "IoError";
    case WsError::AbruptDisconnect: return "AbruptDisconnect";
    case WsError::PeerClosed: return "PeerClosed";
    case WsError::AlreadyClosed: return "AlreadyClosed";
    case WsError::ProtocolError: return "ProtocolError";
    case WsError::MessageTooLarge: return "MessageTooLarge";
    case WsError::InsecureCredentials: return "InsecureCredentials";
    case WsError::InvalidHeaderValue: return "InvalidHeaderValue";
    case WsError::HandshakeMalformed: return "HandshakeMalformed";
    case WsError::HandshakeUnauthorized: return "HandshakeUnauthorized";
    case WsError::HandshakeOriginRejected: return "HandshakeOriginRejected";
    case WsError::HandshakeBadStatus: return "HandshakeBadStatus";
    case WsError::HandshakeMissingUpgrade: return "HandshakeMissingUpgrade";
    case WsError::HandshakeBadAcceptKey: return "HandshakeBadAcceptKey";
    case WsError::OutOfMemory: return "OutOfMemory";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "Unknown";
}

} // namespace quenlark::transport
