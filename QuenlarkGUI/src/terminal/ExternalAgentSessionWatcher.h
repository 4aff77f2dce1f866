#pragma once
// ExternalAgentSessionWatcher: after a tab launched an agent tool, polls the
// tool's session directory until a session file newer than the launch (less
// 2 s) shows up whose id was not there before, and reports that id once; or
// reports a time-out. The newest candidate of a pass wins. A file's birth
// time is its creation time; where the file system gives none, its
// modification time. Callbacks run on the main thread; start and cancel on
// any thread; cancelling is final and silent.

#include "terminal/ExternalAgentKind.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Quenlark {

using SessionWatcherTime = std::chrono::system_clock::time_point;

class SessionWatcherFileSystem {
public:
    virtual ~SessionWatcherFileSystem() = default;
    // Entry names; empty when the directory is missing or unreadable.
    virtual std::vector<std::string> contentsOfDirectory(const std::string &directory) const = 0;
    virtual bool directoryExists(const std::string &directory) const = 0;
    // Birth time, else modification time; none when unreadable.
    virtual std::optional<SessionWatcherTime> creationTime(const std::string &path) const = 0;
};

class LiveSessionWatcherFileSystem : public SessionWatcherFileSystem {
public:
    std::vector<std::string> contentsOfDirectory(const std::string &directory) const override;
    bool directoryExists(const std::string &directory) const override;
    std::optional<SessionWatcherTime> creationTime(const std::string &path) const override;
};

class SessionWatcherClock {
public:
    virtual ~SessionWatcherClock() = default;
    virtual SessionWatcherTime now() const = 0;
    // Waits `duration` or until `wake` holds (checked when notified); false when woken.
    virtual bool sleep(std::chrono::nanoseconds duration, std::condition_variable &notifier, std::mutex &mutex,
                       const std::function<bool()> &wake) const = 0;
};

class LiveSessionWatcherClock : public SessionWatcherClock {
public:
    SessionWatcherTime now() const override { return std::chrono::system_clock::now(); }
    bool sleep(std::chrono::nanoseconds duration, std::condition_variable &notifier, std::mutex &mutex,
               const std::function<bool()> &wake) const override;
};

class ExternalAgentSessionWatcher {
public:
    struct Configuration {
        ExternalAgentKind kind = ExternalAgentKind::claude;
        std::string workingDirectory;
        SessionWatcherTime launchTime;
        std::set<std::string> excludedSessionIds;
        double timeout = 30;
        double pollInterval = 0.5;
    };

    ExternalAgentSessionWatcher(Configuration configuration, std::shared_ptr<const SessionWatcherFileSystem> fileSystem,
                                std::shared_ptr<const SessionWatcherClock> clock,
                                std::function<void(const std::string &)> onDiscover,
                                std::function<void()> onTimeout = {});
    // Cancels and waits for the polling thread.
    ~ExternalAgentSessionWatcher();

    // Starts polling once; nothing after a cancel or a second time.
    void start();
    void cancel();

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        bool cancelled = false;
    };
    static void watch(Configuration configuration, std::shared_ptr<const SessionWatcherFileSystem> fileSystem,
                      std::shared_ptr<const SessionWatcherClock> clock,
                      std::function<void(const std::string &)> onDiscover, std::function<void()> onTimeout,
                      std::shared_ptr<Shared> shared);

    Configuration m_configuration;
    std::shared_ptr<const SessionWatcherFileSystem> m_fileSystem;
    std::shared_ptr<const SessionWatcherClock> m_clock;
    std::function<void(const std::string &)> m_onDiscover;
    std::function<void()> m_onTimeout;
    std::shared_ptr<Shared> m_shared;
    std::mutex m_lock; // guards m_thread and the start and cancel decisions
    std::thread m_thread;
    bool m_started = false;
};

} // namespace Quenlark
