/*
 * Starts a shell on a new pseudo-terminal and lets the parent read, write, resize and signal it.
 * spawn opens both ends and prepares arguments, environment and search path before it forks; the
 * child makes the slave its controlling terminal and standard streams, then execs. A failed exec
 * shows only as text on the terminal and exit status 127, not as a spawn error. m_lock guards the
 * reaped flag, exit status and observer, so reaping and signalling cannot overlap.
 */
#include "Pty.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace quenlark::session {

namespace {

constexpr const char *kDefaultPath = "/usr/local/bin:/bin/:/usr/bin";

// Everything the child needs, prepared before fork so that the child allocates nothing.
struct ChildPlan {
    int master = -1;
    int slave = -1;
    const char *shell = nullptr;
    const char *cwd = nullptr;
    char *const *argv = nullptr;
    char *const *envp = nullptr;
    std::vector<std::string_view> pathDirs; // searched when the shell has no "/"
};

// A fixed buffer that the child formats its messages into (no allocation after fork).
struct LineBuffer {
    char data[256];
    std::size_t len = 0;
    bool overflow = false;
    void add(const char *s, std::size_t n) {
        // A piece that does not fit whole is left out and the flag set, so emit writes the short
        // fallback instead of a truncated message.
        if (len + n > sizeof data) {
            overflow = true;
            return;
        }
        std::memcpy(data + len, s, n);
        len += n;
    }
    void add(const char *s) { add(s, std::strlen(s)); }
    void add(std::string_view s) { add(s.data(), s.size()); }
    void addInt(int v) {
        char digits[16];
        std::size_t n = 0;
        unsigned u = v < 0 ? static_cast<unsigned>(-static_cast<long>(v)) : static_cast<unsigned>(v);
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (v < 0)
            add("-", 1);
        while (n)
            add(&digits[--n], 1);
    }
    void emit(const char *fallback) {
        if (overflow) {
            (void)!::write(2, fallback, std::strlen(fallback));
        } else {
            (void)!::write(2, data, len);
        }
    }
};

void closeDescriptorsAbove2() {
    // One call closes everything from 3 up; if it fails, the loop below goes up to the soft limit,
    // or to 65536 when that is unlimited or unreadable.
    if (close_range(3, ~0U, 0) == 0)
        return;
    struct rlimit lim;
    long max =
        getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY ? static_cast<long>(lim.rlim_cur) : 65536;
    for (long fd = 3; fd < max; ++fd)
        ::close(static_cast<int>(fd));
}

// Runs in the forked child; async-signal-safe calls only. Never returns.
[[noreturn]] void childExec(const ChildPlan &plan) {
    ::close(plan.master);
    // Order matters: only a session leader without a controlling terminal can take one, so setsid
    // comes before TIOCSCTTY.
    setsid();
    ioctl(plan.slave, TIOCSCTTY, 0);
    dup2(plan.slave, 0);
    dup2(plan.slave, 1);
    dup2(plan.slave, 2);
    if (plan.slave > 2)
        ::close(plan.slave);
    closeDescriptorsAbove2();
    // The daemon ignores SIGPIPE for itself; the shell must start with the default.
    signal(SIGPIPE, SIG_DFL);

    // A failed chdir is not fatal: the message goes to the terminal through descriptor 2, and the
    // shell starts in the directory inherited from the daemon.
    if (plan.cwd && chdir(plan.cwd) != 0) {
        int err = errno;
        LineBuffer line;
        line.add("quenlark-pty: chdir(\"");
        line.add(plan.cwd);
        line.add("\") failed errno=");
        line.addInt(err);
        line.add("\n");
        line.emit("quenlark-pty: chdir failed\n");
    }

    int failure = 0;
    // A name with a slash is used as a path; any other is tried in each search directory. execve
    // returns only on failure.
    if (std::strchr(plan.shell, '/')) {
        execve(plan.shell, plan.argv, plan.envp);
        failure = errno;
    } else {
        bool sawAccess = false;
        failure = ENOENT;
        std::size_t shellLen = std::strlen(plan.shell);
        for (std::string_view dir : plan.pathDirs) {
            char candidate[1024];
            std::size_t len = dir.size() + 1 + shellLen;
            // One byte is kept for the NUL. For "/usr/bin" and "zsh", len is 8 + 1 + 3 = 12, and
            // the last copy brings the shell's own terminator.
            if (len > sizeof candidate - 1) {
                failure = ENAMETOOLONG;
                break;
            }
            std::memcpy(candidate, dir.data(), dir.size());
            candidate[dir.size()] = '/';
            std::memcpy(candidate + dir.size() + 1, plan.shell, shellLen + 1);
            execve(candidate, plan.argv, plan.envp);
            failure = errno;
            if (failure == EACCES) {
                sawAccess = true;
                continue;
            }
            if (failure == ENOENT || failure == ENOTDIR)
                continue;
            break;
        }
        // EACCES does not stop the search, since a later directory may hold a usable shell, but it
        // outranks a later not-found, so that a refused shell is not reported as missing.
        if (sawAccess && (failure == ENOENT || failure == ENOTDIR || failure == EACCES))
            failure = EACCES;
    }
    LineBuffer line;
    line.add("quenlark-pty: execvpe(\"");
    line.add(plan.shell);
    line.add("\") failed: ");
    line.add(errorName(execFailure(failure)));
    line.add("\n");
    line.emit("quenlark-pty: execvpe failed\n");
    // _exit skips the exit handlers and stdio buffers copied from the daemon; 127 is the shells'
    // customary status for a command not found.
    _exit(127);
}

// The views point into path, so its string must outlive the result. Empty parts are dropped:
// "/a::/b" gives "/a" and "/b".
std::vector<std::string_view> splitPath(std::string_view path) {
    std::vector<std::string_view> dirs;
    while (!path.empty()) {
        auto colon = path.find(':');
        std::string_view dir = path.substr(0, colon);
        if (!dir.empty())
            dirs.push_back(dir);
        if (colon == std::string_view::npos)
            break;
        path.remove_prefix(colon + 1);
    }
    return dirs;
}

bool hasName(const std::vector<std::string> &entries, std::string_view name) {
    for (const auto &e : entries)
        if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=')
            return true;
    return false;
}

} // namespace

Error execFailure(int err) {
    switch (err) {
    case E2BIG:
    case ENOMEM: return Error::SystemResources;
    case EPERM: return Error::PermissionDenied;
    case EACCES: return Error::AccessDenied;
    case ENOENT: return Error::FileNotFound;
    case EIO:
    case ELOOP: return Error::FileSystem;
    case ENOEXEC:
    case EINVAL: return Error::InvalidExe;
    case ENOTDIR: return Error::NotDir;
    case EISDIR: return Error::IsDir;
    case ENFILE: return Error::SystemFdQuotaExceeded;
    case EMFILE: return Error::ProcessFdQuotaExceeded;
    case ETXTBSY: return Error::FileBusy;
    case ENAMETOOLONG: return Error::NameTooLong;
    default: return Error::Unexpected;
    }
}

std::string defaultShell() {
    // Empty values count as missing at both steps. The result is copied into a string, so it does
    // not depend on the local buffer.
    if (const char *shell = std::getenv("SHELL"); shell && *shell)
        return shell;
    struct passwd pw;
    struct passwd *found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_shell && *found->pw_shell)
        return found->pw_shell;
    if (access("/bin/bash", X_OK) == 0)
        return "/bin/bash";
    return "/bin/sh";
}

std::vector<std::string> childEnvironment(const std::optional<std::vector<std::string>> &env) {
    std::vector<std::string> entries;
    // A caller's list replaces the daemon's environment. In an inherited one, TERM and COLORTERM
    // describe the daemon's own terminal, so they are dropped and the defaults below apply.
    if (env) {
        entries = *env;
    } else {
        for (char **e = environ; e && *e; ++e) {
            std::string_view entry(*e);
            if (entry.starts_with("TERM=") || entry.starts_with("COLORTERM="))
                continue;
            entries.emplace_back(entry);
        }
    }
    if (!hasName(entries, "TERM"))
        entries.emplace_back("TERM=xterm-256color");
    if (!hasName(entries, "COLORTERM"))
        entries.emplace_back("COLORTERM=truecolor");
    return entries;
}

Result<std::unique_ptr<Pty>> Pty::spawn(const SpawnOptions &options) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return fail(Error::OpenPtyFailed);
    char slaveName[128];
    int slave = -1;
    if (grantpt(master) == 0 && unlockpt(master) == 0 && ptsname_r(master, slaveName, sizeof slaveName) == 0)
        slave = open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        ::close(master);
        return fail(Error::OpenPtyFailed);
    }
    struct winsize ws {};
    ws.ws_row = options.rows;
    ws.ws_col = options.cols;
    ioctl(slave, TIOCSWINSZ, &ws);

    // These own the memory that plan points into and must live until the fork; the child then
    // works on its own copy.
    std::string shell;
    std::vector<std::string> args;
    std::vector<std::string> envEntries;
    std::vector<char *> argv;
    std::vector<char *> envp;
    std::string pathValue;
    ChildPlan plan;
    try {
        shell = options.shell ? *options.shell : defaultShell();
        args = {shell, "-l"};
        if (options.command) {
            args.emplace_back("-c");
            args.push_back(*options.command);
        }
        // Pointers are taken only once args is complete, because growing the vector would move its
        // strings.
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        envEntries = childEnvironment(options.env);
        for (auto &e : envEntries)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // The search uses the daemon's PATH, not one in options.env. An unset PATH takes the
        // default; an empty one leaves no directories, and the lookup ends in ENOENT.
        const char *path = std::getenv("PATH");
        pathValue = path ? path : kDefaultPath;
        plan.pathDirs = splitPath(pathValue);
    } catch (const std::bad_alloc &) {
        ::close(master);
        ::close(slave);
        return fail(Error::OutOfMemory);
    }
    plan.master = master;
    plan.slave = slave;
    plan.shell = shell.c_str();
    plan.cwd = options.cwd ? options.cwd->c_str() : nullptr;
    plan.argv = argv.data();
    plan.envp = envp.data();

    pid_t pid = fork();
    if (pid < 0) {
        int err = errno;
        ::close(master);
        ::close(slave);
        return fail(err == EAGAIN || err == ENOMEM ? Error::SystemResources : Error::Unexpected);
    }
    if (pid == 0)
        childExec(plan);
    ::close(slave);
    // The parent's slave copy is closed by now: while it was open, the master would not report a
    // hangup after the child's side closed.
    return std::unique_ptr<Pty>(new Pty(master, pid));
}

Pty::~Pty() { close(); }

Result<std::size_t> Pty::read(char *buffer, std::size_t size) {
    for (;;) {
        // On Linux the master fails with EIO once no slave is open, so the end of a session
        // usually arrives as an error, not as 0.
        ssize_t n = ::read(m_master, buffer, size);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            return failErrno(errno);
    }
}

Result<void> Pty::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(m_master, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failErrno(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<bool> Pty::pollReadable(int timeoutMs) {
    struct pollfd p {
        m_master, POLLIN, 0
    };
    for (;;) {
        int n = poll(&p, 1, timeoutMs);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failErrno(errno);
        }
        // Hangup and errors count as readable, so that the caller goes on to read and learns of
        // them there; a timeout gives false.
        return n > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) != 0;
    }
}

Result<void> Pty::resize(std::uint16_t cols, std::uint16_t rows) {
    struct winsize ws {};
    ws.ws_row = rows;
    ws.ws_col = cols;
    if (ioctl(m_master, TIOCSWINSZ, &ws) != 0)
        return fail(Error::ResizeFailed);
    return {};
}

std::optional<int> Pty::reapExited() {
    ExitObserver observer;
    int status = 0;
    {
        std::lock_guard lock(m_lock);
        if (m_reaped)
            return m_exitStatus;
        // WNOHANG makes this a check, not a wait. waitpid hands a status out once, so it is
        // stored, in its raw form, for later calls.
        pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r != m_pid)
            return std::nullopt;
        m_reaped = true;
        m_exitStatus = status;
        observer = m_observer;
    }
    // Called after the lock is released, so the observer may call methods that take m_lock.
    if (observer)
        observer(m_pid, status);
    return status;
}

void Pty::setExitObserver(ExitObserver observer) {
    // An observer set after the child was reaped is called at once. Storing it and reading
    // m_reaped under one lock means that an exit racing with this call is reported to it once,
    // here or by reapExited.
    std::optional<int> status;
    {
        std::lock_guard lock(m_lock);
        m_observer = observer;
        if (m_reaped)
            status = m_exitStatus;
    }
    if (status && observer)
        observer(m_pid, *status);
}

void Pty::signalChild(int sig) {
    // Under the lock, so the pid cannot be reaped (and reused) between the check and the signal.
    std::lock_guard lock(m_lock);
    if (!m_reaped)
        ::kill(m_pid, sig);
}

void Pty::terminate() { signalChild(SIGTERM); }
void Pty::kill() { signalChild(SIGKILL); }

void Pty::close() {
    // The -1 makes a second call do nothing, such as the destructor's after an explicit close.
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

} // namespace quenlark::session
