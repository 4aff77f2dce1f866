/*
 * Keeps the attached terminals by handle and carries each through its life. An attach gets a
 * bearer, connects, starts the reader and only then registers the record; write and resize share
 * one path that looks the record up and sends a frame. Detach and the destructor first take
 * records out of the registry under m_mutex, then end them without it, because ending joins the
 * reader thread. A record is thus out of reach of new sends before its connection closes.
 */
#include "transport/RemoteTerminals.h"

#include "transport/UriEncoding.h"

#include <new>

namespace quenlark::transport {

using core::CoreError;

std::string terminalPath(std::string_view remoteSessionId) {
    std::string path = "/api/workspace/sessions/";
    appendPercentEncoded(path, remoteSessionId);
    path += "/terminal";
    return path;
}

RemoteTerminals::RemoteTerminals(core::Endpoint endpoint, std::string origin, BearerHook bearer, MessageSink push,
                                 ConnectionTimeouts timeouts)
    : m_endpoint(std::move(endpoint)), m_origin(std::move(origin)), m_bearer(std::move(bearer)),
      m_push(std::move(push)), m_timeouts(timeouts) {}

RemoteTerminals::~RemoteTerminals() {
    std::vector<std::unique_ptr<PtySocket>> terminals;
    {
        std::lock_guard lock(m_mutex);
        // Set in the same locked step that empties the registry, so no terminal can be registered
        // after the swap and miss its end().
        m_closing = true;
        terminals.swap(m_registry);
    }
    for (auto &terminal : terminals)
        terminal->end("shutdown");
}

core::CoreResult<uint64_t> RemoteTerminals::attach(std::string_view remoteSessionId) {
    uint64_t handle;
    {
        std::lock_guard lock(m_mutex);
        if (m_closing)
            return std::unexpected(CoreError::TransportError);
        handle = m_next++; // a failed attach consumes its handle
    }
    std::unique_ptr<PtySocket> terminal(new (std::nothrow) PtySocket);
    if (!terminal)
        return std::unexpected(CoreError::OutOfMemory);
    terminal->handle = handle;

    // A segment of "." or ".." would make the path name another resource.
    if (remoteSessionId == "." || remoteSessionId == "..")
        return std::unexpected(CoreError::TransportError);

    // Terminals queue no auth-expired message: the attach just fails.
    auto bearer = m_bearer ? m_bearer() : core::CoreResult<std::string>(std::unexpected(CoreError::AuthExpired));
    if (!bearer)
        return std::unexpected(CoreError::TransportError);
    WsParams params;
    try {
        params.endpoint = m_endpoint;
        params.path = terminalPath(remoteSessionId);
        params.origin = m_origin;
        params.bearer = std::move(*bearer);
        params.subprotocol = "terminal";
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
    params.largestFrame = terminalLargestFrame;
    params.timeouts = m_timeouts;

    // Whatever went wrong (no address, refused, a 401 or a bad accept key),
    // the caller learns only that the transport failed.
    auto connection = WsClient::connect(params);
    if (!connection)
        return std::unexpected(CoreError::TransportError);
    terminal->connection = std::move(*connection);

    // The reader keeps this plain pointer: the record stays at its address when its unique_ptr
    // moves into the registry, and end() joins the reader before the record is freed. Since the
    // reader starts before registration, data for the handle may be queued before attach returns
    // it.
    PtySocket *record = terminal.get();
    if (!terminal->reader.start([record, this] { record->readerMain(m_push); }))
        return std::unexpected(CoreError::TransportError); // the record's destructor releases the connection

    bool registered = false;
    {
        std::lock_guard lock(m_mutex);
        // Checked a second time because connecting ran without m_mutex.
        if (!m_closing) {
            try {
                // If the vector cannot grow, it throws before taking the pointer, so `terminal`
                // still owns the record and can be ended below.
                m_registry.push_back(std::move(terminal));
                registered = true;
            } catch (const std::bad_alloc &) {
            }
        }
    }
    if (!registered) {
        const bool closing = [this] {
            std::lock_guard lock(m_mutex);
            return m_closing;
        }();
        terminal->end("attach-failed");
        return std::unexpected(closing ? CoreError::TransportError : CoreError::OutOfMemory);
    }
    return handle;
}

core::CoreResult<void> RemoteTerminals::send(uint64_t handle, WsOpcode opcode, std::string_view payload) {
    std::unique_lock registry(m_mutex);
    if (m_closing)
        return std::unexpected(CoreError::TransportError);
    PtySocket *terminal = nullptr;
    for (const auto &entry : m_registry) {
        if (entry->handle == handle) {
            terminal = entry.get();
            break;
        }
    }
    if (!terminal)
        return std::unexpected(CoreError::InvalidArgument);
    // Taken while m_mutex is still held: otherwise a detach could remove and free the record
    // between the lookup and this lock.
    std::lock_guard own(terminal->lock);
    registry.unlock(); // detach takes the record out first, then waits for this lock
    if (terminal->connection) {
        if (!terminal->connection->writeFrame(opcode, payload, true))
            return std::unexpected(CoreError::TransportError);
    }
    return {};
}

core::CoreResult<void> RemoteTerminals::write(uint64_t handle, std::span<const uint8_t> bytes) {
    return send(handle, WsOpcode::Binary, {reinterpret_cast<const char *>(bytes.data()), bytes.size()});
}

core::CoreResult<void> RemoteTerminals::resize(uint64_t handle, uint16_t cols, uint16_t rows) {
    // The temporary text lives until send() returns, so the view passed to it stays valid.
    return send(handle, WsOpcode::Text, resizeText(cols, rows));
}

core::CoreResult<void> RemoteTerminals::detach(uint64_t handle) {
    std::unique_ptr<PtySocket> terminal;
    {
        std::lock_guard lock(m_mutex);
        for (size_t i = 0; i < m_registry.size(); ++i) {
            if (m_registry[i]->handle == handle) {
                terminal = std::move(m_registry[i]);
                // With handles 1, 2, 3, detaching 1 leaves 3, 2; the order carries no meaning, as
                // lookups compare handles. If the entry is itself the last, an already empty
                // pointer is moved onto itself and then popped.
                m_registry[i] = std::move(m_registry.back()); // the last entry takes its place
                m_registry.pop_back();
                break;
            }
        }
    }
    // An unknown or already detached handle is no error: there is nothing to end and the call
    // succeeds.
    if (terminal)
        terminal->end("detach");
    return {};
}

} // namespace quenlark::transport
