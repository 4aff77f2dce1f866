#include "PtyProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qlt {

namespace {

constexpr size_t kInboundCap = 4u << 20;
// Input the child does not read piles up here; past this it is dropped (a
// child that floods device queries without reading their answers must not
// grow us without bound).
constexpr size_t kOutboundCap = 64u << 20;
constexpr size_t kReadChunk = 64u << 10;
// Once the child ended while others hold its terminal, the owner is woken this
// often to decide whether to stop waiting for their output.
constexpr int kOrphanWakeMs = 150;
// Without a pidfd (kernels before 5.3), the I/O thread checks this often
// whether the child ended.
constexpr int kExitCheckMs = 100;

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0)); // close-on-exec by default
#else
    (void)pid;
    return -1;
#endif
}

// Whether the child ended, without reaping it (the main thread does).
bool childHasEnded(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Everything the child needs, prepared before fork: after fork the child may
// only call async-signal-safe functions.
struct ExecPlan {
    std::vector<char *> argv;
    std::vector<char *> envp;
    const char *path = nullptr;
    const char *slave = nullptr;
    const char *cwd = nullptr;
    const char *home = nullptr;
    std::string cwdMessage;
    int errorPipe = -1;
};

void writeAll(int fd, const char *data, size_t len) {
    while (len > 0) {
        ssize_t n = ::write(fd, data, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        len -= size_t(n);
    }
}

[[noreturn]] void childMain(const ExecPlan &plan) {
    // Default dispositions and an empty mask, whatever the host had set.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    int err = 0;
    if (::setsid() < 0)
        err = errno;
    const int slave = err ? -1 : ::open(plan.slave, O_RDWR);
    if (slave < 0 && !err)
        err = errno;
    if (!err && ::ioctl(slave, TIOCSCTTY, 0) < 0)
        err = errno;
    if (!err && (::dup2(slave, 0) < 0 || ::dup2(slave, 1) < 0 || ::dup2(slave, 2) < 0))
        err = errno;
    if (err) {
        writeAll(plan.errorPipe, reinterpret_cast<const char *>(&err), sizeof err);
        ::_exit(127);
    }
    // Keep the error pipe (close-on-exec) past the sweep of every other descriptor.
    const int pipeFd = ::dup2(plan.errorPipe, 3) < 0 ? plan.errorPipe : 3;
    if (pipeFd == 3)
        ::fcntl(3, F_SETFD, FD_CLOEXEC);
    if (::close_range(4, ~0u, 0) < 0) {
        for (int fd = 4; fd < 65536; ++fd)
            ::close(fd);
    }
    if (plan.cwd && plan.cwd[0] && ::chdir(plan.cwd) < 0) {
        writeAll(2, plan.cwdMessage.data(), plan.cwdMessage.size());
        if (::chdir(plan.home) < 0)
            (void)::chdir("/");
    }
    ::execve(plan.path, plan.argv.data(), plan.envp.data());
    err = errno;
    writeAll(pipeFd, reinterpret_cast<const char *>(&err), sizeof err);
    ::_exit(127);
}

} // namespace

std::expected<std::unique_ptr<PtyProcess>, std::string> PtyProcess::spawn(const ChildSpec &spec, int rows, int cols,
                                                                          std::function<void()> onActivity) {
    if (spec.argv.empty())
        return std::unexpected("no command");
    std::unique_ptr<PtyProcess> p(new PtyProcess());
    p->m_onActivity = std::move(onActivity);

    // Pty masters are close-on-exec so no other child inherits them.
    p->m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p->m_master < 0)
        return std::unexpected(std::string("posix_openpt: ") + std::strerror(errno));
    char slaveName[128];
    if (::grantpt(p->m_master) < 0 || ::unlockpt(p->m_master) < 0 ||
        ::ptsname_r(p->m_master, slaveName, sizeof slaveName) != 0)
        return std::unexpected(std::string("pty setup: ") + std::strerror(errno));
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(p->m_master, TIOCSWINSZ, &ws);

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) < 0)
        return std::unexpected(std::string("pipe: ") + std::strerror(errno));

    ExecPlan plan;
    std::vector<std::string> argv = spec.argv, env = spec.env;
    for (auto &a : argv)
        plan.argv.push_back(a.data());
    plan.argv.push_back(nullptr);
    for (auto &e : env)
        plan.envp.push_back(e.data());
    plan.envp.push_back(nullptr);
    plan.path = argv[0].c_str();
    plan.slave = slaveName;
    plan.cwd = spec.workingDirectory.c_str();
    plan.home = spec.home.c_str();
    plan.cwdMessage =
        "quenlark-terminal: cannot enter " + spec.workingDirectory + "; starting in " + spec.home + "\r\n";
    plan.errorPipe = errorPipe[1];

    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = ::fork();
    if (pid == 0)
        childMain(plan);
    const int forkErr = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(errorPipe[1]);
    if (pid < 0) {
        ::close(errorPipe[0]);
        return std::unexpected(std::string("fork: ") + std::strerror(forkErr));
    }
    p->m_pid = pid;

    // The pipe closes at exec; a message on it means the child never got there.
    int childErr = 0;
    ssize_t n;
    do
        n = ::read(errorPipe[0], &childErr, sizeof childErr);
    while (n < 0 && errno == EINTR);
    ::close(errorPipe[0]);
    if (n == ssize_t(sizeof childErr)) {
        int status;
        ::waitpid(pid, &status, 0);
        p->m_reaped = true;
        return std::unexpected("cannot run " + spec.argv[0] + ": " + std::strerror(childErr));
    }

    ::fcntl(p->m_master, F_SETFL, ::fcntl(p->m_master, F_GETFL) | O_NONBLOCK);
    p->m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (p->m_wakeFd < 0)
        return std::unexpected(std::string("eventfd: ") + std::strerror(errno));
    p->m_pidFd = openPidFd(pid);
    p->m_thread = std::thread([raw = p.get()] { raw->ioLoop(); });
    return p;
}

PtyProcess::~PtyProcess() {
    close();
    if (m_pid > 0 && !m_reaped) {
        // Closing the master hung the terminal up; make sure the job goes too.
        ::kill(-m_pid, SIGHUP);
        ::kill(m_pid, SIGHUP);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (!pollExit() && std::chrono::steady_clock::now() < deadline)
            ::usleep(2000);
        if (!m_reaped) {
            ::kill(-m_pid, SIGKILL);
            ::kill(m_pid, SIGKILL);
            int status;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_reaped = true;
        }
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    if (m_pidFd >= 0)
        ::close(m_pidFd);
}

void PtyProcess::close() {
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        wakeIoThread();
        m_thread.join();
    }
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

void PtyProcess::wakeIoThread() {
    if (m_wakeFd < 0)
        return;
    const uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
}

void PtyProcess::write(std::string_view bytes) {
    if (bytes.empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_eof || m_stop || m_outbound.size() + bytes.size() > kOutboundCap)
            return;
        m_outbound.append(bytes);
    }
    wakeIoThread();
}

void PtyProcess::resize(int rows, int cols, int widthPx, int heightPx) {
    if (m_master < 0)
        return;
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_xpixel = static_cast<unsigned short>(widthPx);
    ws.ws_ypixel = static_cast<unsigned short>(heightPx);
    ::ioctl(m_master, TIOCSWINSZ, &ws); // the kernel sends SIGWINCH to the foreground job
}

size_t PtyProcess::takeOutput(std::string &out, size_t max) {
    bool wasFull;
    size_t n;
    {
        std::lock_guard lock(m_mutex);
        const size_t waiting = m_inbound.size() - m_inboundHead;
        wasFull = waiting >= kInboundCap;
        n = std::min(max, waiting);
        if (n == waiting && m_inboundHead == 0 && out.empty()) {
            // Everything fits: the buffers trade places, and the I/O thread
            // fills the caller's old one next. No copy.
            out.swap(m_inbound);
            m_inbound.clear();
        } else {
            // A slice: taken from the front without moving the rest, which is
            // compacted only once a good part of the buffer is spent.
            out.append(m_inbound, m_inboundHead, n);
            m_inboundHead += n;
            if (m_inboundHead == m_inbound.size()) {
                m_inbound.clear();
                m_inboundHead = 0;
            } else if (m_inboundHead >= kInboundCap / 2) {
                m_inbound.erase(0, m_inboundHead);
                m_inboundHead = 0;
            }
        }
    }
    if (wasFull && n > 0)
        wakeIoThread(); // room again: resume reading
    return n;
}

bool PtyProcess::outputEnded() {
    std::lock_guard lock(m_mutex);
    return m_eof && m_inbound.size() == m_inboundHead;
}

std::optional<int> PtyProcess::pollExit() {
    if (m_reaped)
        return m_status;
    if (m_pid <= 0)
        return std::nullopt;
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid || (r < 0 && errno == ECHILD)) {
        m_reaped = true;
        m_status = status;
        return status;
    }
    return std::nullopt;
}

void PtyProcess::ioLoop() {
    std::vector<char> buffer(kReadChunk);
    std::string pendingWrite;
    for (;;) {
        bool wantRead, wantWrite, eof;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            eof = m_eof;
            wantRead = !m_eof && m_inbound.size() - m_inboundHead < kInboundCap;
            wantWrite = !m_eof && !m_outbound.empty();
        }
        // The wake-up descriptor, the child's pidfd until it ended, the master.
        const bool childEnded = m_childEnded.load();
        pollfd fds[3] = {{m_wakeFd, POLLIN, 0}, {-1, POLLIN, 0}, {m_master, 0, 0}};
        if (!childEnded)
            fds[1].fd = m_pidFd;
        if (wantRead || wantWrite)
            fds[2].events = short((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0));
        else
            fds[2].fd = -1;
        const int timeout = childEnded ? (eof ? -1 : kOrphanWakeMs) : m_pidFd < 0 ? kExitCheckMs : -1;
        const int ready = ::poll(fds, 3, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t v;
            (void)!::read(m_wakeFd, &v, sizeof v);
        }
        if (!childEnded && ((fds[1].revents & POLLIN) || (m_pidFd < 0 && childHasEnded(m_pid)))) {
            m_childEnded.store(true);
            m_onActivity();
        } else if (childEnded && ready == 0) {
            m_onActivity(); // the child is gone and its terminal still open: let the owner decide
        }
        if (fds[2].fd < 0)
            continue;
        bool ended = false;
        if (wantRead && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            // A pty hands over a few KiB per read: under a flood the next few
            // are often there already, and are read without a poll between.
            size_t taken = 0;
            for (bool room = true; room && taken < kReadChunk;) {
                const ssize_t n = ::read(m_master, buffer.data(), buffer.size());
                if (n > 0) {
                    bool wasEmpty;
                    {
                        std::lock_guard lock(m_mutex);
                        wasEmpty = m_inbound.size() == m_inboundHead;
                        m_inbound.append(buffer.data(), size_t(n));
                        room = m_inbound.size() - m_inboundHead < kInboundCap;
                    }
                    taken += size_t(n);
                    // Data already waiting means the main thread has not caught up; it
                    // goes on at its next tick, so a flood does not flood its queue too.
                    if (wasEmpty)
                        m_onActivity();
                    continue;
                }
                if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    ended = true; // EIO: every slave descriptor is closed, the child is gone
                break;
            }
        }
        if (!ended && wantWrite && (fds[2].revents & (POLLOUT | POLLHUP | POLLERR))) {
            {
                std::lock_guard lock(m_mutex);
                pendingWrite.assign(m_outbound, 0, std::min(m_outbound.size(), kReadChunk));
            }
            const ssize_t n = ::write(m_master, pendingWrite.data(), pendingWrite.size());
            if (n > 0) {
                std::lock_guard lock(m_mutex);
                m_outbound.erase(0, size_t(n));
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                ended = true;
            }
        }
        if (ended) {
            {
                std::lock_guard lock(m_mutex);
                m_eof = true;
                m_outbound.clear();
            }
            m_onActivity();
        }
    }
}

} // namespace qlt
