#include "terminal/SessionConnection.h"

#include "FdPassing.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Quenlark::SessionConnection {

namespace {

using Clock = std::chrono::steady_clock;
using Error = SessionControllerError;
using Unavailable = SessionControllerError::Unavailable;

// Closes a descriptor when it goes out of scope unless released.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Waits for the events until the deadline; false when it passed.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(std::min<long long>(left, 60000)));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return true; // the following call reports the error
    }
}

Error unavailable(int error) {
    switch (error) {
    case ENOENT: return Error::daemonUnavailable(Unavailable::noSocket, "no such file");
    case ECONNREFUSED: return Error::daemonUnavailable(Unavailable::refused, "connection refused");
    default: return Error::daemonUnavailable(Unavailable::other, std::strerror(error));
    }
}

std::expected<int, Error> connectTo(const std::string &path, const Limits &limits) {
    if (path.size() > kMaxSocketPathBytes)
        return std::unexpected(Error::daemonUnavailable(Unavailable::other, "socket path too long"));
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0)
        return std::unexpected(unavailable(errno));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const auto deadline = Clock::now() + limits.connect;
    for (;;) {
        if (::connect(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN) {
            // The daemon's backlog is full: it accepts later, or never.
            if (Clock::now() >= deadline)
                return std::unexpected(Error::daemonUnavailable(Unavailable::timedOut, "connect timed out"));
            ::usleep(10000);
            continue;
        }
        if (errno != EINPROGRESS)
            return std::unexpected(unavailable(errno));
        if (!waitFor(fd.get(), POLLOUT, deadline))
            return std::unexpected(Error::daemonUnavailable(Unavailable::timedOut, "connect timed out"));
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0)
            return std::unexpected(unavailable(error));
        break;
    }
    return fd.release();
}

std::expected<void, Error> writeAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            if (!waitFor(fd, POLLOUT, deadline))
                return std::unexpected(Error::daemonUnavailable(Unavailable::timedOut, "write timed out"));
            continue;
        }
        return std::unexpected(Error::daemonUnavailable(Unavailable::other, "write failed"));
    }
    return {};
}

// Whether a line is our reply: anything but a notification or another id's reply.
bool isReplyTo(std::string_view line, std::int64_t id) {
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (!json.is_object())
        return true; // the decoder reports it
    const auto member = json.find("id");
    if (member == json.end())
        return !json.contains("method");
    if (member->is_number_integer())
        return member->get<std::int64_t>() == id;
    return true;
}

// Reads lines into `buffer` until our reply is complete; returns it.
std::expected<std::string, Error> readReply(int fd, std::string &buffer, std::int64_t id, std::size_t maxBytes,
                                            Clock::time_point deadline) {
    char chunk[16384];
    std::size_t scanned = 0;
    for (;;) {
        for (std::size_t end; (end = buffer.find('\n', scanned)) != std::string::npos;) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            scanned = 0;
            if (isReplyTo(line, id))
                return line;
        }
        scanned = buffer.size();
        if (buffer.size() >= maxBytes)
            return std::unexpected(Error::decodingFailed("response too large"));
        const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, maxBytes - buffer.size()), 0);
        if (n > 0) {
            buffer.append(chunk, std::size_t(n));
            continue;
        }
        if (n == 0) {
            if (buffer.empty())
                return std::unexpected(Error::daemonUnavailable(Unavailable::other, "connection closed"));
            std::string line = std::move(buffer); // a last line without its line feed
            buffer.clear();
            return line;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return std::unexpected(Error::daemonUnavailable(Unavailable::other, "read failed"));
        if (!waitFor(fd, POLLIN, deadline))
            return std::unexpected(Error::daemonUnavailable(Unavailable::timedOut, "no reply in time"));
    }
}

} // namespace

std::string requestLine(std::int64_t id, std::string_view method, const nlohmann::json &params) {
    nlohmann::json request = {
        {"id", id}, {"method", method}, {"params", params.is_null() ? nlohmann::json::object() : params}};
    return request.dump() + '\n';
}

std::expected<std::string, Error> exchange(const std::string &socketPath, std::int64_t id, const std::string &line,
                                           const Limits &limits) {
    auto connected = connectTo(socketPath, limits);
    if (!connected)
        return std::unexpected(connected.error());
    Fd fd(*connected);
    const auto deadline = Clock::now() + limits.reply;
    if (auto written = writeAll(fd.get(), line, deadline); !written)
        return std::unexpected(written.error());
    std::string buffer;
    return readReply(fd.get(), buffer, id, kMaxReplyBytes, deadline);
}

std::expected<AttachReply, Error> exchangeWithDescriptor(const std::string &socketPath, std::int64_t id,
                                                         const std::string &line, const Limits &limits) {
    auto connected = connectTo(socketPath, limits);
    if (!connected)
        return std::unexpected(connected.error());
    Fd connection(*connected);
    const auto deadline = Clock::now() + limits.reply;
    if (auto written = writeAll(connection.get(), line, deadline); !written)
        return std::unexpected(written.error());
    // The descriptor travels with the reply's first bytes; read messages
    // until it has come and the reply line is complete.
    Fd descriptor;
    std::string buffer;
    for (;;) {
        if (const auto end = buffer.find('\n'); end != std::string::npos) {
            std::string reply = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (!isReplyTo(reply, id))
                continue;
            if (descriptor.get() < 0) {
                // A refused attach answers with an error and no descriptor.
                if (auto decoded = decodeResult(reply); !decoded && decoded.error().kind() == Error::Kind::rpcError)
                    return std::unexpected(decoded.error());
                return std::unexpected(Error::attachMissingFd());
            }
            return AttachReply{std::move(reply), descriptor.release(), connection.release()};
        }
        if (buffer.size() >= kMaxAttachReplyBytes)
            return std::unexpected(Error::decodingFailed("response too large"));
        if (!waitFor(connection.get(), POLLIN, deadline))
            return std::unexpected(Error::daemonUnavailable(Unavailable::timedOut, "no reply in time"));
        auto received = quenlark::session::fd_passing::recvMaybeFd(connection.get(), 65536);
        if (!received) {
            if (received.error() == quenlark::session::Error::WouldBlock)
                continue;
            return std::unexpected(Error::daemonUnavailable(Unavailable::other, "receive failed"));
        }
        if (received->fd >= 0) {
            if (descriptor.get() >= 0)
                ::close(received->fd);
            else
                descriptor.reset(received->fd);
        }
        if (received->data.empty()) {
            if (buffer.empty())
                return std::unexpected(Error::daemonUnavailable(Unavailable::other, "connection closed"));
            buffer += '\n'; // the stream ended after a reply without its line feed
            continue;
        }
        buffer += received->data;
    }
}

std::expected<nlohmann::json, Error> decodeResult(std::string_view line) {
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (!json.is_object())
        return std::unexpected(Error::decodingFailed("invalid JSON response"));
    if (const auto error = json.find("error"); error != json.end() && error->is_object()) {
        const auto code = error->find("code");
        const auto message = error->find("message");
        return std::unexpected(Error::rpcError(
            code != error->end() && code->is_number_integer() ? code->get<std::int64_t>() : -1,
            message != error->end() && message->is_string() ? message->get<std::string>() : "unknown error"));
    }
    const auto result = json.find("result");
    if (result == json.end())
        return std::unexpected(Error::decodingFailed("missing result"));
    return *result;
}

std::expected<void, Error> decodeVoid(std::string_view line) {
    auto result = decodeResult(line);
    if (!result && result.error().kind() != Error::Kind::rpcError && result.error().message() == "missing result")
        return {};
    if (!result)
        return std::unexpected(result.error());
    return {};
}

} // namespace Quenlark::SessionConnection
