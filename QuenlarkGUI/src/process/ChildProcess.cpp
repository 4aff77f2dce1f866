#include "process/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <expected>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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

// How often a child's exit is looked at while its pipes are read, where no
// descriptor tells of it.
constexpr auto exitPollStep = std::chrono::milliseconds(50);
// How long the pipes of a child that exited are still read: what it wrote
// before its exit is there at once, but whatever still holds them open may
// never close them.
constexpr auto exitedChildGrace = std::chrono::milliseconds(150);

// A descriptor readable once the child has exited (close-on-exec), or -1.
int childExitDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
#else
    (void)pid;
    return -1;
#endif
}

int millisecondsUntil(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (!deadline)
        return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// What a new child does between its start and its program, prepared by the
// parent: the child shares the parent's memory until the program runs (as
// vfork does), so it only makes system calls, and reports a failing step by
// writing its errno here before it exits.
struct SpawnPlan {
    const char *executable = nullptr;
    char *const *argv = nullptr;
    char *const *envp = nullptr;
    const char *workingDirectory = nullptr; // null: ours
    int outFd = -1;
    int errFd = -1; // -1: standard error goes to /dev/null
    int inFd = -1;  // -1: the child shares our standard input
    bool ownGroup = false;
    pid_t parent = -1;
    int error = 0;
};

// dup2 that also clears close-on-exec when the descriptor is already in place.
bool moveDescriptor(int fd, int target) {
    if (fd == target)
        return ::fcntl(fd, F_SETFD, 0) == 0;
    return ::dup2(fd, target) == target;
}

int runSpawnedChild(void *argument) {
    auto *plan = static_cast<SpawnPlan *>(argument);
    const auto fail = [plan] {
        plan->error = errno ? errno : ECHILD;
        ::_exit(127);
    };
    // Dies with the application, however the application ends: a killed or
    // crashed app leaves no engine stream or call running on its own. The
    // signal comes when the thread that started the child ends, which is why
    // children are started from one thread that lasts as long as the process.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        fail();
    // The application ended before the line above: no signal will come.
    if (::getppid() != plan->parent)
        ::_exit(127);
    if (plan->ownGroup && ::setpgid(0, 0) != 0)
        fail();
    if (!moveDescriptor(plan->outFd, STDOUT_FILENO))
        fail();
    if (plan->inFd >= 0 && !moveDescriptor(plan->inFd, STDIN_FILENO))
        fail();
    if (plan->errFd >= 0) {
        if (!moveDescriptor(plan->errFd, STDERR_FILENO))
            fail();
    } else {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || !moveDescriptor(null, STDERR_FILENO))
            fail();
        if (null != STDERR_FILENO)
            ::close(null);
    }
    if (plan->workingDirectory && ::chdir(plan->workingDirectory) != 0)
        fail();
    // Nothing of ours beyond the three standard descriptors reaches the child.
    if (::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, 0) != 0) {
        rlimit limit{};
        const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                ? std::min<rlim_t>(limit.rlim_cur, 1 << 20)
                                : 1024;
        for (rlim_t fd = STDERR_FILENO + 1; fd < last; ++fd)
            ::close(static_cast<int>(fd));
    }
    // Every signal as a new program expects it: default actions, none blocked
    // (the starting thread blocks them all, so no handler of ours runs here).
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number) {
        if (number != SIGKILL && number != SIGSTOP)
            ::sigaction(number, &defaultAction, nullptr); // the C library's own signals refuse: fine
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan->executable, plan->argv, plan->envp);
    fail();
    return 127;
}

// The one thread that starts every child. A child's parent-death signal is
// tied to the thread that started it, and pool threads end when they idle:
// this thread never ends, so the signal fires only when the process does.
class SpawnThread {
public:
    // The process's thread; a process forked from ours makes its own.
    static SpawnThread &instance() {
        static std::mutex creation;
        static SpawnThread *current = nullptr;
        std::lock_guard lock(creation);
        if (!current || current->m_owner != ::getpid())
            current = new SpawnThread(); // lives until the process ends
        return *current;
    }

    // Starts the plan's child on this thread; its pid, or the errno of the launch.
    std::expected<pid_t, int> spawn(SpawnPlan &plan) {
        if (!m_started)
            return std::unexpected(EAGAIN);
        std::lock_guard caller(m_callerMutex);
        std::unique_lock lock(m_mutex);
        m_plan = &plan;
        m_done = false;
        m_wake.notify_all();
        m_wake.wait(lock, [this] { return m_done; });
        m_plan = nullptr;
        if (m_result < 0)
            return std::unexpected(-m_result);
        return m_result;
    }

private:
    SpawnThread() : m_owner(::getpid()) {
        m_stack = ::mmap(nullptr, stackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (m_stack == MAP_FAILED)
            return;
        try {
            std::thread([this] { loop(); }).detach();
            m_started = true;
        } catch (const std::system_error &) {
        }
    }

    void loop() {
        // No handler of ours may run in a child that still shares our memory.
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_plan && !m_done; });
            m_plan->error = 0;
            const pid_t pid = ::clone(runSpawnedChild, static_cast<char *>(m_stack) + stackBytes,
                                      CLONE_VM | CLONE_VFORK | SIGCHLD, m_plan);
            if (pid < 0) {
                m_result = -errno;
            } else if (m_plan->error != 0) {
                // It exited before its program ran: reaped here, the launch failed.
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                m_result = -m_plan->error;
            } else {
                m_result = pid;
            }
            m_done = true;
            m_wake.notify_all();
        }
    }

    static constexpr std::size_t stackBytes = 256 * 1024;
    const pid_t m_owner;
    void *m_stack = MAP_FAILED;
    bool m_started = false;
    std::mutex m_callerMutex;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    SpawnPlan *m_plan = nullptr;
    bool m_done = false;
    long m_result = 0;
};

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

    SpawnPlan plan;
    plan.executable = options.executable.c_str();
    plan.argv = argv.data();
    plan.envp = envp.data();
    if (options.workingDirectory && !options.workingDirectory->empty())
        plan.workingDirectory = options.workingDirectory->c_str();
    plan.outFd = outPipe[1];
    plan.errFd = options.stderrMode == StderrMode::pipe ? errPipe[1] : -1;
    plan.inFd = inPipe[0];
    plan.ownGroup = options.ownProcessGroup;
    plan.parent = ::getpid();

    pid_t pid = -1;
    int result = 0;
    {
        // Spawning under the registry lock: a quit that kills all children
        // either sees this one or makes us refuse to start it.
        std::lock_guard lock(registry().mutex);
        if (registry().refusing)
            result = ECANCELED;
        else if (const auto spawned = SpawnThread::instance().spawn(plan)) {
            pid = *spawned;
            registry().children.emplace(pid, options.ownProcessGroup);
        } else {
            result = spawned.error();
        }
    }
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
        pollfd fds[6];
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
        const int exiting = limits.exitFd >= 0 ? count : -1;
        if (exiting >= 0)
            fds[count++] = {limits.exitFd, POLLIN, 0};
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
        // The child's exit ends the read once what was ready has been read.
        const bool exitSeen = exiting >= 0 && fds[exiting].revents;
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
        if (exitSeen && (m_outFd >= 0 || m_errFd >= 0))
            return false;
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
    // The child's exit is watched beside its pipes: a background process it
    // left behind may hold them open long after it answered.
    const int exitFd = childExitDescriptor(m_pid);
    bool ended = false;
    bool exited = false;
    for (;;) {
        const auto step = std::chrono::steady_clock::now() + exitPollStep;
        const auto until = exitFd >= 0 || (deadline && *deadline < step) ? deadline : std::optional(step);
        const std::size_t used = result.out.size() + result.err.size();
        ended = readOutputs(result.out, result.err, until, {cancel, budget > used ? budget - used : 0, exitFd});
        if (ended || (cancel && cancel->cancelled()) || result.out.size() + result.err.size() >= budget ||
            (deadline && std::chrono::steady_clock::now() >= *deadline) || (m_outFd < 0 && m_errFd < 0))
            break;
        if ((exited = hasExited()))
            break;
    }
    if (exited) {
        // What the child wrote before it exited is in the pipes or follows at
        // once; the holder of the pipes gets a short grace, then goes with
        // the rest of the child's group.
        const auto grace = std::chrono::steady_clock::now() + exitedChildGrace;
        const std::size_t used = result.out.size() + result.err.size();
        ended = readOutputs(result.out, result.err, deadline && *deadline < grace ? deadline : std::optional(grace),
                            {cancel, budget > used ? budget - used : 0});
        if (!ended && !(cancel && cancel->cancelled()) && result.out.size() + result.err.size() < budget) {
            closePipes();
            signal(SIGKILL);
            ended = true;
        }
    }
    if (exitFd >= 0)
        ::close(exitFd);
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

bool ChildProcess::hasExited() const {
    if (m_reaped)
        return true;
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT | WNOHANG) != 0) {
        if (errno != EINTR)
            return true;
    }
    return info.si_pid == m_pid;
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
