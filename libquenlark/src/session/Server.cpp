#include "Server.h"

#include "DaemonPaths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace quenlark::session {

namespace {

std::int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int openSpareDescriptor() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

std::int64_t nowSeconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 1000;
}

// The socket's directory must be private to us: a real directory (not a link), owned by our
// user, mode 0700. A missing one is created so. Of existing directories only the daemon's own
// (<home>/.quenlark, which also holds the pid file) is narrowed to 0700 when it is wider; any
// other directory is never changed (it may be a system or shared one) and start-up fails.
Result<void> ensureSocketParent(const std::string &socketPath) {
    auto slash = socketPath.rfind('/');
    if (slash == std::string::npos)
        return {};
    std::string dir = slash == 0 ? std::string("/") : socketPath.substr(0, slash);
    bool created = mkdir(dir.c_str(), 0700) == 0;
    if (!created && errno != EEXIST)
        return failErrno(errno);
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0)
        return failErrno(errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return fail(Error::InsecureSocketDirectory);
    if ((st.st_mode & 07777) != 0700) {
        std::string pidPath = paths::absolute(paths::pidPath());
        bool ownDirectory = created || dir == pidPath.substr(0, pidPath.rfind('/'));
        if (!ownDirectory || chmod(dir.c_str(), 0700) != 0)
            return fail(Error::InsecureSocketDirectory);
    }
    return {};
}

bool fillAddress(const std::string &path, sockaddr_un &addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool peerIsSameUser(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == geteuid();
}

} // namespace

bool socketAnswers(const std::string &path) {
    sockaddr_un addr;
    if (!fillAddress(path, addr))
        return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool ok = connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

std::string_view truncatedReplay(std::string_view bytes, std::size_t limit) {
    return bytes.size() <= limit ? bytes : bytes.substr(bytes.size() - limit);
}

std::string spliceReplayField(std::string_view info, std::string_view base64) {
    if (info.empty() || info.back() != '}')
        return std::string(info);
    std::string out;
    out.reserve(info.size() + base64.size() + 20);
    out.append(info.substr(0, info.size() - 1));
    out += R"(,"replayBase64":")";
    out += base64;
    out += "\"}";
    return out;
}

Server::Server(std::string socketPath, std::int64_t idleSeconds, int listenFd)
    : m_socketPath(std::move(socketPath)), m_idleSeconds(idleSeconds), m_listenFd(listenFd) {
    m_lastActivity = nowSeconds();
    m_spareFd = openSpareDescriptor();
    // Without the pipe the loop still turns: nextTurnTimeoutMs bounds its wait.
    if (pipe2(m_loopWake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_loopWake[0] = m_loopWake[1] = -1;
}

Result<std::unique_ptr<Server>> Server::init(const std::string &socketPath, std::int64_t idleSeconds) {
    if (auto ok = ensureSocketParent(socketPath); !ok)
        return std::unexpected(ok.error());
    // Never take the path over from a daemon that still serves it.
    if (socketAnswers(socketPath))
        return fail(Error::AddressInUse);
    if (unlink(socketPath.c_str()) != 0 && errno != ENOENT)
        return failErrno(errno);
    sockaddr_un addr;
    if (!fillAddress(socketPath, addr))
        return fail(Error::NameTooLong);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return failErrno(errno);
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        int err = errno;
        ::close(fd);
        return failErrno(err);
    }
    if (chmod(socketPath.c_str(), 0600) != 0) {
        ::close(fd);
        unlink(socketPath.c_str());
        return fail(Error::PermissionDenied);
    }
    if (listen(fd, 64) != 0) {
        int err = errno;
        ::close(fd);
        unlink(socketPath.c_str());
        return failErrno(err);
    }
    return std::unique_ptr<Server>(new Server(socketPath, idleSeconds, fd));
}

Server::~Server() {
    deinit();
    for (int fd : m_loopWake)
        if (fd >= 0)
            ::close(fd);
}

void Server::wakeLoop() {
    if (m_loopWake[1] >= 0) {
        char b = 1;
        (void)!::write(m_loopWake[1], &b, 1);
    }
}

void Server::drainLoopWake() {
    char buf[64];
    while (m_loopWake[0] >= 0 && ::read(m_loopWake[0], buf, sizeof buf) > 0) {
    }
}

// How long the loop may sleep: until the idle exit is due, an idle connection is to close or
// an accept pause ends; -1 when nothing is due (a request or a notification wakes it).
int Server::nextTurnTimeoutMs() {
    constexpr std::int64_t kFallbackMs = 250; // the loop's period when it cannot be woken
    std::int64_t wait = -1;
    auto consider = [&](std::int64_t ms) { wait = wait < 0 ? ms : std::min(wait, ms); };
    const std::int64_t now = steadyMs();
    if (m_acceptPausedUntilMs > now)
        consider(m_acceptPausedUntilMs - now);
    if (m_idleSeconds > 0 && m_sessions.count() == 0) {
        using namespace std::chrono;
        const std::int64_t wallMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        consider((m_lastActivity + m_idleSeconds) * 1000 - wallMs);
    }
    if (m_connectionIdleSeconds > 0)
        forEachConnection([&](const std::shared_ptr<ClientConnection> &connection) {
            if (!connection->isClosed() && !connection->hasAttachedSessions())
                consider(connection->lastRequestMs() + m_connectionIdleSeconds * 1000 - now);
        });
    if (m_loopWake[0] < 0)
        consider(kFallbackMs);
    if (wait < 0)
        return -1;
    return static_cast<int>(std::clamp<std::int64_t>(wait, 1, std::numeric_limits<int>::max()));
}

void Server::touch() { m_lastActivity = nowSeconds(); }

bool Server::shouldExitForIdle() const {
    if (m_idleSeconds <= 0 || m_sessions.count() != 0)
        return false;
    return nowSeconds() - m_lastActivity >= m_idleSeconds;
}

Result<void> Server::run() {
    m_sessions.sink().set([this](const SessionEvent &event) { handleNativeEvent(event); });
    Result<void> outcome;
    while (m_running) {
        if (shouldExitForIdle())
            break;
        if (auto ok = flushPendingEvents(); !ok) {
            outcome = ok;
            break;
        }
        closeIdleConnections();
        // While accepting is paused the listening socket is left out (a negative descriptor).
        const bool paused = m_acceptPausedUntilMs > steadyMs();
        struct pollfd p[3] = {{paused ? -1 : m_listenFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}, {m_loopWake[0], POLLIN, 0}};
        int n = poll(p, 3, nextTurnTimeoutMs());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            outcome = failErrno(errno);
            break;
        }
        if (p[1].revents)
            break; // a stop signal: leave in order
        if (p[2].revents)
            drainLoopWake();
        if (n == 0 || !(p[0].revents & POLLIN))
            continue;
        acceptOne();
    }
    for (int i = 0; i < 100 && m_activeClients != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (auto ok = flushPendingEvents(); !ok && outcome)
        outcome = ok;
    return outcome;
}

void Server::acceptOne() {
    int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE)
            shedAtDescriptorLimit(errno);
        else if (errno == ENOBUFS || errno == ENOMEM)
            m_acceptPausedUntilMs = steadyMs() + 100; // memory is short: wait instead of spinning
        return;
    }
    if (!peerIsSameUser(fd)) {
        ::close(fd); // another user's client gets no reply at all
        return;
    }
    if (static_cast<std::size_t>(m_activeClients.load()) >= m_maxConnections) {
        refuseConnection(fd, Error::TooManyConnections);
        return;
    }
    touch();
    startClientThread(fd);
}

// Out of descriptors, the waiting client would stay in the backlog and poll would report it
// again at once: give up the spare descriptor, accept that client, tell it why and close it.
// When no descriptor can be spared, accepting pauses briefly instead.
void Server::shedAtDescriptorLimit(int err) {
    if (m_spareFd >= 0) {
        ::close(m_spareFd);
        m_spareFd = -1;
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            if (peerIsSameUser(fd))
                refuseConnection(fd, errnoError(err));
            else
                ::close(fd);
        }
        m_spareFd = openSpareDescriptor();
    }
    if (m_spareFd < 0)
        m_acceptPausedUntilMs = steadyMs() + 100;
}

// One error line, never waiting for the peer, then the connection is closed.
void Server::refuseConnection(int fd, Error why) {
    std::string line = protocol::errorLine("null", protocol::code::Internal, errorName(why));
    (void)!send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

// Closes connections that sent nothing for the idle limit; one that holds an attachment
// stays, since its client keeps it open for as long as it uses the terminal.
void Server::closeIdleConnections() {
    if (m_connectionIdleSeconds <= 0)
        return;
    const std::int64_t now = steadyMs();
    forEachConnection([&](const std::shared_ptr<ClientConnection> &connection) {
        if (now - connection->lastRequestMs() >= m_connectionIdleSeconds * 1000 && !connection->hasAttachedSessions())
            connection->close();
    });
}

struct ClientThreadStart {
    Server *server;
    int fd;
    static void *run(void *arg) {
        auto *start = static_cast<ClientThreadStart *>(arg);
        Server *server = start->server;
        int fd = start->fd;
        delete start;
        server->handleClientThread(fd);
        return nullptr;
    }
};

void Server::startClientThread(int fd) {
    ++m_activeClients;
    auto *start = new (std::nothrow) ClientThreadStart{this, fd};
    pthread_attr_t attr;
    bool started = false;
    if (start && pthread_attr_init(&attr) == 0) {
        pthread_attr_setstacksize(&attr, 16u << 20);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_t thread;
        started = pthread_create(&thread, &attr, &ClientThreadStart::run, start) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!started) {
        delete start;
        ::close(fd);
        --m_activeClients;
    }
}

void Server::handleClientThread(int fd) {
    std::shared_ptr<ClientConnection> connection;
    try {
        connection = std::make_shared<ClientConnection>(fd);
    } catch (const std::bad_alloc &) {
        ::close(fd);
        --m_activeClients;
        return;
    }
    if (!registerConnection(connection))
        connection->close();
    wakeLoop(); // its idle time is one of the loop's deadlines now
    handleClient(connection);
    unregisterConnection(connection);
    connection->close();
    connection.reset();
    --m_activeClients;
}

void Server::handleClient(const std::shared_ptr<ClientConnection> &connection) {
    while (m_running && !connection->isClosed()) {
        auto line = connection->readLine();
        if (!line) {
            if (!connection->isClosed())
                writeError(*connection, "null", protocol::code::ReadFailed, errorName(line.error()));
            return;
        }
        if (!*line)
            return; // the peer closed
        if (protocol::isBlankLine(**line))
            continue;
        touch();
        auto request = protocol::parseRequest(**line);
        if (!request) {
            writeError(*connection, "null", protocol::code::InvalidRequest, errorName(request.error()));
            wakeLoop(); // the connection's idle time starts again
            continue;
        }
        auto handled = dispatch(*connection, *request);
        if (!handled && !connection->isClosed())
            writeError(*connection, request->idText, protocol::code::Internal, errorName(handled.error()));
        // Once handled: the request may have changed what the loop waits for (the session
        // table, attachments, idle times, the running flag).
        wakeLoop();
    }
}

bool Server::registerConnection(const std::shared_ptr<ClientConnection> &connection) {
    try {
        std::lock_guard lock(m_lock);
        m_connections.push_back(connection);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void Server::unregisterConnection(const std::shared_ptr<ClientConnection> &connection) {
    detachConnectionSessions(*connection);
    std::shared_ptr<ClientConnection> removed; // dropped after the lock is released
    {
        std::lock_guard lock(m_lock);
        for (std::size_t i = 0; i < m_connections.size(); ++i) {
            if (m_connections[i] == connection) {
                removed = std::move(m_connections[i]);
                m_connections[i] = std::move(m_connections.back());
                m_connections.pop_back();
                break;
            }
        }
    }
}

void Server::detachConnectionSessions(ClientConnection &connection) {
    auto sessions = connection.takeAttachedSessions();
    for (auto &session : sessions)
        (void)session->detach(); // a terminated session refuses; nothing to undo then
}

void Server::closeConnections() {
    std::vector<std::shared_ptr<ClientConnection>> all;
    {
        std::lock_guard lock(m_lock);
        all.swap(m_connections);
    }
    for (auto &connection : all)
        connection->close();
}

std::vector<std::shared_ptr<ClientConnection>> Server::connectionsSnapshot() {
    std::lock_guard lock(m_lock);
    return m_connections;
}

template <class Fn> bool Server::forEachConnection(Fn fn) {
    std::vector<std::shared_ptr<ClientConnection>> all;
    try {
        all = connectionsSnapshot();
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (const auto &connection : all)
        fn(connection);
    return true;
}

void Server::clearAttachedSession(const std::string &sessionId) {
    forEachConnection(
        [&](const std::shared_ptr<ClientConnection> &connection) { connection->untrackAttachedSession(sessionId); });
}

Result<void> Server::broadcast(const std::string &line) {
    // A client that cannot take the line in time is dropped, so one stalled reader never
    // holds up the others or the accept loop for long.
    if (!forEachConnection([&](const std::shared_ptr<ClientConnection> &connection) {
            if (!connection->write(line, kNotificationWriteTimeoutMs))
                unregisterConnection(connection);
        }))
        return fail(Error::OutOfMemory);
    return {};
}

void Server::handleNativeEvent(const SessionEvent &event) {
    try {
        JsonObjectWriter params;
        params.string("session_id", event.sessionId).integer("pid", event.pid);
        std::string_view method;
        if (event.kind == SessionEvent::Kind::Exited) {
            method = protocol::notification::SessionExited;
            if (event.exitCode)
                params.integer("exit_code", *event.exitCode);
            else
                params.null("exit_code");
            if (event.signal)
                params.integer("signal", *event.signal);
            else
                params.null("signal");
        } else {
            method = protocol::notification::ForegroundChanged;
            std::string argv = "[";
            for (std::size_t i = 0; i < event.argv.size(); ++i) {
                if (i)
                    argv.push_back(',');
                appendJsonString(argv, event.argv[i]);
            }
            argv.push_back(']');
            params.string("comm", event.comm).raw("argv", argv);
        }
        enqueueNotification(protocol::notificationLine(method, std::move(params).finish()));
    } catch (const std::bad_alloc &) {
        // the notification is dropped
    }
}

void Server::enqueueNotification(std::string line) {
    {
        std::lock_guard lock(m_lock);
        m_pending.push_back(std::move(line));
    }
    wakeLoop();
}

Result<void> Server::flushPendingEvents() {
    std::vector<std::string> batch;
    {
        std::lock_guard lock(m_lock);
        batch.swap(m_pending);
    }
    for (const auto &line : batch)
        if (auto ok = broadcast(line); !ok)
            return ok;
    return {};
}

void Server::deinit() {
    if (m_deinitDone)
        return;
    m_deinitDone = true;
    m_running = false;
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    if (m_spareFd >= 0) {
        ::close(m_spareFd);
        m_spareFd = -1;
    }
    closeConnections();
    // Shut-down sockets wake their threads; give them a moment to finish.
    for (int i = 0; i < 100 && m_activeClients != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    unlink(m_socketPath.c_str());
    m_sessions.sink().clear();
    m_sessions.terminateAll();
    std::lock_guard lock(m_lock);
    m_pending.clear();
}

} // namespace quenlark::session
