#include "gateway/RuntimeEventStream.h"

#include "gateway/ChildProcess.h"
#include "gateway/CommandRunner.h"
#include "gateway/GatewayThreadPool.h"

#include <QThreadPool>

#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>

namespace Quenlark {

namespace {

// Only the end of a long-running child's error output is kept for its message.
constexpr std::size_t maxErrorOutput = 64 * 1024;

} // namespace

// Shared by the stream and the pool task that starts the child.
struct RuntimeEventStream::Launch {
    std::mutex mutex;
    bool done = false;      // the task has finished
    bool cancelled = false; // the stream is gone
    std::optional<std::string> failure;
    std::optional<ChildProcess> child;
};

RuntimeEventStream::RuntimeEventStream(std::vector<std::string> argv, std::string cwd, std::string input)
    : EventStream({}), m_tool(argv.empty() ? std::string() : argv.front()), m_launch(std::make_shared<Launch>()) {
    gatewayThreadPool()->start(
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
            // A child whose stream is already gone is killed and reaped here.
        });
}

RuntimeEventStream::~RuntimeEventStream() {
    std::lock_guard lock(m_launch->mutex);
    m_launch->cancelled = true;
    m_launch->child.reset();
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
        m_outputsDone = child.readOutputs(output, m_errorOutput, std::chrono::steady_clock::now());
        if (m_errorOutput.size() > maxErrorOutput)
            m_errorOutput.erase(0, m_errorOutput.size() - maxErrorOutput);
        for (auto &event : m_parser.feed(output))
            m_ready.push_back(std::move(event));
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
    if (exit->signaled || exit->code != 0)
        return Event{Event::Tag::error, localCLIFailure(m_tool, m_errorOutput, exit->code).message()};
    return Event{Event::Tag::end, {}};
}

} // namespace Quenlark
