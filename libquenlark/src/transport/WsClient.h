// A minimal WebSocket client (RFC 6455, version 13) over one Connection: the
// upgrade handshake with an optional bearer and subprotocol, masked frames
// out, whole messages and control frames in; pings and closes are answered
// here.
//
// Threads: one reader thread calls readMessage; any thread may write frames,
// send a close or call closeSocket. Every use of the connection (a frame
// written whole, one read attempt) happens under m_ioMutex, so frames never
// interleave and a TLS connection is never used by two threads at once; the
// reader waits for input without the lock. closeSocket shuts the socket down,
// which ends a read blocked on it; the descriptor itself is closed with the
// client, after the reader has been joined.
#pragma once

#include "base/Endpoint.h"
#include "transport/CancelToken.h"
#include "transport/Connection.h"
#include "transport/WsError.h"
#include "transport/WsFrame.h"
#include "transport/WsFrameReader.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quenlark::transport {

struct WsParams {
    core::Endpoint endpoint;
    std::string path;
    std::string origin;
    std::optional<std::string> bearer;
    std::optional<std::string> subprotocol;
    uint64_t largestFrame = 1024 * 1024; // one frame's header and payload
    ConnectionTimeouts timeouts;         // connect, handshake read, each write
};

// Fills `bytes` from the system's random source (keys and masks).
bool systemRandomBytes(void *bytes, size_t size);

class WsClient {
public:
    // Opens the connection and performs the handshake.
    static WsResult<std::unique_ptr<WsClient>> connect(const WsParams &params);
    ~WsClient();

    WsClient(const WsClient &) = delete;
    WsClient &operator=(const WsClient &) = delete;

    // Any thread. One masked frame, written whole.
    WsResult<void> writeFrame(WsOpcode opcode, std::string_view payload, bool final);
    // A final close frame: the status big-endian, then the reason (at most 123 bytes kept).
    WsResult<void> sendClose(uint16_t status, std::string_view reason);
    // Reader thread only. The next whole data message or control frame; the
    // payload stays valid until the next read.
    WsResult<WsMessage> readMessage();
    // Any thread, any number of times: marks the client closed and shuts the
    // socket down, so reads and writes fail with AlreadyClosed from then on.
    void closeSocket();

    bool closed() const { return m_closed.load(std::memory_order_acquire); }
    // The subprotocol the server named, if any.
    const std::optional<std::string> &protocol() const { return m_protocol; }

private:
    explicit WsClient(uint64_t largestFrame);
    WsResult<void> handshake(const WsParams &params);
    WsResult<void> readMore();
    WsResult<void> writeLocked(std::string_view frame);

    CancelToken m_cancel; // before the connection, which points at it
    std::unique_ptr<Connection> m_connection;
    std::mutex m_ioMutex;   // guards every use of m_connection
    WsFrameReader m_reader; // reader thread only
    std::optional<std::string> m_protocol;
    std::atomic<bool> m_closed{false};
};

} // namespace quenlark::transport
