/*
 * Opens a non-blocking TCP socket to one of an endpoint's resolved addresses, runs a TLS handshake
 * over it when asked, and then moves bytes through it. Connecting, shaking hands, reading and
 * writing share one pattern: try the call first and, when it would block, go through waitFor,
 * which watches the deadline and the cancel token. The socket is attached to the token before the
 * connect starts and detached before it is closed. Since the destructor closes, an early return or
 * a move to the next address releases the socket and its TLS state.
 */
#include "transport/Connection.h"

#include "transport/CancelToken.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace quenlark::transport {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int cancelSliceMs = 100;

// One client context for the process: peer verification against the system's
// trust store (SSL_CERT_FILE / SSL_CERT_DIR honoured), TLS 1.2 or newer.
SSL_CTX *clientContext() {
    static SSL_CTX *context = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
        if (!ctx)
            return;
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        // A peer that closes without close_notify ends the stream; HTTP framing
        // (Content-Length, chunked) still detects a cut body.
        SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
        // The context is published only once fully set up. After a failure it stays null, because
        // call_once does not run again after a normal return, and later handshakes end in IoError.
        if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
            SSL_CTX_free(ctx);
            return;
        }
        context = ctx;
    });
    return context;
}

// SIGPIPE from a write to a closed peer must not end the process: block it
// for the duration of the write and swallow one raised meanwhile.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE pending before the guard belongs to someone else; remembering it keeps the
        // destructor from swallowing it.
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &m_old);
    }
    ~SigpipeGuard() {
        if (!m_wasPending) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec zero{0, 0};
            // Drained while still blocked, because restoring the mask first would deliver the
            // signal. The zero time-out makes the call return at once when nothing is pending.
            while (sigtimedwait(&pipe, nullptr, &zero) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }

private:
    sigset_t m_old;
    bool m_wasPending = false;
};

// Rounds down and clamps at zero: 0.9 ms left gives 0, which waitFor takes as expired. A negative
// value must not come out, since poll would read it as waiting without limit.
int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

bool isLoopbackAddress(const sockaddr *address) {
    if (address->sa_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr))
            return true;
        // A mapped address keeps its IPv4 part in bytes 12 to 15, so byte 12 is the first octet.
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr))
            return in6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

Connection::Connection(int fd, const ConnectionTimeouts &timeouts, CancelToken *cancel)
    : m_fd(fd), m_timeouts(timeouts), m_cancel(cancel) {}

Connection::~Connection() { close(); }

NetResult<void> Connection::waitFor(short events, uint32_t timeoutMs) {
    // Fixed once, so neither the slices nor interrupted polls lengthen the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (m_cancel && m_cancel->cancelled())
            return std::unexpected(NetError::Cancelled);
        // Looked at after the token, so a cancelled wait reports Cancelled even when its time is
        // also up. A time-out of 0 ends here without polling.
        const int left = remainingMs(deadline);
        if (left == 0)
            return std::unexpected(NetError::TimedOut);
        pollfd descriptor{m_fd, events, 0};
        // With 250 ms left, the polls last 100, 100 and about 50 ms, with a look at the token
        // before each.
        const int ready = ::poll(&descriptor, 1, std::min(left, cancelSliceMs));
        if (ready > 0)
            return {}; // readiness, hang-up and errors all go to the next I/O call
        // An elapsed slice (0) and an interrupting signal both go round again.
        if (ready < 0 && errno != EINTR)
            return std::unexpected(NetError::IoError);
    }
}

namespace {

std::atomic<Connection::Resolver> g_resolver{nullptr};

} // namespace

void Connection::setResolver(Resolver resolver) { g_resolver.store(resolver); }

NetResult<std::unique_ptr<Connection>> Connection::open(const core::Endpoint &endpoint, Purpose purpose,
                                                        const ConnectionTimeouts &timeouts, CancelToken *cancel,
                                                        bool carriesSecret) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *addresses = nullptr;
    const std::string host = endpoint.host;
    const std::string port = std::to_string(endpoint.port);
    const Resolver resolve = g_resolver.load();
    const int resolved = (resolve ? resolve : &::getaddrinfo)(host.c_str(), port.c_str(), &hints, &addresses);
    const bool request = purpose == Purpose::Request;
    if (resolved != 0) {
        const NetError named = resolverFailure(resolved);
        // A terminal learns only of OutOfMemory by name; its other resolver failures become
        // IoError.
        return std::unexpected(request || named == NetError::OutOfMemory ? named : NetError::IoError);
    }
    // Frees the list on every return below; the loop's address pointers point into it.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(addresses, &::freeaddrinfo);
    if (!addresses)
        return std::unexpected(request ? NetError::UnknownHostName : NetError::IoError);

    // The connects of all addresses share this deadline: with 10000 ms allowed, a first address
    // that fails after 7000 leaves the next one 3000.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeouts.connectTimeoutMs);
    NetError failure = NetError::IoError;
    for (addrinfo *address = addresses; address; address = address->ai_next) {
        const int fd =
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address->ai_protocol);
        if (fd < 0) {
            if (purpose == Purpose::Terminal)
                continue;
            return std::unexpected(NetError::IoError);
        }
        // From here the connection owns the descriptor. If the allocation fails nobody does, so it
        // is closed by hand.
        std::unique_ptr<Connection> connection(new (std::nothrow) Connection(fd, timeouts, cancel));
        if (!connection) {
            ::close(fd);
            return std::unexpected(NetError::OutOfMemory);
        }
        // Attached before connecting so that a cancel can reach the socket from the start.
        if (cancel && !cancel->attach(fd))
            return std::unexpected(NetError::Cancelled);

        int error = 0;
        if (::connect(fd, address->ai_addr, address->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                // Writable means only that the connect has ended, well or badly; SO_ERROR below
                // tells which.
                auto waited = connection->waitFor(POLLOUT, static_cast<uint32_t>(remainingMs(deadline)));
                if (!waited) {
                    // Ends the opening for a terminal too: the token stays cancelled, so no other
                    // address could succeed.
                    if (waited.error() == NetError::Cancelled)
                        return std::unexpected(NetError::Cancelled);
                    failure = waited.error();
                    if (purpose == Purpose::Terminal)
                        continue;
                    return std::unexpected(failure);
                }
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            }
        }
        if (error != 0) {
            if (error == ECONNREFUSED && request)
                failure = NetError::ConnectionRefused; // unless a later address answers
            if (error == ECONNREFUSED || purpose == Purpose::Terminal)
                continue; // the connection's destructor closes the socket
            return std::unexpected(NetError::IoError);
        }

        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        connection->m_peerLoopback = isLoopbackAddress(address->ai_addr);
        // Judged by the address actually reached, not by the host name, and before the caller gets
        // a connection to send its bearer on.
        if (carriesSecret && !endpoint.tls && !connection->m_peerLoopback)
            return std::unexpected(NetError::InsecureCredentials);
        if (endpoint.tls) {
            auto shaken = connection->handshake(endpoint);
            if (!shaken) {
                if (purpose == Purpose::Terminal && shaken.error() != NetError::Cancelled)
                    continue;
                return std::unexpected(shaken.error());
            }
        }
        return connection;
    }
    // The list ran out. For a request that means every address refused; a terminal gets IoError,
    // or the error of its last failed connect wait.
    return std::unexpected(failure);
}

NetResult<void> Connection::handshake(const core::Endpoint &endpoint) {
    SSL_CTX *context = clientContext();
    if (!context)
        return std::unexpected(NetError::IoError);
    m_ssl = SSL_new(context);
    if (!m_ssl)
        return std::unexpected(NetError::OutOfMemory);
    // The TLS object does not take ownership of the descriptor: SSL_free leaves it open, and
    // close() closes it separately.
    SSL_set_fd(m_ssl, m_fd);
    X509_VERIFY_PARAM *param = SSL_get0_param(m_ssl);
    std::string host = endpoint.host;
    // inet_pton accepts no brackets: "[::1]" becomes "::1" here.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    in6_addr probe{};
    // The parsed bytes are not used, only whether the text is an address; in6_addr has room for
    // either family.
    const bool literal =
        inet_pton(AF_INET, host.c_str(), &probe) == 1 || inet_pton(AF_INET6, host.c_str(), &probe) == 1;
    if (literal) {
        // An address is matched against the certificate's IP entries. No server name is sent,
        // since that extension carries DNS names only.
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1)
            return std::unexpected(NetError::IoError);
    } else {
        // An asterisk must stand for a whole label, so a certificate for "f*.example" does not
        // match "foo.example".
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // The first call sets the name the certificate must match, the second the name sent so the
        // server can pick its certificate. Both must precede SSL_connect.
        if (SSL_set1_host(m_ssl, host.c_str()) != 1 || SSL_set_tlsext_host_name(m_ssl, host.c_str()) != 1)
            return std::unexpected(NetError::IoError);
    }

    const auto deadline = Clock::now() + std::chrono::milliseconds(m_timeouts.connectTimeoutMs);
    for (;;) {
        // OpenSSL writes to the socket without MSG_NOSIGNAL, so even a handshake step can raise
        // SIGPIPE.
        SigpipeGuard guard;
        const int result = SSL_connect(m_ssl);
        if (result == 1)
            break;
        const int error = SSL_get_error(m_ssl, result);
        short events = 0;
        if (error == SSL_ERROR_WANT_READ)
            events = POLLIN;
        else if (error == SSL_ERROR_WANT_WRITE)
            events = POLLOUT;
        else {
            // SSL_get_error also consults the thread's error queue, so entries left behind could
            // make a later call's result look like a failure.
            ERR_clear_error();
            SSL_free(m_ssl); // a failed handshake sends no close notification
            m_ssl = nullptr;
            return std::unexpected(NetError::IoError);
        }
        auto waited = waitFor(events, static_cast<uint32_t>(remainingMs(deadline)));
        if (!waited)
            return std::unexpected(waited.error());
    }
    if (SSL_get_verify_result(m_ssl) != X509_V_OK)
        return std::unexpected(NetError::IoError);
    return {};
}

NetResult<size_t> Connection::read(char *buffer, size_t size) { return read(buffer, size, m_timeouts.ioTimeoutMs); }

NetResult<size_t> Connection::read(char *buffer, size_t size, uint32_t waitMs) {
    if (m_fd < 0)
        return std::unexpected(NetError::IoError);
    // Reading comes before waiting because the TLS object may already hold decrypted bytes, for
    // which poll would report nothing.
    for (;;) {
        if (m_cancel && m_cancel->cancelled())
            return std::unexpected(NetError::Cancelled);
        short wanted = POLLIN;
        if (m_ssl) {
            const int result = SSL_read(m_ssl, buffer, static_cast<int>(std::min<size_t>(size, INT32_MAX)));
            if (result > 0)
                return static_cast<size_t>(result);
            const int error = SSL_get_error(m_ssl, result);
            if (error == SSL_ERROR_ZERO_RETURN) {
                if (m_cancel && m_cancel->cancelled())
                    return std::unexpected(NetError::Cancelled); // our own shutdown(2), not the peer's end
                return size_t{0};
            }
            // A TLS read may first have to send protocol data, so the direction to wait for comes
            // from the error, not from the operation.
            if (error == SSL_ERROR_WANT_WRITE)
                wanted = POLLOUT;
            else if (error != SSL_ERROR_WANT_READ) {
                ERR_clear_error();
                if (m_cancel && m_cancel->cancelled())
                    return std::unexpected(NetError::Cancelled);
                // SSL_OP_IGNORE_UNEXPECTED_EOF reports a bare close as SSL_ERROR_ZERO_RETURN;
                // anything else here is a broken connection.
                return std::unexpected(NetError::IoError);
            }
        } else {
            const ssize_t got = ::recv(m_fd, buffer, size, 0);
            if (got > 0)
                return static_cast<size_t>(got);
            if (got == 0) {
                // A local shutdown(2) also makes recv return 0; without this check a cancelled
                // read would pass for the end of the stream.
                if (m_cancel && m_cancel->cancelled())
                    return std::unexpected(NetError::Cancelled);
                return size_t{0};
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return std::unexpected(NetError::IoError);
        }
        auto waited = waitFor(wanted, waitMs);
        if (!waited)
            return std::unexpected(waited.error());
    }
}

NetResult<void> Connection::writeAll(std::string_view bytes) {
    if (m_fd < 0)
        return std::unexpected(NetError::IoError);
    // Empty input succeeds without touching the socket. After an error, part of the bytes may
    // already have been sent.
    while (!bytes.empty()) {
        if (m_cancel && m_cancel->cancelled())
            return std::unexpected(NetError::Cancelled);
        short wanted = POLLOUT;
        if (m_ssl) {
            SigpipeGuard guard;
            // After a would-block result `bytes` is unchanged, so the retry passes the same
            // pointer and length, as OpenSSL requires.
            const int result =
                SSL_write(m_ssl, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX)));
            if (result > 0) {
                bytes.remove_prefix(static_cast<size_t>(result));
                continue;
            }
            const int error = SSL_get_error(m_ssl, result);
            if (error == SSL_ERROR_WANT_READ)
                wanted = POLLIN;
            else if (error != SSL_ERROR_WANT_WRITE) {
                ERR_clear_error();
                return std::unexpected(NetError::IoError);
            }
        } else {
            const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                // The kernel may take only a part: if 4 of 10 bytes went out, the next round sends
                // the remaining 6.
                bytes.remove_prefix(static_cast<size_t>(sent));
                continue;
            }
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return std::unexpected(NetError::IoError);
        }
        // The time-out starts anew for each wait, so it bounds one stall rather than the whole
        // write.
        auto waited = waitFor(wanted, m_timeouts.ioTimeoutMs);
        if (!waited)
            return std::unexpected(waited.error());
    }
    return {};
}

void Connection::close() {
    if (m_fd < 0)
        return;
    // Must come before the descriptor is closed: its number can be reused at once, and a late
    // cancel would shut down a stranger's socket.
    if (m_cancel)
        m_cancel->detach();
    if (m_ssl) {
        {
            SigpipeGuard guard;
            SSL_shutdown(m_ssl); // one attempt at close_notify; the socket is non-blocking
        }
        ERR_clear_error();
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    ::close(m_fd);
    // Makes a second close() a no-op, and later reads and writes fail with IoError.
    m_fd = -1;
}

} // namespace quenlark::transport
