/*
 * Runs the receiving side of one terminal and its end: the reader loop blocks in readMessage() and
 * pushes what arrives, until end(), called from another thread, closes the socket so that the read
 * returns and the join can finish.
 */
#include "transport/PtySocket.h"

#include <cstdio>

namespace quenlark::transport {

std::string resizeText(uint16_t cols, uint16_t rows) {
    // The longest text, with both values at 65535, has 43 characters, so it is never truncated and
    // snprintf's result is its true length.
    char text[64];
    const int length = std::snprintf(text, sizeof text, "{\"type\":\"resize\",\"cols\":%u,\"rows\":%u}",
                                     static_cast<unsigned>(cols), static_cast<unsigned>(rows));
    return std::string(text, static_cast<size_t>(length));
}

void PtySocket::readerMain(const MessageSink &push) {
    for (;;) {
        if (stop.load(std::memory_order_acquire) || !connection)
            return;
        auto message = connection->readMessage();
        if (!message) {
            push(PtyClosed{handle});
            return;
        }
        switch (message->kind) {
        case WsKind::Binary:
        case WsKind::Text: try { push(PtyData{handle, std::string(message->payload)});
            } catch (const std::bad_alloc &) {
                // this piece of output is lost; the terminal goes on
            }
            break;
        case WsKind::Close: push(PtyClosed{handle}); return;
        case WsKind::Ping:
        case WsKind::Pong: break;
        }
    }
}

void PtySocket::end(std::string_view reason) {
    // Set before the socket closes, so a reader busy pushing leaves at its next check instead of
    // reading again.
    stop.store(true, std::memory_order_release);
    {
        std::lock_guard guard(lock);
        if (connection) {
            (void)connection->sendClose(1000, reason);
            connection->closeSocket();
        }
    }
    reader.join();
}

} // namespace quenlark::transport
