#include "terminal/ExternalAgentSessionWatcher.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>

namespace Quenlark {

namespace {

void onMain(std::function<void()> work) {
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

SessionWatcherTime timeOf(const struct statx_timestamp &stamp) {
    return SessionWatcherTime(std::chrono::duration_cast<SessionWatcherTime::duration>(
        std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
}

std::chrono::nanoseconds seconds(double value) {
    if (!std::isfinite(value) || value <= 0)
        return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(static_cast<long long>(std::min(value, 1e9) * 1e9));
}

} // namespace

std::vector<std::string> LiveSessionWatcherFileSystem::contentsOfDirectory(const std::string &directory) const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(directory, error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

bool LiveSessionWatcherFileSystem::directoryExists(const std::string &directory) const {
    std::error_code error;
    return std::filesystem::is_directory(directory, error);
}

std::optional<SessionWatcherTime> LiveSessionWatcherFileSystem::creationTime(const std::string &path) const {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0)
        return std::nullopt;
    if (info.stx_mask & STATX_BTIME)
        return timeOf(info.stx_btime);
    if (info.stx_mask & STATX_MTIME)
        return timeOf(info.stx_mtime);
    return std::nullopt;
}

bool LiveSessionWatcherClock::sleep(std::chrono::nanoseconds duration, std::condition_variable &notifier,
                                    std::mutex &mutex, const std::function<bool()> &wake) const {
    std::unique_lock lock(mutex);
    return !notifier.wait_for(lock, duration, wake);
}

ExternalAgentSessionWatcher::ExternalAgentSessionWatcher(Configuration configuration,
                                                         std::shared_ptr<const SessionWatcherFileSystem> fileSystem,
                                                         std::shared_ptr<const SessionWatcherClock> clock,
                                                         std::function<void(const std::string &)> onDiscover,
                                                         std::function<void()> onTimeout)
    : m_configuration(std::move(configuration)), m_fileSystem(std::move(fileSystem)), m_clock(std::move(clock)),
      m_onDiscover(std::move(onDiscover)), m_onTimeout(std::move(onTimeout)), m_shared(std::make_shared<Shared>()) {}

ExternalAgentSessionWatcher::~ExternalAgentSessionWatcher() {
    cancel();
    std::lock_guard lock(m_lock);
    if (m_thread.joinable())
        m_thread.join();
}

void ExternalAgentSessionWatcher::start() {
    std::lock_guard lock(m_lock);
    {
        std::lock_guard flag(m_shared->mutex);
        if (m_shared->cancelled || m_started)
            return;
    }
    m_started = true;
    m_thread = std::thread(watch, m_configuration, m_fileSystem, m_clock, m_onDiscover, m_onTimeout, m_shared);
}

void ExternalAgentSessionWatcher::cancel() {
    std::lock_guard lock(m_lock);
    {
        std::lock_guard flag(m_shared->mutex);
        m_shared->cancelled = true;
    }
    m_shared->wake.notify_all();
}

void ExternalAgentSessionWatcher::watch(Configuration configuration,
                                        std::shared_ptr<const SessionWatcherFileSystem> fileSystem,
                                        std::shared_ptr<const SessionWatcherClock> clock,
                                        std::function<void(const std::string &)> onDiscover,
                                        std::function<void()> onTimeout, std::shared_ptr<Shared> shared) {
    const auto cancelled = [&shared] {
        std::lock_guard lock(shared->mutex);
        return shared->cancelled;
    };
    const auto timeOut = [&] {
        if (!cancelled() && onTimeout)
            onMain(onTimeout);
    };
    const auto directory = ExternalAgent::sessionDirectory(configuration.kind, configuration.workingDirectory);
    if (!directory)
        return timeOut();
    const SessionWatcherTime deadline =
        configuration.launchTime +
        std::chrono::duration_cast<SessionWatcherTime::duration>(seconds(configuration.timeout));
    const SessionWatcherTime earliest = configuration.launchTime - std::chrono::seconds(2);
    for (;;) {
        if (cancelled())
            return;
        if (clock->now() >= deadline)
            return timeOut();
        if (fileSystem->directoryExists(*directory)) {
            std::optional<std::pair<std::string, SessionWatcherTime>> best;
            for (const std::string &name : fileSystem->contentsOfDirectory(*directory)) {
                const auto id = ExternalAgent::sessionIdFromFileName(configuration.kind, name);
                if (!id || configuration.excludedSessionIds.contains(*id))
                    continue;
                const auto created = fileSystem->creationTime(*directory + "/" + name);
                if (!created || *created < earliest)
                    continue;
                if (!best || *created > best->second)
                    best = std::pair(*id, *created);
            }
            if (best) {
                if (!cancelled())
                    onMain([onDiscover, id = best->first] { onDiscover(id); });
                return;
            }
        }
        if (!clock->sleep(seconds(configuration.pollInterval), shared->wake, shared->mutex,
                          [&shared] { return shared->cancelled; }))
            return;
    }
}

} // namespace Quenlark
