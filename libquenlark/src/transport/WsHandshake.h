// The client side of the WebSocket opening handshake (RFC 6455 4.1, 4.2.2):
// the upgrade request text and the checks of the server's answer. No I/O.
#pragma once

#include "transport/WsError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenlark::transport {

struct WsRequestFields {
    std::string_view host; // without the port
    std::string_view path;
    std::string_view origin; // always sent
    std::optional<std::string_view> subprotocol;
    std::optional<std::string_view> bearer;
};

// Standard base64 with padding.
std::string base64Encode(std::string_view bytes);
// base64(SHA-1(key + the RFC's GUID)).
std::string expectedAcceptKey(std::string_view key);

// The request, every line ending in CR LF; InvalidHeaderValue when a field
// holds CR, LF or NUL (it would split or end the request).
WsResult<std::string> handshakeRequest(const WsRequestFields &fields, std::string_view key);

struct WsHandshakeHead {
    uint16_t status = 0;
    std::optional<std::string> accept;   // the last Sec-WebSocket-Accept
    std::optional<std::string> protocol; // the last Sec-WebSocket-Protocol (never checked)
    bool upgrade = false;                // Upgrade: websocket
    bool connection = false;             // Connection lists upgrade
};

// A head larger than this without its blank line is refused as malformed.
inline constexpr size_t wsLargestHandshakeHead = 64 * 1024;

// Offset just past the CR LF CR LF that ends the head, or nullopt.
std::optional<size_t> handshakeHeadEnd(std::string_view received);
// Parses the head (the bytes before CR LF CR LF).
WsResult<WsHandshakeHead> parseHandshakeHead(std::string_view head);
// Status, upgrade and accept checks in the RFC's order.
WsResult<void> checkHandshake(const WsHandshakeHead &head, std::string_view key);

} // namespace quenlark::transport
