// One TCP connection to an endpoint, wrapped in TLS when the endpoint's tls
// flag is set (server name and certificate checked against the system's trust
// store). Owned and used by one thread; only the CancelToken reaches it from
// another thread, and only to shut its socket down.
//
// Every wait has a deadline: connecting (TLS handshake included) is bounded
// by `connectTimeoutMs`, and each read or write waits at most `ioTimeoutMs`
// for the socket to become ready.
#pragma once

#include "base/Endpoint.h"
#include "transport/NetError.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

typedef struct ssl_st SSL;
struct sockaddr;
struct addrinfo;

namespace quenlark::transport {

class CancelToken;

struct ConnectionTimeouts {
    uint32_t connectTimeoutMs = 10000;
    uint32_t ioTimeoutMs = 30000;
    // An HTTP exchange as a whole, from the end of connecting to the last byte
    // of the response, so a peer sending a byte now and then cannot hold it
    // for ever (0: no limit). Not used by connections that stay open.
    uint32_t totalTimeoutMs = 120000;
};

class Connection {
public:
    enum class Purpose {
        Request,  // a refused address moves on to the next; any other connect failure ends the opening
        Terminal, // any failure moves on to the next address
    };

    // The name resolver (getaddrinfo's signature; its list is freed with
    // freeaddrinfo). Tests put one in that fails a given way; null puts the
    // platform's back. Set it before any connection opens.
    using Resolver = int (*)(const char *host, const char *service, const addrinfo *hints, addrinfo **result);
    static void setResolver(Resolver resolver);

    // Resolves, connects and (for TLS endpoints) runs the handshake. For a
    // request a resolver failure keeps its name (UnknownHostName when the
    // name has no address) and every address refused is ConnectionRefused;
    // for a terminal both are IoError.
    // `carriesSecret`: the caller will send a bearer; over plain TCP that is
    // allowed only to a loopback peer (InsecureCredentials otherwise).
    static NetResult<std::unique_ptr<Connection>> open(const core::Endpoint &endpoint, Purpose purpose,
                                                       const ConnectionTimeouts &timeouts, CancelToken *cancel,
                                                       bool carriesSecret);
    ~Connection();

    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Bytes read into `buffer` (at least one), 0 at the end of the stream.
    NetResult<size_t> read(char *buffer, size_t size);
    // The same, waiting at most `waitMs` for the socket (0: one attempt that
    // fails with TimedOut when nothing has arrived). A WebSocket shares one
    // connection between a reader and writers this way: each read attempt is
    // made under the writers' lock (one TLS object is never used by two
    // threads at once) and the wait for input happens outside it.
    NetResult<size_t> read(char *buffer, size_t size, uint32_t waitMs);
    // The socket to wait on; it stays open until close().
    int socketDescriptor() const { return m_fd; }
    NetResult<void> writeAll(std::string_view bytes);
    // Sends the TLS close notification (when TLS) and closes the socket; once.
    void close();

    bool peerIsLoopback() const { return m_peerLoopback; }

private:
    Connection(int fd, const ConnectionTimeouts &timeouts, CancelToken *cancel);
    NetResult<void> handshake(const core::Endpoint &endpoint);
    // Waits until `events` are ready on the socket or the deadline passes.
    NetResult<void> waitFor(short events, uint32_t timeoutMs);

    int m_fd = -1;
    SSL *m_ssl = nullptr;
    ConnectionTimeouts m_timeouts;
    CancelToken *m_cancel = nullptr;
    bool m_peerLoopback = false;
};

// Whether a peer address is loopback (127.0.0.0/8, ::1, or 127.x mapped into IPv6).
bool isLoopbackAddress(const sockaddr *address);

} // namespace quenlark::transport
