#include "gateway/RuntimeEventStream.h"

#include "gateway/CommandRunner.h"
#include "process/ChildProcess.h"
#include "process/ProcessThreadPool.h"

#include <QThreadPool>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Quenlark {

namespace {

// Only the end of a long-running child's error output is kept for its message.
constexpr std::size_t maxErrorOutput = 64 * 1024;

// What one next() reads at most before handing over: a child that writes
// faster than we read never keeps the reader in one call.
constexpr std::size_t maxReadPerStep = 1024 * 1024;

// A descriptor readable once the child has exited, or -1.
int exitDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0)); // close-on-exec by default
#else
    (void)pid;
    return -1;
#endif
}

} // namespace

// Shared by the stream and the pool task that starts the child.
struct RuntimeEventStream::Launch {
    Launch() : startedFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Launch() {
        if (startedFd >= 0)
            ::close(startedFd);
    }
    Launch(const Launch &) = delete;
    Launch &operator=(const Launch &) = delete;

    std::mutex mutex;
    bool done = false;      // the task has finished
    bool cancelled = false; // the stream is gone
    std::optional<std::string> failure;
    std::optional<ChildProcess> child;
    // Readable once `done` is set.
    const int startedFd;
};

RuntimeEventStream::RuntimeEventStream(std::vector<std::string> argv, std::string cwd, std::string input,
                                       SSEStreamBounds bounds)
    : EventStream({}), m_tool(argv.empty() ? std::string() : argv.front()), m_launch(std::make_shared<Launch>()),
      m_parser(bounds) {
    processThreadPool()->start(
        [launch = m_launch, argv = std::move(argv), cwd = std::move(cwd), input = std::move(input)]() mutable {
            ChildProcess::Options options = localCLIProcessOptions(argv, cwd);
            options.standardInput = std::move(input);
            ChildProcess child;
            const auto error = startLocalCLIProcess(options, child);
            std::lock_guard lock(launch->mutex);
            launch->done = true;
            if (error)
                launch->failure = argv.front() + " failed to launch: " + std::strerror(*error);
            else if (!launch->cancelled)
                launch->child.emplace(std::move(child));
            if (launch->startedFd >= 0) {
                const std::uint64_t one = 1;
                [[maybe_unused]] const auto written = ::write(launch->startedFd, &one, sizeof one);
            }
            // A child whose stream is already gone is killed and reaped here.
        });
}

RuntimeEventStream::~RuntimeEventStream() {
    if (m_exitFd >= 0)
        ::close(m_exitFd);
    std::lock_guard lock(m_launch->mutex);
    m_launch->cancelled = true;
    m_launch->child.reset();
}

std::vector<EventStream::WakeDescriptor> RuntimeEventStream::wakeDescriptors() {
    if (!m_ready.empty() || m_ended)
        return {};
    std::lock_guard lock(m_launch->mutex);
    if (!m_launch->done)
        return m_launch->startedFd >= 0 ? std::vector<WakeDescriptor>{{m_launch->startedFd, false}}
                                        : std::vector<WakeDescriptor>{};
    if (!m_launch->child)
        return {};
    if (!m_outputsDone) {
        std::vector<WakeDescriptor> pipes;
        for (const auto &[fd, write] : m_launch->child->openPipes())
            pipes.push_back({fd, write});
        return pipes;
    }
    // The outputs ended; the exit follows. Without a pidfd: a pause.
    if (m_exitFd < 0)
        m_exitFd = exitDescriptor(m_launch->child->pid());
    return m_exitFd >= 0 ? std::vector<WakeDescriptor>{{m_exitFd, false}} : std::vector<WakeDescriptor>{};
}

std::optional<Event> RuntimeEventStream::takeReady() {
    if (m_ready.empty())
        return std::nullopt;
    Event event = std::move(m_ready.front());
    m_ready.pop_front();
    return event;
}

std::optional<Event> RuntimeEventStream::next() {
    if (auto ready = takeReady())
        return ready;
    if (m_ended)
        return std::nullopt;
    std::lock_guard lock(m_launch->mutex);
    if (!m_launch->done)
        return Event{Event::Tag::none, {}};
    if (m_launch->failure) {
        m_ended = true;
        return Event{Event::Tag::error, *m_launch->failure};
    }
    ChildProcess &child = *m_launch->child;
    if (!m_outputsDone) {
        std::string output;
        m_outputsDone =
            child.readOutputs(output, m_errorOutput, std::chrono::steady_clock::now(), {nullptr, maxReadPerStep});
        if (m_errorOutput.size() > maxErrorOutput)
            m_errorOutput.erase(0, m_errorOutput.size() - maxErrorOutput);
        for (auto &event : m_parser.feed(output))
            m_ready.push_back(std::move(event));
        if (m_parser.failed()) {
            // A line or event past its cap: the stream ends with that error
            // (the last event read) and the child goes.
            m_ended = true;
            m_launch->child.reset();
            return takeReady();
        }
        if (m_outputsDone) {
            for (auto &event : m_parser.finish())
                m_ready.push_back(std::move(event));
        }
        if (auto ready = takeReady())
            return ready;
    }
    if (!m_outputsDone)
        return Event{Event::Tag::none, {}};
    const auto exit = child.wait(std::chrono::steady_clock::now());
    if (!exit)
        return Event{Event::Tag::none, {}};
    m_ended = true;
    if (!exit->signaled && exit->code == CallError::engineUnreachableCode)
        return Event{Event::Tag::unreachable, localCLIFailure(m_tool, m_errorOutput, exit->code).message()};
    if (exit->signaled || exit->code != 0)
        return Event{Event::Tag::error, localCLIFailure(m_tool, m_errorOutput, exit->code).message()};
    return Event{Event::Tag::end, {}};
}

} // namespace Quenlark
