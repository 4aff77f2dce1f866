/*
 * Opens a WebSocket over a Connection, sends masked frames and takes incoming messages out of a
 * frame reader. connect returns a client only after the connection is open and the handshake has
 * passed. From then on readMessage alternates between asking m_reader for a message and calling
 * readMore for more bytes, while outgoing frames pass through writeFrame and writeLocked.
 * m_ioMutex keeps reads and writes on the connection apart and is released while the reader waits
 * for data. Once closeSocket has run, reads and writes end with AlreadyClosed.
 */
#include "transport/WsClient.h"

#include "transport/WsHandshake.h"

#include <openssl/rand.h>

#include <algorithm>

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace quenlark::transport {

namespace {

constexpr size_t handshakeReadSize = 4096;
constexpr size_t frameReadSize = 8192;

// Keeps apart the two causes that have a WsError of their own; every other network failure becomes
// IoError.
WsError fromNetError(NetError error) {
    switch (error) {
    case NetError::OutOfMemory: return WsError::OutOfMemory;
    case NetError::InsecureCredentials: return WsError::InsecureCredentials;
    default: return WsError::IoError;
    }
}

// A terminal may stay silent for hours, so its socket has no read deadline;
// keep-alive probes find a peer that vanished (about a minute) instead.
void enableKeepAlive(int fd) {
    // Seconds, except count: after 30 idle seconds, three probes 10 seconds apart give 30 + 3 * 10
    // = 60 seconds until a vanished peer is noticed.
    const int on = 1, idle = 30, interval = 10, count = 3;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

} // namespace

// RAND_bytes reports success with 1 alone; on anything else the callers here give up rather than
// send bytes that are not random. size has to fit in an int.
bool systemRandomBytes(void *bytes, size_t size) {
    return RAND_bytes(static_cast<unsigned char *>(bytes), static_cast<int>(size)) == 1;
}

WsClient::WsClient(uint64_t largestFrame) : m_reader(largestFrame) {}

// Cancels first, then closes. m_connection is still null when connect failed before the connection
// was opened.
WsClient::~WsClient() {
    closeSocket();
    if (m_connection)
        m_connection->close();
}

WsResult<std::unique_ptr<WsClient>> WsClient::connect(const WsParams &params) {
    // Created before the connection, because Connection::open is given the address of the client's
    // own m_cancel.
    std::unique_ptr<WsClient> client(new (std::nothrow) WsClient(params.largestFrame));
    if (!client)
        return std::unexpected(WsError::OutOfMemory);
    auto opened = Connection::open(params.endpoint, Connection::Purpose::Terminal, params.timeouts, &client->m_cancel,
                                   params.bearer.has_value());
    if (!opened)
        return std::unexpected(fromNetError(opened.error()));
    client->m_connection = std::move(*opened);
    enableKeepAlive(client->m_connection->socketDescriptor());
    if (auto shaken = client->handshake(params); !shaken)
        return std::unexpected(shaken.error()); // the client's destructor closes the socket
    return client;
}

// Sends the upgrade request with a fresh random key, reads until the response head is complete and
// checks the answer against that key. It has to succeed before any frame is read or written.
WsResult<void> WsClient::handshake(const WsParams &params) {
    unsigned char nonce[16];
    if (!systemRandomBytes(nonce, sizeof nonce))
        return std::unexpected(WsError::IoError);
    const std::string key = base64Encode({reinterpret_cast<const char *>(nonce), sizeof nonce});
    WsRequestFields fields{params.endpoint.host, params.path, params.origin, std::nullopt, std::nullopt};
    if (params.subprotocol)
        fields.subprotocol = *params.subprotocol;
    if (params.bearer)
        fields.bearer = *params.bearer;
    auto request = handshakeRequest(fields, key);
    if (!request)
        return std::unexpected(request.error());

    std::lock_guard lock(m_ioMutex);
    if (!m_connection->writeAll(*request))
        return std::unexpected(WsError::IoError);
    std::string received;
    char piece[handshakeReadSize];
    std::optional<size_t> headEnd;
    while (!(headEnd = handshakeHeadEnd(received))) {
        // Tested before each read, so received can pass the limit by up to one piece of 4096
        // bytes.
        if (received.size() > wsLargestHandshakeHead)
            return std::unexpected(WsError::HandshakeMalformed);
        auto got = m_connection->read(piece, sizeof piece);
        if (!got)
            return std::unexpected(WsError::IoError);
        if (*got == 0)
            return std::unexpected(WsError::AbruptDisconnect);
        try {
            received.append(piece, *got);
        } catch (const std::bad_alloc &) {
            return std::unexpected(WsError::OutOfMemory);
        }
    }
    // headEnd points just past the blank line, and the 4 subtracted bytes are its "\r\n\r\n". With
    // headEnd 130 the parser sees bytes 0 to 125 and the frame stream starts at byte 130.
    auto head = parseHandshakeHead(std::string_view(received).substr(0, *headEnd - 4));
    if (!head)
        return std::unexpected(head.error());
    if (auto checked = checkHandshake(*head, key); !checked)
        return std::unexpected(checked.error());
    m_protocol = head->protocol;
    // Frames that came with the answer begin the frame stream.
    try {
        m_reader.append(std::string_view(received).substr(*headEnd));
    } catch (const std::bad_alloc &) {
        return std::unexpected(WsError::OutOfMemory);
    }
    return {};
}

WsResult<void> WsClient::writeLocked(std::string_view frame) {
    std::lock_guard lock(m_ioMutex);
    // Checked again under the lock, since the client may have been closed while this call waited
    // for it.
    if (closed())
        return std::unexpected(WsError::AlreadyClosed);
    // Closing makes a write in progress fail, so that failure is reported as AlreadyClosed and not
    // as an I/O error.
    if (auto written = m_connection->writeAll(frame); !written)
        return std::unexpected(closed() ? WsError::AlreadyClosed : WsError::IoError);
    return {};
}

WsResult<void> WsClient::writeFrame(WsOpcode opcode, std::string_view payload, bool final) {
    if (closed())
        return std::unexpected(WsError::AlreadyClosed);
    // Each frame gets its own random mask, as RFC 6455 requires of clients.
    WsMask mask;
    if (!systemRandomBytes(mask.data(), mask.size()))
        return std::unexpected(WsError::IoError);
    // The frame is built whole before the lock is taken: the mutex is held just for the socket
    // write, and frames from different threads cannot mix.
    std::string frame;
    try {
        appendClientFrame(frame, opcode, payload, final, mask);
    } catch (const std::bad_alloc &) {
        return std::unexpected(WsError::OutOfMemory);
    }
    return writeLocked(frame);
}

WsResult<void> WsClient::sendClose(uint16_t status, std::string_view reason) {
    char payload[125];
    // The status goes first, high byte before low: 1000 is 0x03E8 and becomes 0x03, 0xE8. A reason
    // of 200 bytes is cut to 123, which with the status fills the 125 bytes.
    payload[0] = static_cast<char>(status >> 8);
    payload[1] = static_cast<char>(status & 0xFF);
    const size_t kept = std::min<size_t>(reason.size(), 123); // RFC 6455 5.5: control payloads <= 125
    std::copy_n(reason.data(), kept, payload + 2);
    return writeFrame(WsOpcode::Close, {payload, kept + 2}, true);
}

void WsClient::closeSocket() {
    // The exchange lets the first call through and turns later ones into no-ops, so the destructor
    // may call this again. The connection itself is closed in the destructor, not here.
    if (m_closed.exchange(true, std::memory_order_acq_rel))
        return;
    m_cancel.cancel(); // shutdown(2): a blocked read returns at once
}

// Returns once at least one new byte is in m_reader, or with the reason why no more will come.
WsResult<void> WsClient::readMore() {
    const int fd = m_connection->socketDescriptor();
    for (;;) {
        if (closed())
            return std::unexpected(WsError::AlreadyClosed);
        NetResult<size_t> got = 0;
        {
            std::lock_guard lock(m_ioMutex);
            char *tail;
            try {
                // The bytes are read straight into the reader's own buffer, without a copy in
                // between.
                tail = m_reader.reserveTail(frameReadSize);
            } catch (const std::bad_alloc &) {
                return std::unexpected(WsError::OutOfMemory);
            }
            // With a timeout of 0 the read does not wait for data, so the lock is held only
            // briefly.
            got = m_connection->read(tail, frameReadSize, 0);
            // Commits 0 after a failed read too, so the reserved space is never taken for received
            // bytes.
            m_reader.commitTail(got ? *got : 0);
        }
        if (got) {
            if (*got > 0)
                return {};
            // The stream has ended: an orderly end if a Close frame came before it, otherwise a
            // broken connection.
            return std::unexpected(m_reader.closeReceived() ? WsError::PeerClosed : WsError::AbruptDisconnect);
        }
        if (got.error() == NetError::Cancelled)
            return std::unexpected(WsError::AlreadyClosed);
        if (got.error() != NetError::TimedOut)
            return std::unexpected(closed() ? WsError::AlreadyClosed : WsError::IoError);
        // Nothing yet: wait without the lock, so writers are not held up.
        pollfd descriptor{fd, POLLIN, 0};
        // Waits without a time limit; new data or the shutdown done by closeSocket ends the wait,
        // and the loop then checks closed() again. A signal (EINTR) just leads to another round.
        if (::poll(&descriptor, 1, -1) < 0 && errno != EINTR)
            return std::unexpected(WsError::IoError);
    }
}

// Meant for one reading thread at a time, because m_reader.next() runs outside m_ioMutex.
WsResult<WsMessage> WsClient::readMessage() {
    for (;;) {
        if (closed())
            return std::unexpected(WsError::AlreadyClosed);
        // Messages already buffered are handed out before the socket is read again, including
        // those that arrived with the handshake.
        auto next = m_reader.next();
        if (!next)
            return std::unexpected(next.error());
        if (*next) {
            WsMessage message = **next;
            // Close and Ping are answered here and still returned to the caller. The echo holds
            // just the two status bytes, without the peer's reason.
            if (message.kind == WsKind::Close) {
                // RFC 6455 5.5.1: echo the status; a failed answer changes nothing.
                if (message.closeStatus)
                    (void)writeFrame(WsOpcode::Close, message.payload.substr(0, 2), true);
            } else if (message.kind == WsKind::Ping) {
                // Unlike the Close echo, a Pong that cannot be sent ends the read with its error,
                // and the Ping is not returned.
                if (auto answered = writeFrame(WsOpcode::Pong, message.payload, true); !answered)
                    return std::unexpected(answered.error());
            }
            return message;
        }
        if (auto more = readMore(); !more)
            return std::unexpected(more.error());
    }
}

} // namespace quenlark::transport
