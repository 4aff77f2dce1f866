#include "AttachClient.h"

#include "Base64.h"
#include "FdPassing.h"
#include "JsonValue.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace quenlark::connect {

using session::fail;
using session::failErrno;

namespace {

// Terminal attributes saved while raw mode is in force; read by the signal handlers.
struct termios g_savedTermios;
volatile sig_atomic_t g_haveSavedTermios = 0;
int g_savedTermiosFd = -1;
std::atomic<bool> g_winch{false};

void winchHandler(int) { g_winch = true; }

void exitRestoreHandler(int sig) {
    restoreTermios();
    signal(sig, SIG_DFL);
    raise(sig);
}

void ignoreHandler(int) {}

void installHandler(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(sig, &sa, nullptr);
}

std::string attachRequest(std::string_view sessionId) {
    std::string line = R"({"jsonrpc":"2.0","id":1,"method":"session.attach","params":{"sessionId":)";
    session::appendJsonString(line, sessionId);
    line += "}}\n";
    return line;
}

// A daemon notification: a JSON object with "method" and without "id".
bool isNotification(std::string_view line) {
    auto parsed = session::parseJson(line);
    return parsed && parsed->isObject() && parsed->member("method") && !parsed->member("id");
}

} // namespace

Result<void> writeAllFd(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                struct pollfd p {
                    fd, POLLOUT, 0
                };
                poll(&p, 1, 1000);
                continue;
            }
            return failErrno(errno);
        }
        if (n == 0)
            return fail(Error::WriteZero);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<int> tryConnect(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return fail(Error::FileNotFound);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return failErrno(errno);
    for (;;) {
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
            return fd;
        if (errno == EINTR)
            continue;
        int err = errno;
        close(fd);
        return failErrno(err);
    }
}

Result<void> spawnDaemonDetached(const std::string &socketPath) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return fail(Error::FileNotFound);
    std::string exe(self, static_cast<std::size_t>(n));
    auto slash = exe.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    std::string daemon = (dir.empty() ? std::string() : dir) + "/quenlark-session-daemon";
    const char *argv[] = {daemon.c_str(), "--socket", socketPath.c_str(), nullptr};
    pid_t pid = fork();
    if (pid < 0)
        return failErrno(errno);
    if (pid > 0)
        return {};
    // Child: async-signal-safe calls only.
    setsid();
    int null = open("/dev/null", O_RDWR);
    if (null < 0)
        _exit(127);
    if (dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0)
        _exit(127);
    if (null > 2)
        close(null);
    signal(SIGPIPE, SIG_DFL);
    execve(argv[0], const_cast<char *const *>(argv), environ);
    _exit(127);
}

Result<int> connectWithRetry(const std::string &path, bool spawn) {
    auto first = tryConnect(path);
    if (first)
        return first;
    auto retryable = [](const Error &e) { return e == Error::FileNotFound || e == Error::ConnectionRefused; };
    if (!retryable(first.error()) || !spawn)
        return first;
    if (auto ok = spawnDaemonDetached(path); !ok)
        return std::unexpected(ok.error());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline)
            return fail(Error::DaemonUnavailable);
        auto fd = tryConnect(path);
        if (fd)
            return fd;
        if (!retryable(fd.error()))
            return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

Result<AttachReply> attach(int socket, std::string_view sessionId) {
    if (auto ok = writeAllFd(socket, attachRequest(sessionId)); !ok)
        return std::unexpected(ok.error());
    AttachReply reply;
    std::string pending;
    auto closeFd = [&] {
        if (reply.master >= 0)
            close(reply.master);
        reply.master = -1;
    };
    for (;;) {
        auto lf = pending.find('\n');
        while (lf != std::string::npos) {
            std::string line = pending.substr(0, lf + 1);
            pending.erase(0, lf + 1);
            if (!isNotification(line)) {
                if (reply.master < 0)
                    return fail(Error::MissingFileDescriptor);
                reply.line = std::move(line);
                return reply;
            }
            lf = pending.find('\n');
        }
        if (pending.size() >= kAttachPayloadMax) {
            closeFd();
            return fail(Error::ReplyTooLarge);
        }
        auto got = session::fd_passing::recvMaybeFd(socket, kAttachPayloadMax - pending.size());
        if (!got) {
            closeFd();
            return std::unexpected(got.error());
        }
        if (got->fd >= 0) {
            if (reply.master >= 0)
                close(got->fd);
            else
                reply.master = got->fd;
        }
        if (got->data.empty()) {
            // The stream ended before a whole reply line.
            bool hadFd = reply.master >= 0;
            closeFd();
            return fail(hadFd ? Error::EndOfStream : Error::MissingFileDescriptor);
        }
        pending += got->data;
    }
}

AttachOutcome readAttachReply(std::string_view reply) {
    AttachOutcome outcome;
    auto parsed = session::parseJson(reply);
    if (!parsed || !parsed->isObject() || parsed->member("error"))
        return outcome;
    const session::JsonValue *result = parsed->member("result");
    if (!result || !result->isObject())
        return outcome;
    outcome.failed = false;
    const session::JsonValue *replay = result->member("replayBase64");
    if (replay && replay->kind == session::JsonValue::Kind::String)
        outcome.replay = session::base64Decode(replay->text).value_or(std::string());
    return outcome;
}

Result<void> enterRawMode(int fd) {
    struct termios attrs;
    if (tcgetattr(fd, &attrs) != 0) {
        if (errno == ENOTTY)
            return {};
        return failErrno(errno);
    }
    g_savedTermios = attrs;
    g_savedTermiosFd = fd;
    g_haveSavedTermios = 1;
    attrs.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    attrs.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    attrs.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    if (tcsetattr(fd, TCSAFLUSH, &attrs) != 0) {
        g_haveSavedTermios = 0;
        return failErrno(errno);
    }
    return {};
}

void restoreTermios() {
    if (!g_haveSavedTermios)
        return;
    tcsetattr(g_savedTermiosFd, TCSAFLUSH, &g_savedTermios);
    g_haveSavedTermios = 0;
}

void installSignalHandlers() {
    installHandler(SIGWINCH, winchHandler);
    installHandler(SIGHUP, exitRestoreHandler);
    installHandler(SIGPIPE, exitRestoreHandler);
    installHandler(SIGQUIT, exitRestoreHandler);
}

void installEarlySigpipeHandler() { installHandler(SIGPIPE, ignoreHandler); }

void sendResize(const std::string &socketPath, std::string_view sessionId) {
    struct winsize ws {};
    if (ioctl(1, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
        return;
    auto fd = tryConnect(socketPath);
    if (!fd)
        return;
    std::string line = R"({"jsonrpc":"2.0","id":1,"method":"session.resize","params":{"sessionId":)";
    session::appendJsonString(line, sessionId);
    line += ",\"cols\":" + std::to_string(ws.ws_col) + ",\"rows\":" + std::to_string(ws.ws_row) + "}}\n";
    if (writeAllFd(*fd, line)) {
        char buf[256];
        // Wait (bounded) for the daemon's answer so resizes stay in order.
        struct pollfd p {
            *fd, POLLIN, 0
        };
        if (poll(&p, 1, 2000) > 0)
            (void)!read(*fd, buf, sizeof buf);
    }
    close(*fd);
}

namespace {

enum class MasterRead { More, Ended, Failed };

// Reads what the master holds into `buffer` from `used` on: one read that may wait (poll said
// it is readable), then, while the master reports more and there is room, reads that cannot
// wait. A pseudo-terminal hands over at most a few KiB per read; gathering them makes one write.
MasterRead gatherMaster(int master, char *buffer, std::size_t size, std::size_t &used, int &error) {
    for (bool first = true;; first = false) {
        if (!first) {
            int available = 0;
            if (ioctl(master, FIONREAD, &available) != 0 || available <= 0)
                return MasterRead::More;
        }
        ssize_t got = read(master, buffer + used, size - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            if (errno == EIO || errno == EAGAIN)
                return MasterRead::Ended;
            error = errno;
            return MasterRead::Failed;
        }
        if (got == 0)
            return MasterRead::Ended;
        used += static_cast<std::size_t>(got);
        if (size - used < 4096)
            return MasterRead::More;
    }
}

} // namespace

Result<void> runLoop(int master, int daemon, const std::string &socketPath, std::string_view sessionId) {
    // Allocated once: the relay copies through these and nothing else.
    static char output[kRelayBufferSize];
    static char input[kInputBufferSize];
    int daemonFd = daemon;
    for (;;) {
        if (g_winch.exchange(false))
            sendResize(socketPath, sessionId);
        struct pollfd fds[3] = {{0, POLLIN, 0}, {master, POLLIN, 0}, {daemonFd, POLLIN, 0}};
        int n = poll(fds, 3, 1000);
        if (n < 0) {
            if (errno == EINTR)
                continue; // a window change interrupts the wait; the next pass forwards it
            return failErrno(errno);
        }
        if (n == 0)
            continue;
        if (fds[1].revents & POLLIN) {
            std::size_t used = 0;
            int error = 0;
            const MasterRead state = gatherMaster(master, output, sizeof output, used, error);
            // What was read is written out even when the master then ended.
            if (used > 0)
                if (auto ok = writeAllFd(1, std::string_view(output, used)); !ok)
                    return ok;
            if (state == MasterRead::Ended)
                return {};
            if (state == MasterRead::Failed)
                return failErrno(error);
        }
        // A hang-up with input still pending is read to its end first (the read then fails
        // with EIO), so the session's last output is not cut off.
        if ((fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fds[1].revents & POLLIN))
            return {};
        if (fds[2].revents) {
            // Notifications are not ours to act on; read them so the daemon never waits on us.
            char sink[4096];
            ssize_t got = read(daemonFd, sink, sizeof sink);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                daemonFd = -1; // poll ignores negative descriptors
        }
        if (fds[0].revents & POLLIN) {
            ssize_t got = read(0, input, sizeof input);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                if (errno == EAGAIN)
                    return {};
                return failErrno(errno);
            }
            if (got == 0)
                return {};
            if (auto ok = writeAllFd(master, std::string_view(input, static_cast<std::size_t>(got))); !ok)
                return ok;
        } else if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            return {};
        }
    }
}

} // namespace quenlark::connect
