// The network transport's remote terminals: attach opens a WebSocket to the
// terminal endpoint and starts a reader thread, write and resize send one
// frame each, detach closes the connection; what arrives becomes terminal
// data and terminal-closed messages on the transport's queue.
//
// Threads: any application thread calls the operations; each terminal's
// reader pushes messages. m_mutex guards the closing flag, the handle counter
// and the registry; it is taken before a terminal's own lock and released
// right after, and is never held while connecting, writing or joining.
#pragma once

#include "base/CoreError.h"
#include "base/Endpoint.h"
#include "transport/Connection.h"
#include "transport/NetTransportFactory.h"
#include "transport/PtySocket.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenlark::transport {

// The largest frame a terminal accepts, header and payload together.
inline constexpr uint64_t terminalLargestFrame = 1024 * 1024;

// "/api/workspace/sessions/{id}/terminal", the id as one percent-encoded segment.
std::string terminalPath(std::string_view remoteSessionId);

class RemoteTerminals {
public:
    RemoteTerminals(core::Endpoint endpoint, std::string origin, BearerHook bearer, MessageSink push,
                    ConnectionTimeouts timeouts);
    // The shutdown: every terminal gets a close frame ("shutdown"), its reader is joined.
    ~RemoteTerminals();

    core::CoreResult<uint64_t> attach(std::string_view remoteSessionId);
    core::CoreResult<void> write(uint64_t handle, std::span<const uint8_t> bytes);
    core::CoreResult<void> resize(uint64_t handle, uint16_t cols, uint16_t rows);
    core::CoreResult<void> detach(uint64_t handle);

private:
    // Sends one frame on a registered terminal, under its lock.
    core::CoreResult<void> send(uint64_t handle, WsOpcode opcode, std::string_view payload);

    const core::Endpoint m_endpoint;
    const std::string m_origin;
    const BearerHook m_bearer;
    const MessageSink m_push;
    const ConnectionTimeouts m_timeouts;

    std::mutex m_mutex;
    bool m_closing = false;
    uint64_t m_next = 1;
    std::vector<std::unique_ptr<PtySocket>> m_registry;
};

} // namespace quenlark::transport
