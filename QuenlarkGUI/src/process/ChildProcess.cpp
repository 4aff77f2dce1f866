#include "process/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Quenlark {

namespace {

// Children started and not yet reaped. A child leaves the set only after it
// has exited but before it is reaped (waitid with WNOWAIT), so a pid in the set
// always names our child and a kill never reaches a recycled pid.
struct Registry {
    std::mutex mutex;
    std::map<pid_t, bool> children; // pid -> own process group
    bool refusing = false;
};

Registry &registry() {
    static Registry instance;
    return instance;
}

// Readable once the process has ended its children: wakes every read still
// waiting on a child's outputs, which a grandchild left running (a login
// shell's own children) could otherwise hold open until its deadline.
int endingWakeFd() {
    static const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd;
}

void unregister(pid_t pid) {
    std::lock_guard lock(registry().mutex);
    registry().children.erase(pid);
}

void closeFd(int &fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

int millisecondsUntil(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (!deadline)
        return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

} // namespace

CancelToken::CancelToken() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CancelToken::~CancelToken() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void CancelToken::cancel() {
    if (m_cancelled.exchange(true))
        return;
    const std::uint64_t one = 1;
    if (m_fd >= 0) [[maybe_unused]]
        const auto written = ::write(m_fd, &one, sizeof one);
}

ChildProcess::ChildProcess(ChildProcess &&other) noexcept
    : m_pid(other.m_pid), m_ownGroup(other.m_ownGroup), m_outFd(other.m_outFd), m_errFd(other.m_errFd),
      m_inFd(other.m_inFd), m_input(std::move(other.m_input)), m_inputWritten(other.m_inputWritten),
      m_reaped(other.m_reaped) {
    other.m_pid = -1;
    other.m_outFd = other.m_errFd = other.m_inFd = -1;
    other.m_reaped = true;
}

ChildProcess::~ChildProcess() {
    closePipes();
    if (!m_reaped) {
        signal(SIGKILL);
        wait();
    }
}

std::optional<int> ChildProcess::start(const Options &options, ChildProcess &child) {
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int inPipe[2] = {-1, -1};
    auto closeAll = [&] {
        for (int *fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1], &inPipe[0], &inPipe[1]})
            closeFd(*fd);
    };
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return errno;
    if ((options.stderrMode == StderrMode::pipe && ::pipe2(errPipe, O_CLOEXEC) != 0) ||
        (options.standardInput && ::pipe2(inPipe, O_CLOEXEC) != 0)) {
        const int error = errno;
        closeAll();
        return error;
    }
    // The parent's end never blocks: readOutputs writes what the pipe takes.
    if (inPipe[1] >= 0)
        ::fcntl(inPipe[1], F_SETFL, ::fcntl(inPipe[1], F_GETFL) | O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    if (inPipe[0] >= 0)
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
    if (options.stderrMode == StderrMode::pipe)
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (options.workingDirectory && !options.workingDirectory->empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory->c_str());
    // Nothing of ours beyond the three standard descriptors reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaultSignals;
    sigfillset(&defaultSignals);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);

    std::vector<char *> argv;
    for (const auto &argument : options.arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    envStrings.reserve(options.environment.size());
    for (const auto &[name, value] : options.environment)
        envStrings.push_back(name + "=" + value);
    std::vector<char *> envp;
    for (auto &entry : envStrings)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    int result = 0;
    {
        // Spawning under the registry lock: a quit that kills all children
        // either sees this one or makes us refuse to start it.
        std::lock_guard lock(registry().mutex);
        if (registry().refusing)
            result = ECANCELED;
        else {
            result = posix_spawn(&pid, options.executable.c_str(), &actions, &attributes, argv.data(), envp.data());
            if (result == 0)
                registry().children.emplace(pid, options.ownProcessGroup);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    closeFd(inPipe[0]);
    if (result != 0) {
        closeAll();
        return result;
    }
    child.closePipes();
    child.m_pid = pid;
    child.m_ownGroup = options.ownProcessGroup;
    child.m_outFd = outPipe[0];
    child.m_errFd = errPipe[0];
    child.m_inFd = inPipe[1];
    child.m_input = options.standardInput.value_or(std::string());
    child.m_inputWritten = 0;
    child.m_reaped = false;
    if (child.m_inFd >= 0 && child.m_input.empty())
        closeFd(child.m_inFd);
    return std::nullopt;
}

bool ChildProcess::readOutputs(std::string &out, std::string &err,
                               std::optional<std::chrono::steady_clock::time_point> deadline,
                               const ReadLimits &limits) {
    char buffer[65536];
    std::size_t appended = 0;
    while (m_outFd >= 0 || m_errFd >= 0) {
        if (appended >= limits.maxBytes || (limits.cancel && limits.cancel->cancelled()))
            return false;
        pollfd fds[5];
        int count = 0;
        if (m_outFd >= 0)
            fds[count++] = {m_outFd, POLLIN, 0};
        if (m_errFd >= 0)
            fds[count++] = {m_errFd, POLLIN, 0};
        const int outputs = count;
        if (m_inFd >= 0)
            fds[count++] = {m_inFd, POLLOUT, 0};
        const int input = count > outputs ? outputs : -1;
        const int ending = endingWakeFd() >= 0 ? count : -1;
        if (ending >= 0)
            fds[count++] = {endingWakeFd(), POLLIN, 0};
        const int cancelling = limits.cancel && limits.cancel->fd() >= 0 ? count : -1;
        if (cancelling >= 0)
            fds[count++] = {limits.cancel->fd(), POLLIN, 0};
        const int ready = ::poll(fds, count, millisecondsUntil(deadline));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            closePipes();
            return false;
        }
        if (ready == 0)
            return false; // deadline
        if (ending >= 0 && fds[ending].revents) {
            closePipes();
            return false; // the process is ending its children
        }
        if (cancelling >= 0 && fds[cancelling].revents)
            return false;
        if (input >= 0 && fds[input].revents)
            writeInput();
        for (int i = 0; i < outputs; ++i) {
            if (!fds[i].revents)
                continue;
            int &fd = fds[i].fd == m_outFd ? m_outFd : m_errFd;
            std::string &target = fds[i].fd == m_outFd ? out : err;
            const std::size_t room = std::min(sizeof buffer, limits.maxBytes - appended);
            const ssize_t n = ::read(fd, buffer, room);
            if (n > 0) {
                target.append(buffer, static_cast<std::size_t>(n));
                appended += static_cast<std::size_t>(n);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                closeFd(fd);
        }
    }
    // A child that closed its outputs reads no more input either.
    closeFd(m_inFd);
    return true;
}

ChildProcess::Capture ChildProcess::capture(std::optional<std::chrono::steady_clock::time_point> deadline,
                                            std::size_t maxBytes, const CancelToken *cancel) {
    Capture result;
    // One byte past the cap tells a reply at the cap from one beyond it.
    const std::size_t budget = maxBytes == std::numeric_limits<std::size_t>::max() ? maxBytes : maxBytes + 1;
    const bool ended = readOutputs(result.out, result.err, deadline, {cancel, budget});
    if (!ended) {
        if (cancel && cancel->cancelled())
            result.stop = Capture::Stop::cancelled;
        else if (result.out.size() + result.err.size() > maxBytes)
            result.stop = Capture::Stop::tooLarge;
        else if (deadline && std::chrono::steady_clock::now() >= *deadline)
            result.stop = Capture::Stop::timedOut;
    }
    if (result.stop != Capture::Stop::finished) {
        closePipes();
        signal(SIGKILL);
        wait();
        return result;
    }
    // The outputs ended (or the process is quitting): the exit follows, under
    // the same deadline and cancellation.
    for (;;) {
        const auto step = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        const auto until = deadline && *deadline < step ? *deadline : step;
        if ((result.exit = wait(until)))
            return result;
        if (m_reaped)
            return result;
        const bool late = deadline && std::chrono::steady_clock::now() >= *deadline;
        const bool cancelled = cancel && cancel->cancelled();
        if (late || cancelled) {
            result.stop = late ? Capture::Stop::timedOut : Capture::Stop::cancelled;
            signal(SIGKILL);
            wait();
            return result;
        }
    }
}

std::vector<std::pair<int, bool>> ChildProcess::openPipes() const {
    std::vector<std::pair<int, bool>> pipes;
    for (const int fd : {m_outFd, m_errFd}) {
        if (fd >= 0)
            pipes.emplace_back(fd, false);
    }
    if (m_inFd >= 0)
        pipes.emplace_back(m_inFd, true);
    return pipes;
}

void ChildProcess::writeInput() {
    // A child that stopped reading raises SIGPIPE: held blocked for this
    // thread during the write and swallowed, so it never ends the process.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const ssize_t n = ::write(m_inFd, m_input.data() + m_inputWritten, m_input.size() - m_inputWritten);
    const int error = errno;
    if (!wasPending) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &zero) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (n > 0)
        m_inputWritten += static_cast<std::size_t>(n);
    if ((n < 0 && error != EINTR && error != EAGAIN) || m_inputWritten >= m_input.size()) {
        closeFd(m_inFd);
        m_input.clear();
    }
}

std::optional<ChildProcess::Exit> ChildProcess::wait(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (m_reaped)
        return std::nullopt;
    // Wait for the exit without reaping, so the pid stays ours while it is
    // taken off the registry.
    for (;;) {
        siginfo_t info{};
        const int options = WEXITED | WNOWAIT | (deadline ? WNOHANG : 0);
        if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, options) != 0) {
            if (errno == EINTR)
                continue;
            break; // not our child any more (ECHILD): nothing to reap
        }
        if (info.si_pid == m_pid)
            break;
        if (millisecondsUntil(deadline) == 0)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    unregister(m_pid);
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(m_pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    m_reaped = true;
    Exit exit;
    if (reaped == m_pid && WIFSIGNALED(status)) {
        exit.signaled = true;
        exit.code = WTERMSIG(status);
    } else if (reaped == m_pid && WIFEXITED(status)) {
        exit.code = WEXITSTATUS(status);
    } else {
        exit.code = 255;
    }
    return exit;
}

void ChildProcess::signal(int signalNumber) {
    if (m_reaped || m_pid <= 0)
        return;
    std::lock_guard lock(registry().mutex);
    if (!registry().children.contains(m_pid))
        return;
    if (m_ownGroup)
        ::kill(-m_pid, signalNumber);
    ::kill(m_pid, signalNumber);
}

void ChildProcess::closePipes() {
    closeFd(m_outFd);
    closeFd(m_errFd);
    closeFd(m_inFd);
}

void terminateAllChildren() {
    std::lock_guard lock(registry().mutex);
    registry().refusing = true;
    const std::uint64_t one = 1;
    if (endingWakeFd() >= 0) [[maybe_unused]]
        const auto written = ::write(endingWakeFd(), &one, sizeof one);
    for (const auto &[pid, ownGroup] : registry().children) {
        if (ownGroup)
            ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
}

void allowChildProcesses() {
    std::lock_guard lock(registry().mutex);
    registry().refusing = false;
    std::uint64_t count = 0;
    if (endingWakeFd() >= 0) [[maybe_unused]]
        const auto read = ::read(endingWakeFd(), &count, sizeof count);
}

int runningChildCount() {
    std::lock_guard lock(registry().mutex);
    return static_cast<int>(registry().children.size());
}

} // namespace Quenlark
