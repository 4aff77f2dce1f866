// A WebSocket server's answer to the opening handshake.
#include "transport/WsHandshake.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Cuts the input down to its head, parses that, and checks a head that parses against one fixed
// key.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace quenlark::transport;
    const std::string_view received(reinterpret_cast<const char *>(data), size);
    std::string_view head = received;
    // An end of 100 gives a 96-byte head, one below 4 an empty head; with no end found, all the
    // input is parsed.
    if (auto end = handshakeHeadEnd(received))
        head = received.substr(0, *end >= 4 ? *end - 4 : 0);
    if (auto parsed = parseHandshakeHead(head))
        (void)checkHandshake(*parsed, "dGhlIHNhbXBsZSBub25jZQ==");
    return 0;
}
