#include "Client.h"

#include "FdPassing.h"
#include "JsonValue.h"
#include "Protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace quenlark::session {

namespace {

using Clock = std::chrono::steady_clock;

// Receives at most this much at a time, so a small reply costs no large buffer.
constexpr std::size_t kReceiveChunk = 65536;

std::unexpected<ClientError> failAt(ClientError::Step step, Error error, int systemError = 0) {
    return std::unexpected(ClientError{step, error, systemError, {}});
}

// Closes a descriptor when it goes out of scope unless released.
class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) : m_fd(fd) {}
    ~OwnedFd() { reset(-1); }
    OwnedFd(const OwnedFd &) = delete;
    OwnedFd &operator=(const OwnedFd &) = delete;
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

int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

// Waits for the events until the deadline; false when it passed. A poll failure other than an
// interruption returns true: the call that follows reports it.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const int left = millisecondsLeft(deadline);
        if (left <= 0 && Clock::now() >= deadline)
            return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, left);
        if (n > 0 || (n < 0 && errno != EINTR))
            return true;
    }
}

ClientResult<int> connectBy(const std::string &path, Clock::time_point deadline) {
    using Step = ClientError::Step;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return failAt(Step::Connect, Error::NameTooLong);
    std::memcpy(address.sun_path, path.data(), path.size());
    OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0)
        return failAt(Step::Connect, errnoError(errno), errno);
    for (;;) {
        if (::connect(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return fd.release();
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN) {
            // The daemon's backlog is full: it accepts later, or never.
            if (Clock::now() >= deadline)
                return failAt(Step::Connect, Error::Timeout);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (errno != EINPROGRESS)
            return failAt(Step::Connect, errnoError(errno), errno);
        if (!waitFor(fd.get(), POLLOUT, deadline))
            return failAt(Step::Connect, Error::Timeout);
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0)
            return failAt(Step::Connect, errnoError(error), error);
        return fd.release();
    }
}

// Whether a line answers request `id`: a notification (a method and no id) and a reply to
// another integer id do not. Anything else does, so a reply the caller cannot read is the
// caller's to report instead of being waited past.
bool answers(std::string_view line, std::int64_t id) {
    const auto parsed = parseJson(line);
    if (!parsed || !parsed->isObject())
        return true;
    const JsonValue *member = parsed->member("id");
    if (!member)
        return !parsed->member("method");
    if (member->kind == JsonValue::Kind::Integer)
        return member->integer == id;
    return true;
}

enum class PingAnswer { Result, VersionMismatch, Unexpected };

// A daemon's ping answer: an object with a "result" and no "error" object; a mismatch when the
// daemon refused our version or its result names another.
PingAnswer pingAnswer(std::string_view line) {
    const auto parsed = parseJson(line);
    if (!parsed || !parsed->isObject())
        return PingAnswer::Unexpected;
    if (const JsonValue *error = parsed->member("error"); error && error->isObject()) {
        const JsonValue *code = error->member("code");
        return code && code->kind == JsonValue::Kind::Integer && code->integer == protocol::code::VersionMismatch
                   ? PingAnswer::VersionMismatch
                   : PingAnswer::Unexpected;
    }
    const JsonValue *result = parsed->member("result");
    if (!result)
        return PingAnswer::Unexpected;
    const JsonValue *version = result->member("version");
    if (version && version->kind == JsonValue::Kind::String && version->text != protocol::kVersion)
        return PingAnswer::VersionMismatch;
    return PingAnswer::Result;
}

struct Received {
    std::string line;
    int descriptor = -1; // the first that came before the reply was whole; the caller's
    int second = -1;     // the second descriptor of that message (an attach's output journal)
};

// Sends the request and reads lines until the one that answers it. Descriptors that come on the
// way are kept (the first message's two) or closed (the rest).
ClientResult<Received> exchange(int connection, std::int64_t id, std::string_view line, std::size_t maxBytes,
                                Clock::time_point deadline) {
    using Step = ClientError::Step;
    const int waitMs = std::max(1, millisecondsLeft(deadline));
    if (auto sent = fd_passing::sendAll(connection, line, waitMs); !sent)
        return failAt(Step::Send, sent.error());
    OwnedFd descriptor;
    OwnedFd second;
    std::string buffer;
    bool ended = false;
    for (;;) {
        for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
            std::string candidate = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (answers(candidate, id))
                return Received{std::move(candidate), descriptor.release(), second.release()};
        }
        if (ended) {
            // The stream ended: a last line without its line feed still counts.
            if (!buffer.empty() && answers(buffer, id))
                return Received{std::move(buffer), descriptor.release(), second.release()};
            return failAt(Step::Receive, Error::ConnectionClosed);
        }
        if (buffer.size() >= maxBytes)
            return failAt(Step::Receive, Error::ReplyTooLarge);
        if (!waitFor(connection, POLLIN, deadline))
            return failAt(Step::Receive, Error::Timeout);
        auto got = fd_passing::recvMaybeFd(connection, std::min(kReceiveChunk, maxBytes - buffer.size()));
        if (!got) {
            if (got.error() == Error::WouldBlock)
                continue;
            return failAt(Step::Receive, got.error());
        }
        if (got->fd >= 0) {
            if (descriptor.get() >= 0) {
                ::close(got->fd);
                if (got->secondFd >= 0)
                    ::close(got->secondFd);
            } else {
                descriptor.reset(got->fd);
                second.reset(got->secondFd);
            }
        }
        if (got->data.empty())
            ended = true;
        buffer += got->data;
    }
}

} // namespace

std::string requestLine(std::int64_t id, std::string_view method, std::string_view paramsJson) {
    std::string line = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":)";
    appendJsonString(line, method);
    line += R"(,"params":)";
    line += paramsJson.empty() ? std::string_view("{}") : paramsJson;
    line += "}\n";
    return line;
}

Client::Client(ClientOptions options) : m_options(std::move(options)) {}

ClientResult<int> Client::connect() const {
    const std::string path = m_options.socketPath ? m_options.socketPath() : std::string();
    return connectBy(path, Clock::now() + m_options.connectTimeout);
}

ClientResult<std::string> Client::requestOn(int connection, std::string_view method, std::string_view paramsJson) {
    const std::int64_t id = ++m_nextId;
    auto received = exchange(connection, id, requestLine(id, method, paramsJson), kMaxReplyBytes,
                             Clock::now() + m_options.replyTimeout);
    if (!received)
        return std::unexpected(std::move(received.error()));
    if (received->descriptor >= 0)
        ::close(received->descriptor); // only an attach reply brings one
    if (received->second >= 0)
        ::close(received->second);
    return std::move(received->line);
}

ClientResult<Attachment> Client::attachOn(int connection, std::string_view sessionId) {
    const std::int64_t id = ++m_nextId;
    JsonObjectWriter params;
    params.string("sessionId", sessionId);
    auto received =
        exchange(connection, id, requestLine(id, protocol::method::SessionAttach, std::move(params).finish()),
                 kMaxAttachReplyBytes, Clock::now() + m_options.replyTimeout);
    if (!received)
        return std::unexpected(std::move(received.error()));
    if (received->descriptor < 0) {
        if (received->second >= 0)
            ::close(received->second);
        // Every refusal comes this way: an error reply carries no descriptor.
        return std::unexpected(
            ClientError{ClientError::Step::Receive, Error::MissingFileDescriptor, 0, std::move(received->line)});
    }
    return Attachment{std::move(received->line), received->descriptor, connection, received->second};
}

ClientResult<std::string> Client::request(std::string_view method, std::string_view paramsJson) {
    auto connected = connect();
    if (!connected)
        return std::unexpected(std::move(connected.error()));
    OwnedFd connection(*connected);
    return requestOn(connection.get(), method, paramsJson);
}

ClientResult<Attachment> Client::attach(std::string_view sessionId) {
    auto connected = connect();
    if (!connected)
        return std::unexpected(std::move(connected.error()));
    OwnedFd connection(*connected);
    auto attached = attachOn(connection.get(), sessionId);
    if (attached)
        connection.release();
    return attached;
}

ClientResult<void> Client::ping() {
    std::string params = R"({"version":)";
    appendJsonString(params, protocol::kVersion);
    params += '}';
    auto reply = request(protocol::method::DaemonPing, params);
    if (!reply)
        return std::unexpected(std::move(reply.error()));
    switch (pingAnswer(*reply)) {
    case PingAnswer::Result: return {};
    case PingAnswer::VersionMismatch:
        return std::unexpected(ClientError{ClientError::Step::Receive, Error::VersionMismatch, 0, std::move(*reply)});
    case PingAnswer::Unexpected: break;
    }
    return std::unexpected(ClientError{ClientError::Step::Receive, Error::UnexpectedReply, 0, std::move(*reply)});
}

ClientResult<void> Client::ensureDaemon() {
    using Step = ClientError::Step;
    // Held throughout: a second caller waits for the first one's start and then finds that
    // daemon answering, so callers asking at once start exactly one.
    std::lock_guard lock(m_startMutex);
    auto pinged = ping();
    if (pinged || !pinged.error().noDaemon())
        return pinged;
    std::optional<DaemonCommand> command = m_options.daemonCommand ? m_options.daemonCommand() : std::nullopt;
    if (!command)
        return failAt(Step::Start, Error::FileNotFound);
    const std::string path = m_options.socketPath ? m_options.socketPath() : std::string();
    if (auto launched = launchDaemonDetached(*command, path); !launched)
        return failAt(Step::Start, launched.error());
    ++m_daemonsStarted;
    const auto deadline = Clock::now() + m_options.startTimeout;
    do {
        std::this_thread::sleep_for(m_options.probeInterval);
        if (ping())
            return {};
    } while (Clock::now() < deadline);
    return failAt(Step::Start, Error::DaemonUnavailable);
}

} // namespace quenlark::session
