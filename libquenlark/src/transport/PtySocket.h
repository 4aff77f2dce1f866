// One remote terminal attached over WebSocket: its connection, its reader
// thread and the lock that keeps its outgoing frames in call order.
//
// The reader thread turns every text or binary message into terminal data
// and the end of the connection into one terminal-closed message; it never
// closes the socket and never removes the record (RemoteTerminals does).
#pragma once

#include "transport/Message.h"
#include "transport/NetThread.h"
#include "transport/WsClient.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace quenlark::transport {

using MessageSink = std::function<void(Message)>;

struct PtySocket {
    uint64_t handle = 0;
    std::unique_ptr<WsClient> connection; // present once the handshake has succeeded
    NetThread reader;
    std::mutex lock; // serialises write, resize, detach and shutdown of this terminal
    std::atomic<bool> stop{false};

    // The reader thread's body.
    void readerMain(const MessageSink &push);
    // Sends a close frame (1000, `reason`; a failure is ignored) and shuts the
    // socket down, under the terminal's lock; then joins the reader.
    void end(std::string_view reason);
};

// The resize message: {"type":"resize","cols":C,"rows":R}.
std::string resizeText(uint16_t cols, uint16_t rows);

} // namespace quenlark::transport
